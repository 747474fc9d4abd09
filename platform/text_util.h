#pragma once
// Small text helpers shared by every layer: ASCII-only case folding, trimming
// and the control-character rule for values that cross a byte boundary.
#include <string>
#include <string_view>

namespace korvane {

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Removes every character with a code of 32 or less from both ends.
std::string Trim(std::string_view text);

// Replaces CR, LF and every other character below 32 with a blank, so a value
// can never break a line or an ini file.
std::string ReplaceControlChars(std::string_view text);
bool HasControlChars(std::string_view text);

}  // namespace korvane
