/*
 * Parses decimal integers and decimal numbers by hand from trimmed text, returning the caller's
 * default instead of failing. It also converts 0/1 digit texts to bit masks and back, with the
 * first character as bit 0.
 */
#include "model/text_helpers.h"

#include <cmath>
#include <limits>

#include "model/model_error.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drops a leading '-' and says whether there was one.
bool TakeMinus(std::string& text) {
  // Only one leading '-' is taken: "--5" leaves "-5", which has no leading digit and so gives the
  // default.
  if (text.empty() || text.front() != '-') return false;
  text.erase(0, 1);
  return true;
}

}  // namespace

int32_t TextToInt(std::string_view text, int32_t default_value) {
  std::string digits = Trim(text);
  const bool negative = TakeMinus(digits);
  // One more than INT32_MAX is still allowed for the minus side.
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  size_t count = 0;
  for (char c : digits) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit sum stays far from its own limit; "-2147483648"
    // reaches exactly the negative limit and is kept.
    if (value > limit) return default_value;
    ++count;
  }
  if (count == 0) return default_value;
  // On the minus side value can be 2147483648; negating in 64 bits before the cast keeps the
  // result in range.
  return static_cast<int32_t>(negative ? -value : value);
}

double TextToFloat(std::string_view text, int32_t max_decimals, double default_value) {
  std::string number = Trim(text);
  const bool negative = TakeMinus(number);
  double sum = 0;
  bool any_digit = false;
  size_t i = 0;
  for (; i < number.size() && IsDigit(number[i]); ++i) {
    sum = sum * 10 + (number[i] - '0');
    any_digit = true;
  }
  if (i < number.size() && (number[i] == ',' || number[i] == '.')) {
    double scale = 1;
    for (++i; i < number.size() && IsDigit(number[i]); ++i) {
      scale *= 10;
      sum += (number[i] - '0') / scale;
      any_digit = true;
      // A max_decimals of 0 or less never reaches zero here, so there is no limit; with 2, "1.239"
      // stops after "23" and gives 1.23.
      if (--max_decimals == 0) break;
    }
  }
  if (!any_digit) return default_value;
  return negative ? -sum : sum;
}

uint16_t BinToInt(std::string_view text) {
  uint16_t result = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '1') {
      // Example: "101" sets bits 0 and 2 and gives 5.
      if (i < 16) result = static_cast<uint16_t>(result | (1u << i));
    } else if (text[i] != '0') {
      throw ModelError("\"" + std::string(text) + "\" ist keine Binärzahl!");
    }
  }
  return result;
}

std::string IntToBin(uint32_t value, int32_t count) {
  if (count <= 0) return {};
  std::string digits(static_cast<size_t>(count), '0');
  // Stops at 32 because shifting 1u by 32 or more is undefined; later positions stay '0'. Example:
  // value 5, count 4 gives "1010".
  for (int32_t i = 0; i < count && i < 32; ++i) {
    if (value & (1u << i)) digits[i] = '1';
  }
  return digits;
}

}  // namespace korvane
