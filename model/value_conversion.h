#pragma once
// Conversion between the value texts of a tuner's SNMP agent and the
// program's values. Read converters turn the agent's text into a value;
// write converters turn a value into the text sent to the agent.
// Enumerations count from 1 at the agent and from 0 in the program, so a
// value written and read back is the same.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/variant.h"

namespace korvane {

using ReadConverter = Variant (*)(std::string_view agent_text);
using WriteConverter = std::string (*)(const Variant& value);

// How a number travels over SNMP: text (VarFromText / TextFromVar),
// enumeration (VarFromIndexText / IndexTextFromVar), family code
// (VarFromText3 / TextFromVar), or not at all.
enum class SnmpForm { kNone, kText, kEnumeration, kFamilyCode };

constexpr size_t kTunerTypeTextLength = 6;  // "ferolo", "dorvex"

// The text as a text variant.
Variant VarFromText(std::string_view agent_text);
// The leading family code as a text variant: as many characters as a tuner
// type text has, so the device type reads as the family's type text.
Variant VarFromText3(std::string_view agent_text);
// TextToInt(text, 0) - 1 as a VT_I4; a text that is no number gives -1.
Variant VarFromIndexText(std::string_view agent_text);

// The value's text form (a number in decimal; empty for a value that has
// none).
std::string TextFromVar(const Variant& value);
// The decimal text of TextToInt(text form, 0) + 1; a value that is no number
// gives "1".
std::string IndexTextFromVar(const Variant& value);

}  // namespace korvane
