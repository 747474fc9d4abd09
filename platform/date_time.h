#pragma once
// The system's date-time: a day count with the time of day as fraction.
// Day 0 is 30 December 1899, local wall-clock time (the OLE Automation date
// convention). Calendar arithmetic here is pure; only the conversion from and
// to the system clock uses the local time zone (localtime_r / mktime).
#include <ctime>
#include <optional>

namespace korvane {

using TDateTime = double;

constexpr double kMillisecondsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

// Valid ranges: year 1..9999, month 1..12, day 1..DaysInMonth.
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
// hour 0..23, minute 0..59, second 0..59, msec 0..999 (hour 24:00:00 is not accepted).
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec = 0);

struct DateParts {
  int year = 0, month = 0, day = 0;
};
struct TimeParts {
  int hour = 0, minute = 0, second = 0, msec = 0;
};
// Decodes the date part (the whole days). Rounds the time to milliseconds
// first, so 0.99999999 decodes as the next day 00:00:00.000.
DateParts DecodeDate(TDateTime value);
TimeParts DecodeTime(TDateTime value);

TDateTime DateOf(TDateTime value);  // whole days (floor, after ms rounding)
TDateTime TimeOf(TDateTime value);  // fraction, 0 <= t < 1

int DayOfTheWeek(TDateTime value);  // 1 Monday .. 7 Sunday

// Rounds to whole milliseconds, as every encoded value is.
TDateTime RoundToMs(TDateTime value);

// Conversion between the system clock and local wall-clock day counts.
TDateTime FromTimeT(std::time_t t, int msec = 0);
std::time_t ToTimeT(TDateTime value);

}  // namespace korvane
