#pragma once
// Tolerant text-to-number conversions with a caller's default, and the 0/1
// digit texts of the weekday and month masks.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Decimal integer at the start of the trimmed text, optional leading '-'.
// No digit -> default; a value outside the 32-bit range -> default.
int32_t TextToInt(std::string_view text, int32_t default_value);

// Decimal number with ',' or '.' as separator; at most max_decimals fraction
// digits count when max_decimals > 0. No digit -> default.
double TextToFloat(std::string_view text, int32_t max_decimals, double default_value);

// First character is bit 0. Throws ModelError("\"<text>\" ist keine Binärzahl!")
// on any character other than '0' and '1'.
uint16_t BinToInt(std::string_view text);

// `count` digits, the first being bit 0 of value; count <= 0 gives "".
std::string IntToBin(uint32_t value, int32_t count);

}  // namespace korvane
