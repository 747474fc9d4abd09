/*
 * Implements FormatSettings: numbers go through ShortestDigits and are laid out without an
 * exponent, while the parsers trim the text, read bounded digit runs with ReadNumber and Expect,
 * and leave range checks to TryEncodeDate and TryEncodeTime. Every separator comes from the
 * struct's fields.
 */
#include "platform/format_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text_util.h"

namespace korvane {

namespace {

constexpr int kMaxSignificantDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits and decimal exponent of the shortest scientific form of `value`
// (1..15 significant digits) that reads back as the same double; 15 digits
// when none does. `value` is finite and positive.
void ShortestDigits(double value, std::string& digits, int& exponent) {
  char buffer[64];
  std::to_chars_result result{};
  // Tries 1..15 significant digits and keeps the first text that reads back exactly; if none does,
  // the 15-digit text of the last pass stays in buffer. For 39815.5 the loop stops at six digits
  // with "3.98155e+04".
  for (int precision = 1; precision <= kMaxSignificantDigits; ++precision) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision - 1);
    double back = 0;
    std::from_chars(buffer, result.ptr, back, std::chars_format::scientific);
    if (back == value) break;
  }
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = text.find('e');
  digits.clear();
  for (char c : text.substr(0, e)) {
    if (IsDigit(c)) digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const std::string_view exp_text = text.substr(e + 1);
  const bool negative = exp_text.front() == '-';
  int magnitude = 0;
  // In scientific form the exponent text always starts with its sign, so the digits begin one
  // character in.
  std::from_chars(exp_text.data() + 1, exp_text.data() + exp_text.size(), magnitude);
  exponent = negative ? -magnitude : magnitude;
}

// Reads 1..max_digits decimal digits at `pos` (advanced); nullopt otherwise.
std::optional<int> ReadNumber(std::string_view text, size_t& pos, size_t max_digits) {
  size_t start = pos;
  int value = 0;
  // Stops after max_digits, so "123" with a limit of 2 reads 12 and leaves pos on the 3 for the
  // caller's next check.
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < max_digits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::string TwoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

std::string FormatSettings::FloatToText(double value) const {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  std::string digits;
  int exponent = 0;
  ShortestDigits(std::fabs(value), digits, exponent);
  std::string text = value < 0 ? "-" : "";
  const int count = static_cast<int>(digits.size());
  // Below 1: "0", the separator, then -exponent - 1 zeros before the digits; 0.25 (digits "25",
  // exponent -1) gives "0,25".
  if (exponent < 0) {
    text += '0';
    text += decimal_separator;
    text.append(static_cast<size_t>(-exponent - 1), '0');
    text += digits;
  } else if (exponent >= count - 1) {
    text += digits;
    text.append(static_cast<size_t>(exponent - (count - 1)), '0');
  } else {
    text.append(digits, 0, static_cast<size_t>(exponent + 1));
    text += decimal_separator;
    text.append(digits, static_cast<size_t>(exponent + 1));
  }
  return text;
}

std::optional<double> FormatSettings::ParseFloat(std::string_view text) const {
  const std::string trimmed = Trim(text);
  std::string number;  // the text in the form from_chars takes: [-]digits[.digits]
  number.reserve(trimmed.size() + 1);
  size_t pos = 0;
  if (!trimmed.empty() && trimmed[0] == '-') {
    number.push_back('-');
    pos = 1;
  }
  bool any_digit = false;
  bool separator_seen = false;
  for (; pos < trimmed.size(); ++pos) {
    const char c = trimmed[pos];
    if (IsDigit(c)) {
      any_digit = true;
    } else if ((c == ',' || c == '.' || c == decimal_separator) && !separator_seen) {
      separator_seen = true;
      // A leading separator gets a 0 in front, so ",5" becomes "0.5".
      if (!any_digit) number.push_back('0');
    } else {
      return std::nullopt;
    }
    // Every accepted separator is written as '.', the one from_chars reads.
    number.push_back(IsDigit(c) ? c : '.');
  }
  if (!any_digit) return std::nullopt;
  double value = 0;
  const char* end = number.data() + number.size();
  auto [ptr, error] = std::from_chars(number.data(), end, value, std::chars_format::fixed);
  // The whole number must be consumed, and values too large for a finite double are refused.
  if (error != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatSettings::DateToText(TDateTime value) const {
  const DateParts d = DecodeDate(value);
  char year[8];
  std::snprintf(year, sizeof year, "%04d", d.year);
  return TwoDigits(d.day) + date_separator + TwoDigits(d.month) + date_separator + year;
}

std::string FormatSettings::TimeToText(TDateTime value) const {
  const TimeParts t = DecodeTime(value);
  return TwoDigits(t.hour) + time_separator + TwoDigits(t.minute) + time_separator + TwoDigits(t.second);
}

std::string FormatSettings::DateTimeToText(TDateTime value) const {
  return DateToText(value) + ' ' + TimeToText(value);
}

std::optional<TDateTime> FormatSettings::ParseDate(std::string_view text) const {
  const std::string trimmed = Trim(text);
  size_t pos = 0;
  const auto day = ReadNumber(trimmed, pos, 2);
  if (!day || !Expect(trimmed, pos, date_separator)) return std::nullopt;
  const auto month = ReadNumber(trimmed, pos, 2);
  if (!month || !Expect(trimmed, pos, date_separator)) return std::nullopt;
  const size_t year_start = pos;
  auto year = ReadNumber(trimmed, pos, 4);
  if (!year || pos != trimmed.size()) return std::nullopt;
  const size_t year_digits = pos - year_start;
  // Two-digit years 00..49 become 2000..2049 and 50..99 become 1950..1999; one or three digits are
  // refused.
  if (year_digits == 2) {
    *year += *year < 50 ? 2000 : 1900;
  } else if (year_digits != 4) {
    return std::nullopt;
  }
  return TryEncodeDate(*year, *month, *day);
}

std::optional<TDateTime> FormatSettings::ParseTime(std::string_view text) const {
  const std::string trimmed = Trim(text);
  size_t pos = 0;
  const auto hour = ReadNumber(trimmed, pos, 2);
  if (!hour || !Expect(trimmed, pos, time_separator)) return std::nullopt;
  const auto minute = ReadNumber(trimmed, pos, 2);
  if (!minute) return std::nullopt;
  // Seconds are optional and default to 0; milliseconds are never read.
  std::optional<int> second = 0;
  if (Expect(trimmed, pos, time_separator)) {
    second = ReadNumber(trimmed, pos, 2);
    if (!second) return std::nullopt;
  }
  if (pos != trimmed.size()) return std::nullopt;
  return TryEncodeTime(*hour, *minute, *second);
}

std::optional<TDateTime> FormatSettings::ParseDateTime(std::string_view text) const {
  const std::string trimmed = Trim(text);
  const size_t blank = trimmed.find(' ');
  // Splits at the first blank of the trimmed text; without one the whole text must be a date.
  if (blank == std::string::npos) return ParseDate(trimmed);
  const auto date = ParseDate(std::string_view(trimmed).substr(0, blank));
  const auto time = ParseTime(std::string_view(trimmed).substr(blank + 1));
  if (!date || !time) return std::nullopt;
  return *date + *time;
}

const FormatSettings& DefaultFormatSettings() {
  // Built once on first use; a function-local static is initialized thread-safely.
  static const FormatSettings settings;
  return settings;
}

}  // namespace korvane
