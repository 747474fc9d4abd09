/*
 * Checks the date value: a double counting days from 1899-12-30, with the time of day as its
 * fraction. Tests cover encoding and decoding dates and times, refusing impossible ones,
 * millisecond rounding that can carry into the next day, weekdays numbered from Monday as 1 to
 * Sunday as 7, decoding any double into valid parts, and conversion to and from time_t in the
 * local zone.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace korvane {
namespace {

TEST(DateTime, EncodesOleDayCounts) {
  struct Case {
    int y, m, d;
    double days;
  } cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2},      {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {2009, 1, 2, 39815}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
  };
  for (const auto& c : cases) {
    // TryEncodeDate returns an optional, so comparing it with a double checks both success and
    // value; DecodeDate must give the same parts back.
    EXPECT_EQ(TryEncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    const DateParts parts = DecodeDate(c.days);
    EXPECT_EQ(parts.year, c.y);
    EXPECT_EQ(parts.month, c.m);
    EXPECT_EQ(parts.day, c.d);
  }
}

TEST(DateTime, RefusesImpossibleDatesAndTimes) {
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29));  // not a leap year
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1));
  EXPECT_FALSE(TryEncodeDate(2024, 4, 31));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0));
  EXPECT_FALSE(TryEncodeTime(12, 60, 0));
  EXPECT_FALSE(TryEncodeTime(12, 0, 60));
  EXPECT_FALSE(TryEncodeTime(12, 0, 0, 1000));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0));
  EXPECT_EQ(TryEncodeTime(12, 0, 0), 0.5);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  // An invalid month yields 0 days rather than failing.
  EXPECT_EQ(DaysInMonth(2024, 0), 0);
}

TEST(DateTime, DecodesTimeRoundedToMilliseconds) {
  const double value = *TryEncodeDate(2026, 12, 24) + *TryEncodeTime(7, 5, 9, 123);
  const TimeParts t = DecodeTime(value);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 9);
  EXPECT_EQ(t.msec, 123);
  // Just below midnight rounds up into the next day.
  const double almost = 39815.9999999999;
  EXPECT_EQ(DateOf(almost), 39816);
  EXPECT_EQ(TimeOf(almost), 0);
  EXPECT_EQ(DecodeDate(almost).day, 3);
  EXPECT_EQ(DecodeTime(almost).hour, 0);
  // 0.4 ms past noon rounds down to exactly noon.
  EXPECT_EQ(RoundToMs(0.5 + 0.4 / kMillisecondsPerDay), 0.5);
}

TEST(DateTime, WeekdaysRunFromMondayToSunday) {
  EXPECT_EQ(DayOfTheWeek(0), 6);                              // 1899-12-30 Saturday
  EXPECT_EQ(DayOfTheWeek(*TryEncodeDate(2026, 12, 14)), 1);   // Monday
  EXPECT_EQ(DayOfTheWeek(*TryEncodeDate(2026, 12, 20) + 0.99), 7);
  // Counting continues backwards: the day before day 0 is a Friday.
  EXPECT_EQ(DayOfTheWeek(-1), 5);
}

TEST(DateTime, AnyValueDecodesWithoutCrashing) {
  // NaN, infinities and far-out values must still decode to a year from 1 to 10000, a valid time
  // of day and a valid weekday.
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300, -0.25, -700000};
  for (double v : values) {
    const DateParts d = DecodeDate(v);
    const TimeParts t = DecodeTime(v);
    EXPECT_GE(d.year, 1);
    EXPECT_LE(d.year, 10000);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    const double time = TimeOf(v);
    EXPECT_TRUE(time >= 0 && time < 1) << v;
    const int weekday = DayOfTheWeek(v);
    EXPECT_TRUE(weekday >= 1 && weekday <= 7);
  }
}

// Sets TZ for one test and restores it afterwards.
class TimeZoneGuard {
 public:
  // tzset must follow each change of TZ so the C library rereads the zone. The destructor restores
  // the old value, or unsets TZ if there was none.
  explicit TimeZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZoneGuard() {
    if (previous_) setenv("TZ", previous_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(DateTime, ConvertsLocalTimeAcrossDaylightSaving) {
  TimeZoneGuard zone("Europe/Berlin");
  // 2026-03-29: clocks go from 02:00 CET to 03:00 CEST.
  const std::time_t before = 1774746000;  // 2026-03-29 01:00:00 UTC = 03:00 CEST
  // The second argument adds milliseconds, which come back out as msec.
  const double local = FromTimeT(before, 250);
  EXPECT_EQ(DecodeDate(local).day, 29);
  EXPECT_EQ(DecodeTime(local).hour, 3);
  EXPECT_EQ(DecodeTime(local).msec, 250);
  EXPECT_EQ(ToTimeT(local), before);
  // One hour earlier is before the switch, so the local offset is one hour, not two.
  const std::time_t winter = before - 3600;  // 00:00 UTC = 01:00 CET
  EXPECT_EQ(DecodeTime(FromTimeT(winter)).hour, 1);
  EXPECT_EQ(ToTimeT(FromTimeT(winter)), winter);
  // ToTimeT reads the day value as local time.
  EXPECT_EQ(ToTimeT(*TryEncodeDate(2026, 7, 1) + 0.5), 1782900000);  // 12:00 CEST = 10:00 UTC
}

}  // namespace
}  // namespace korvane
