#pragma once
// Tolerant text-to-number conversions with a caller's default, and the 0/1
// digit texts of the weekday and month masks. Only BinToInt ever throws.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Decimal integer at the start of the trimmed text, optional leading '-'
// (no '+'); reading stops at the first non-digit ("12abc" -> 12).
// No digit -> default. A value outside the 32-bit signed range -> default
// (the digits are summed in 64 bits, so huge inputs are safe).
int32_t TextToInt(std::string_view text, int32_t default_value);

// Decimal number with ',' or '.' as separator, optional leading '-'; reading
// stops at the first character that does not fit. At most max_decimals
// fraction digits count when max_decimals > 0 (0 or less: no limit).
// No digit -> default.
double TextToFloat(std::string_view text, int32_t max_decimals, double default_value);

// The first character is bit 0. Throws ModelError("\"<text>\" ist keine
// Binärzahl!") on any character other than '0' and '1'. Every character is
// checked, but only the first 16 positions carry a bit (the result is 16 bits
// wide); digits from position 16 on add nothing.
uint16_t BinToInt(std::string_view text);

// `count` digits, the first being bit 0 of value; count <= 0 gives "".
// Positions from 32 on are "0".
std::string IntToBin(uint32_t value, int32_t count);

}  // namespace korvane
