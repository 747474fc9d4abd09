#pragma once
// Conversion between the value texts of a tuner's SNMP agent and the
// program's values. Read converters turn the agent's text into a value;
// write converters turn the text form of a value (a number in decimal) into
// the text sent to the agent. Enumerations count from 1 at the agent and from
// 0 in the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace korvane {

// A converted agent value: a text or a 32-bit integer (the access side wraps
// it into an automation variant of type VT_BSTR or VT_I4).
using SnmpValue = std::variant<std::string, int32_t>;

using ReadConverter = SnmpValue (*)(std::string_view agent_text);
using WriteConverter = std::string (*)(std::string_view value_text);

// How a number travels over SNMP: text (VarFromText / TextFromVar),
// enumeration (VarFromIndexText / IndexTextFromVar), family code
// (VarFromText3 / TextFromVar), or not at all.
enum class SnmpForm { kNone, kText, kEnumeration, kFamilyCode };

// The text as it is.
SnmpValue VarFromText(std::string_view agent_text);
// The leading family code: as many characters as a tuner type text has
// ("ferolo" and "dorvex" are equally long), so the device type reads as the
// family's type text.
SnmpValue VarFromText3(std::string_view agent_text);
// TextToInt(text, 0) - 1 as an integer; a text that is no number gives -1.
SnmpValue VarFromIndexText(std::string_view agent_text);

// The value's text form as it is.
std::string TextFromVar(std::string_view value_text);
// The decimal text of TextToInt(text, 0) + 1; a text that is no number gives "1".
std::string IndexTextFromVar(std::string_view value_text);

constexpr size_t kTunerTypeTextLength = 6;  // "ferolo", "dorvex"

}  // namespace korvane
