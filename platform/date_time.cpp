/*
 * Converts between TDateTime day counts, calendar parts and time_t. Every reader goes through
 * TotalMs, which clamps the value to years 1..9999 and rounds it to whole milliseconds, so
 * DecodeDate, DecodeTime, DateOf, TimeOf and DayOfTheWeek agree at midnight. Calendar arithmetic
 * uses days since 1970-01-01 (DaysFromCivil, CivilFromDays), shifted by kUnixEpochDay to the day-0
 * base.
 */
#include "platform/date_time.h"

#include <cmath>
#include <cstdint>

namespace korvane {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Day counts of 0001-01-01 and 9999-12-31; values outside are clamped before
// any conversion to an integer, so no input can overflow.
constexpr double kMinDay = -693593;
constexpr double kMaxDay = 2958465;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;

// Division rounded toward negative infinity, unlike C++ '/': FloorDiv(-1, 4) is -1, so negative
// millisecond counts land on the earlier day.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// With b positive the result is in 0..b-1: FloorMod(-1, 86400000) is 86399999, the last
// millisecond of the day before.
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years run from March so the leap day comes last. For 1970-01-01: y 1969, era 4, yoe 369, doy
  // 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateParts CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  return {y, m, d};
}

// The value as whole milliseconds since day 0, clamped to the valid years.
int64_t TotalMs(TDateTime value) {
  // NaN and infinities read as day 0; the clamp keeps value * kMsPerDay well inside what llround
  // can return.
  if (!std::isfinite(value)) value = 0;
  if (value < kMinDay) value = kMinDay;
  if (value > kMaxDay + 1) value = kMaxDay + 1;
  return std::llround(value * static_cast<double>(kMsPerDay));
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  // DaysInMonth gives 0 for a bad month, so the day test refuses that month too.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    return std::nullopt;
  }
  const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
  return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

TDateTime RoundToMs(TDateTime value) {
  if (!std::isfinite(value)) return value;
  return std::round(value * static_cast<double>(kMsPerDay)) / static_cast<double>(kMsPerDay);
}

TDateTime DateOf(TDateTime value) { return static_cast<double>(FloorDiv(TotalMs(value), kMsPerDay)); }

TDateTime TimeOf(TDateTime value) {
  return static_cast<double>(FloorMod(TotalMs(value), kMsPerDay)) / static_cast<double>(kMsPerDay);
}

DateParts DecodeDate(TDateTime value) {
  return CivilFromDays(FloorDiv(TotalMs(value), kMsPerDay) - kUnixEpochDay);
}

TimeParts DecodeTime(TDateTime value) {
  int64_t ms = FloorMod(TotalMs(value), kMsPerDay);
  TimeParts parts;
  parts.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.minute = static_cast<int>(ms % 60);
  parts.hour = static_cast<int>(ms / 60);
  return parts;
}

// Day 2 (1900-01-01): (2 + 5) mod 7 = 0, plus 1 gives 1, Monday.
int DayOfTheWeek(TDateTime value) {
  // Day 0 was a Saturday.
  return static_cast<int>(FloorMod(FloorDiv(TotalMs(value), kMsPerDay) + 5, 7)) + 1;
}

TDateTime FromTimeT(std::time_t t, int msec) {
  std::tm local{};
  // A time_t that localtime_r cannot convert, or a year outside 1..9999, yields day 0.
  if (localtime_r(&t, &local) == nullptr) return 0;
  const auto date = TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  if (!date) return 0;
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // leap second
  // msec is clamped to 0..999 like the seconds above, so every field meets the ranges
  // TryEncodeTime checks.
  const int ms = msec < 0 ? 0 : (msec > 999 ? 999 : msec);
  return *date + TryEncodeTime(local.tm_hour, local.tm_min, second, ms).value_or(0);
}

std::time_t ToTimeT(TDateTime value) {
  const DateParts date = DecodeDate(value);
  const TimeParts time = DecodeTime(value);
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  // -1 lets mktime decide whether daylight saving time applies; the milliseconds are dropped, as
  // time_t holds whole seconds.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace korvane
