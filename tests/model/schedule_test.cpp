// The schedule computation: one table of (rule, fields, now) -> (Begin, End)
// over every rule, plus the calendar helpers and two daylight-saving days.
#include "model/schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {
namespace {

// value() throws if TryEncodeDate rejects the date. A wrong date therefore fails while the
// constants below are built, before any test runs.
double Day(int y, int m, int d) { return TryEncodeDate(y, m, d).value(); }
// Day(...) + At(...) is a moment. For example, kTue3 + At(2, 0) is 02:00 on 3 March.
double At(int h, int n, int s = 0) { return TryEncodeTime(h, n, s).value(); }

// March 2026: Sunday 1, Monday 2, Wednesday 4, Friday 27 (the last Friday).
const double kSun1 = Day(2026, 3, 1);
const double kMon2 = Day(2026, 3, 2);
const double kTue3 = Day(2026, 3, 3);
const double kWed4 = Day(2026, 3, 4);
const double kThu5 = Day(2026, 3, 5);
const double kFri6 = Day(2026, 3, 6);

// A readable way to write one booking's schedule fields.
struct Fields {
  ScheduleInput in;
  // Dates are cut to int32, so any time fraction in sd or ed is dropped. Each setter returns
  // *this, so a chain like Fields(...).EveryDay(2).in reads left to right.
  Fields(double sd, double st, double ed, double et) {
    in.start_date = static_cast<int32_t>(sd);
    in.start_time = st;
    in.end_date = static_cast<int32_t>(ed);
    in.end_time = et;
  }
  // Type sets only the rule type, which lets a case give an unknown type.
  Fields& Type(int32_t type) { in.rule.type = type; return *this; }
  Fields& Unlimited() { in.rule.unlimited = true; return *this; }
  Fields& EveryDay(int32_t n) { in.rule.type = kDaily; in.rule.every_day = n; return *this; }
  // wdays is a bit mask: kMonday 1, kWednesday 4, kSunday 64.
  Fields& EveryWeek(int32_t n, uint16_t wdays) {
    in.rule.type = kWeekly; in.rule.every_week = n; in.rule.wdays = wdays; return *this;
  }
  // months is a bit mask, with kFebruary bit 1 and kMarch bit 2.
  Fields& MonthDay(int32_t day, uint16_t months = kAllMonths) {
    in.rule.type = kMonthly; in.rule.monthly_type = kDayOfMonth; in.rule.day = day;
    in.rule.months = months; return *this;
  }
  // which_week 0 and -1 both give the last such weekday. 5 in a month with only four runs into the
  // next month.
  Fields& NthWeekday(int32_t which, int32_t wday, uint16_t months = kAllMonths) {
    in.rule.type = kMonthly; in.rule.monthly_type = kNthWeekday; in.rule.which_week = which;
    in.rule.wday = wday; in.rule.months = months; return *this;
  }
  Fields& MonthlyType(int32_t type) { in.rule.monthly_type = type; return *this; }
  // current_begin is the begin already computed for the alert booking, and 0 means none yet.
  Fields& Alert(double current_begin) { in.alert = true; in.current_begin = current_begin; return *this; }
};

constexpr uint16_t kMonday = 1, kWednesday = 4, kSunday = 64;
constexpr uint16_t kMarch = 4;
constexpr uint16_t kFebruary = 2;

// begin and end of 0 mean that no run is found.
struct Case {
  std::string name;
  ScheduleInput in;
  double now;
  double begin;
  double end;
};

// gtest prints the case's name instead of its raw bytes when a case fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  // far ends the repeating rules long after every "now" used below, so only cases that set their
  // own end date reach it.
  const double far = Day(2030, 12, 31);
  // Example, DailyEverySecondDayNext: runs start on 2 March at 08:00 every second day, so on 2, 4
  // and 6 March. At 10:00 on 5 March the run of the 4th is over, so the next run is 6 March, 08:00
  // to 09:00. A run ending exactly at now is dropped for a once rule, kept for a daily rule and
  // replaced by the next one for a weekly rule. An overnight run still under way on an off day is
  // still given.
  return {
      // once
      {"OnceAhead", Fields(kMon2, At(22, 0), kWed4, At(6, 0)).in, kSun1 + At(12, 0),
       kMon2 + At(22, 0), kWed4 + At(6, 0)},
      {"OnceUnderWay", Fields(kMon2, At(22, 0), kWed4, At(6, 0)).in, kTue3 + At(12, 0),
       kMon2 + At(22, 0), kWed4 + At(6, 0)},
      {"OnceEndingNow", Fields(kMon2, At(22, 0), kWed4, At(6, 0)).in, kWed4 + At(6, 0), 0, 0},
      {"OncePast", Fields(kMon2, At(22, 0), kWed4, At(6, 0)).in, kFri6, 0, 0},
      {"OnceEndBeforeStartIsNoRun", Fields(kMon2, At(22, 0), kMon2, At(2, 0)).in, kSun1, 0, 0},
      {"OnceOfAMoment", Fields(kMon2, At(8, 0), kMon2, At(8, 0)).in, kSun1, kMon2 + At(8, 0),
       kMon2 + At(8, 0)},
      // daily
      {"DailyBeforeStart", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryDay(2).in, kSun1,
       kMon2 + At(8, 0), kMon2 + At(9, 0)},
      {"DailyEverySecondDayNext", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryDay(2).in,
       kThu5 + At(10, 0), kFri6 + At(8, 0), kFri6 + At(9, 0)},
      {"DailyEverySecondDayUnderWay", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryDay(2).in,
       kWed4 + At(8, 30), kWed4 + At(8, 0), kWed4 + At(9, 0)},
      {"DailyRunEndingNowStays", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryDay(1).in,
       kWed4 + At(9, 0), kWed4 + At(8, 0), kWed4 + At(9, 0)},
      {"DailyOvernightBeforeMidnight", Fields(kMon2, At(22, 0), far, At(6, 0)).EveryDay(1).in,
       kMon2 + At(23, 0), kMon2 + At(22, 0), kTue3 + At(6, 0)},
      {"DailyOvernightAfterMidnight", Fields(kMon2, At(22, 0), far, At(6, 0)).EveryDay(1).in,
       kTue3 + At(2, 0), kMon2 + At(22, 0), kTue3 + At(6, 0)},
      {"DailyOvernightAtItsEnd", Fields(kMon2, At(22, 0), far, At(6, 0)).EveryDay(1).in,
       kTue3 + At(6, 0), kMon2 + At(22, 0), kTue3 + At(6, 0)},
      {"DailyOvernightEnded", Fields(kMon2, At(22, 0), far, At(6, 0)).EveryDay(1).in,
       kTue3 + At(6, 0, 1), kTue3 + At(22, 0), kWed4 + At(6, 0)},
      {"DailyOvernightEverySecondDayOffDay", Fields(kMon2, At(22, 0), far, At(6, 0)).EveryDay(2).in,
       kTue3 + At(2, 0), kMon2 + At(22, 0), kTue3 + At(6, 0)},
      {"DailyOvernightNotBeforeStart", Fields(kTue3, At(22, 0), far, At(6, 0)).EveryDay(1).in,
       kTue3 + At(2, 0), kTue3 + At(22, 0), kWed4 + At(6, 0)},
      {"DailyLimitedLastRunUnderWay", Fields(kMon2, At(22, 0), kWed4, At(6, 0)).EveryDay(1).in,
       kThu5 + At(1, 0), kWed4 + At(22, 0), kThu5 + At(6, 0)},
      {"DailyLimitedOver", Fields(kMon2, At(22, 0), kWed4, At(6, 0)).EveryDay(1).in,
       kThu5 + At(7, 0), 0, 0},
      {"DailyUnlimitedIgnoresEndDate", Fields(kMon2, At(22, 0), kWed4, At(6, 0)).EveryDay(1).Unlimited().in,
       kThu5 + At(7, 0), kThu5 + At(22, 0), kFri6 + At(6, 0)},
      {"DailyStartEqualsEnd", Fields(kMon2, At(2, 0), far, At(2, 0)).EveryDay(3).in, kTue3,
       kThu5 + At(2, 0), kThu5 + At(2, 0)},
      // A whole-day run: at midnight yesterday's run ends and today's begins;
      // today's is the current one.
      {"DailyWholeDayAtMidnightIsToday", Fields(Day(2026, 12, 14), 0, far, 1).EveryDay(1).Unlimited().in,
       Day(2026, 12, 17), Day(2026, 12, 17), Day(2026, 12, 18)},
      {"DailyWholeDayJustBeforeMidnight", Fields(Day(2026, 12, 14), 0, far, 1).EveryDay(1).Unlimited().in,
       Day(2026, 12, 17) - At(0, 0, 1), Day(2026, 12, 16), Day(2026, 12, 17)},
      {"DailyWholeDayEverySecondDayAtItsEnd", Fields(Day(2026, 12, 14), 0, far, 1).EveryDay(2).Unlimited().in,
       Day(2026, 12, 17), Day(2026, 12, 16), Day(2026, 12, 17)},
      // No run begins after 31.12.9999, also not at the first moment after it.
      {"DailyLastDayOfTheCalendar", Fields(Day(9999, 12, 1), 0, far, At(12, 0)).EveryDay(1).Unlimited().in,
       Day(9999, 12, 30) + At(13, 0), Day(9999, 12, 31), Day(9999, 12, 31) + At(12, 0)},
      {"DailyPastTheLastDayIsNoRun", Fields(Day(9999, 12, 1), 0, far, At(12, 0)).EveryDay(1).Unlimited().in,
       Day(9999, 12, 31) + At(13, 0), 0, 0},
      {"DailyEveryDayZeroIsNoRun", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryDay(0).in, kTue3, 0, 0},
      {"DailyEveryDayNegativeIsNoRun", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryDay(-3).in, kTue3, 0, 0},
      // weekly
      {"WeeklyFirstMondayAfterStart", Fields(kWed4, At(8, 0), far, At(9, 0)).EveryWeek(1, kMonday).in,
       kSun1, Day(2026, 3, 9) + At(8, 0), Day(2026, 3, 9) + At(9, 0)},
      {"WeeklyNoWeekdayIsNoRun", Fields(kWed4, At(8, 0), far, At(9, 0)).EveryWeek(1, 0).in, kSun1, 0, 0},
      {"WeeklySecondWeekSameWeek", Fields(kMon2, At(8, 0), far, At(9, 30)).EveryWeek(2, kMonday | kWednesday).in,
       kTue3, kWed4 + At(8, 0), kWed4 + At(9, 30)},
      {"WeeklySecondWeekNextCycle", Fields(kMon2, At(8, 0), far, At(9, 30)).EveryWeek(2, kMonday | kWednesday).in,
       kThu5, Day(2026, 3, 16) + At(8, 0), Day(2026, 3, 16) + At(9, 30)},
      {"WeeklySecondWeekOffWeek", Fields(kMon2, At(8, 0), far, At(9, 30)).EveryWeek(2, kMonday | kWednesday).in,
       Day(2026, 3, 10), Day(2026, 3, 16) + At(8, 0), Day(2026, 3, 16) + At(9, 30)},
      {"WeeklyRunEndingNowMovesOn", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryWeek(1, kMonday).in,
       kMon2 + At(9, 0), Day(2026, 3, 9) + At(8, 0), Day(2026, 3, 9) + At(9, 0)},
      {"WeeklySundayNightIntoMonday", Fields(kSun1, At(22, 0), far, At(6, 0)).EveryWeek(1, kSunday).in,
       kMon2 + At(2, 0), kSun1 + At(22, 0), kMon2 + At(6, 0)},
      {"WeeklySundayNightIntoOffWeek", Fields(kSun1, At(22, 0), far, At(6, 0)).EveryWeek(2, kSunday).in,
       kMon2 + At(2, 0), kSun1 + At(22, 0), kMon2 + At(6, 0)},
      {"WeeklySundayNightEnded", Fields(kSun1, At(22, 0), far, At(6, 0)).EveryWeek(2, kSunday).in,
       kMon2 + At(6, 0), Day(2026, 3, 15) + At(22, 0), Day(2026, 3, 16) + At(6, 0)},
      {"WeeklyLimited", Fields(kMon2, At(8, 0), Day(2026, 3, 8), At(9, 0)).EveryWeek(1, kMonday).in,
       kMon2 + At(10, 0), 0, 0},
      {"WeeklyEveryWeekZeroIsNoRun", Fields(kMon2, At(8, 0), far, At(9, 0)).EveryWeek(0, kMonday).in, kTue3, 0, 0},
      // monthly
      {"MonthlyLastFriday", Fields(kSun1, At(20, 0), far, At(20, 0)).NthWeekday(0, 5).in, kSun1,
       Day(2026, 3, 27) + At(20, 0), Day(2026, 3, 27) + At(20, 0)},
      {"MonthlyLastFridayNegative", Fields(kSun1, At(20, 0), far, At(20, 0)).NthWeekday(-1, 5).in, kSun1,
       Day(2026, 3, 27) + At(20, 0), Day(2026, 3, 27) + At(20, 0)},
      {"MonthlyLastFridayPassed", Fields(kSun1, At(20, 0), far, At(21, 0)).NthWeekday(0, 5).in,
       Day(2026, 3, 27) + At(21, 0, 1), Day(2026, 4, 24) + At(20, 0), Day(2026, 4, 24) + At(21, 0)},
      {"MonthlyFifthFridayOfFourRunsIntoNextMonth", Fields(kSun1, At(8, 0), far, At(9, 0)).NthWeekday(5, 5).in,
       kSun1, Day(2026, 4, 3) + At(8, 0), Day(2026, 4, 3) + At(9, 0)},
      {"MonthlySecondMonday", Fields(kSun1, At(8, 0), far, At(9, 0)).NthWeekday(2, 1).in, kSun1,
       Day(2026, 3, 9) + At(8, 0), Day(2026, 3, 9) + At(9, 0)},
      {"MonthlyOnlyMarchFromApril", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(10, kMarch).in,
       Day(2026, 4, 15), Day(2027, 3, 10) + At(8, 0), Day(2027, 3, 10) + At(9, 0)},
      {"MonthlyDay31SkipsApril", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(31).in,
       Day(2026, 4, 1), Day(2026, 5, 31) + At(8, 0), Day(2026, 5, 31) + At(9, 0)},
      {"MonthlyDay31AfterJanuary", Fields(Day(2026, 1, 1), At(8, 0), far, At(9, 0)).MonthDay(31).in,
       Day(2026, 1, 31) + At(10, 0), Day(2026, 3, 31) + At(8, 0), Day(2026, 3, 31) + At(9, 0)},
      {"MonthlyDay30InFebruaryOnlyIsNoRun", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(30, kFebruary).in,
       kSun1, 0, 0},
      {"MonthlyDay29InFebruaryWaitsForLeapYear", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(29, kFebruary).in,
       kSun1, Day(2028, 2, 29) + At(8, 0), Day(2028, 2, 29) + At(9, 0)},
      {"MonthlyNotBeforeStartDate", Fields(Day(2026, 3, 15), At(8, 0), far, At(9, 0)).MonthDay(10).in, kSun1,
       Day(2026, 4, 10) + At(8, 0), Day(2026, 4, 10) + At(9, 0)},
      {"MonthlyOvernightIntoNextMonth", Fields(kSun1, At(22, 0), far, At(6, 0)).MonthDay(31).in,
       Day(2026, 4, 1) + At(2, 0), Day(2026, 3, 31) + At(22, 0), Day(2026, 4, 1) + At(6, 0)},
      {"MonthlyLimited", Fields(kSun1, At(8, 0), Day(2026, 4, 30), At(9, 0)).MonthDay(10, kMarch).in,
       Day(2026, 4, 15), 0, 0},
      {"MonthlyUnlimited", Fields(kSun1, At(8, 0), Day(2026, 4, 30), At(9, 0)).MonthDay(10, kMarch).Unlimited().in,
       Day(2026, 4, 15), Day(2027, 3, 10) + At(8, 0), Day(2027, 3, 10) + At(9, 0)},
      {"MonthlyNoMonthIsNoRun", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(10, 0).in, kSun1, 0, 0},
      {"MonthlyDayZeroIsNoRun", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(0).in, kSun1, 0, 0},
      {"MonthlyDay32IsNoRun", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(32).in, kSun1, 0, 0},
      {"MonthlyWeekdayEightIsNoRun", Fields(kSun1, At(8, 0), far, At(9, 0)).NthWeekday(1, 8).in, kSun1, 0, 0},
      {"MonthlyUnknownTypeIsNoRun", Fields(kSun1, At(8, 0), far, At(9, 0)).MonthDay(10).MonthlyType(2).in,
       kSun1, 0, 0},
      // other
      {"UnknownTypeIsNoRun", Fields(kSun1, At(8, 0), far, At(9, 0)).Type(4).in, kSun1, 0, 0},
      {"StartDateZeroIsNoRun", Fields(0, At(8, 0), far, At(9, 0)).EveryDay(1).in, kSun1, 0, 0},
      {"TimeOutsideTheDayIsNoRun", Fields(kMon2, 1.5, far, At(9, 0)).EveryDay(1).in, kSun1, 0, 0},
      // alert bookings
      {"AlertAtItsBeginMovesOn", Fields(kMon2, At(8, 0), far, At(8, 0)).EveryDay(1).Alert(kTue3 + At(8, 0)).in,
       kTue3 + At(8, 0), kWed4 + At(8, 0), kWed4 + At(8, 0)},
      {"AlertFirstComputedAtItsBeginStays", Fields(kMon2, At(8, 0), far, At(8, 0)).EveryDay(1).Alert(0).in,
       kTue3 + At(8, 0), kTue3 + At(8, 0), kTue3 + At(8, 0)},
  };
}

class ScheduleTable : public testing::TestWithParam<Case> {};

// computed must be true even when no run is found and begin and end are 0.
TEST_P(ScheduleTable, GivesTheRun) {
  const Case& c = GetParam();
  const TTimeTable table = ComputeRun(c.in, c.now);
  EXPECT_TRUE(table.computed);
  // EXPECT_DOUBLE_EQ allows a few ULPs, since begin and end are sums of a date and a day fraction.
  EXPECT_DOUBLE_EQ(table.begin, c.begin);
  EXPECT_DOUBLE_EQ(table.end, c.end);
}

// The generator names each test after Case::name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ScheduleTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(NextMonthInMask, StaysMovesAndWraps) {
  int year = 2026, month = 3;
  // A month already in the mask is kept unchanged.
  NextMonthInMask(year, month, kMarch);
  EXPECT_EQ(year, 2026);
  EXPECT_EQ(month, 3);
  month = 4;
  // Bit 9 marks October, so the search moves from April to month 10 without taking March of the
  // next year.
  NextMonthInMask(year, month, kMarch | 1u << 9);  // March and October
  EXPECT_EQ(month, 10);
  // A month of 13 first wraps to January of the next year, then the search finds March.
  month = 13;  // the month after December
  NextMonthInMask(year, month, kMarch);
  EXPECT_EQ(year, 2027);
  EXPECT_EQ(month, 3);
}

TEST(NextMonthInMask, EmptyMaskGivesYearAndMonthZero) {
  int year = 2026, month = 5;
  // With no month in the mask, nothing can match, and both values come back as 0.
  NextMonthInMask(year, month, 0);
  EXPECT_EQ(year, 0);
  EXPECT_EQ(month, 0);
}

TEST(NthWeekdayOfMonth, FirstNthAndLast) {
  // The arguments are year, month, which, weekday, with weekday 1 for Monday through 7 for Sunday.
  // which 0 means the last one, and 5 past the month's end goes into the next month. Year and
  // month 0 give nullopt.
  EXPECT_EQ(NthWeekdayOfMonth(2026, 3, 1, 7), kSun1);            // the month starts on it
  EXPECT_EQ(NthWeekdayOfMonth(2026, 3, 1, 1), kMon2);
  EXPECT_EQ(NthWeekdayOfMonth(2026, 3, 4, 5), Day(2026, 3, 27));
  EXPECT_EQ(NthWeekdayOfMonth(2026, 3, 0, 5), Day(2026, 3, 27));
  EXPECT_EQ(NthWeekdayOfMonth(2026, 3, 0, 2), Day(2026, 3, 31));  // the month ends on it
  EXPECT_EQ(NthWeekdayOfMonth(2026, 12, 0, 4), Day(2026, 12, 31));
  EXPECT_EQ(NthWeekdayOfMonth(2026, 3, 5, 5), Day(2026, 4, 3));
  EXPECT_EQ(NthWeekdayOfMonth(0, 0, 1, 1), std::nullopt);
}

// Bookings run on local wall-clock time: on the days the clocks change, a
// run keeps its wall-clock times and the present moment comes from the
// system clock through the local time zone.
class DaylightSaving : public testing::Test {
 protected:
  void SetUp() override {
    // The old TZ is kept so that TearDown can restore it.
    if (const char* tz = std::getenv("TZ")) previous_ = tz;
    const bool have_zone = std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin");
    // The Europe/Berlin zone file is used if present; if not, a POSIX TZ rule string is set. tzset
    // makes the C library read TZ again.
    setenv("TZ", have_zone ? "Europe/Berlin" : "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    // If TZ was not set before, it is removed, so later tests see the environment they started
    // with.
    if (previous_) setenv("TZ", previous_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  // Local wall-clock "now" at a moment given in UTC.
  static double NowAtUtc(int y, int m, int d, int h, int n) {
    // timegm reads the fields as UTC, unlike mktime, so the moment does not depend on TZ. tm_year
    // counts from 1900 and tm_mon from 0.
    std::tm utc{};
    utc.tm_year = y - 1900;
    utc.tm_mon = m - 1;
    utc.tm_mday = d;
    utc.tm_hour = h;
    utc.tm_min = n;
    return FromTimeT(timegm(&utc));
  }

 private:
  // previous_ stays empty when TZ was not set.
  std::optional<std::string> previous_;
};

TEST_F(DaylightSaving, SpringDayKeepsWallClockTimes) {
  const double day = Day(2026, 3, 29);  // 02:00 CET becomes 03:00 CEST
  // An end date 30 days on keeps the daily rule running well past the change day.
  const ScheduleInput across = Fields(kSun1, At(1, 30), day + 30, At(3, 30)).EveryDay(1).in;
  // 00:45 UTC is 01:45 CET.
  TTimeTable table = ComputeRun(across, NowAtUtc(2026, 3, 29, 0, 45));
  // Begin and end stay 01:30 and 03:30 on the wall clock, though only one real hour lies between
  // them on this day.
  EXPECT_DOUBLE_EQ(table.begin, day + At(1, 30));
  EXPECT_DOUBLE_EQ(table.end, day + At(3, 30));

  // A start inside the skipped hour is not lost: at 03:10 CEST it is under way.
  const ScheduleInput in_gap = Fields(kSun1, At(2, 30), day + 30, At(3, 30)).EveryDay(1).in;
  // 01:10 UTC is 03:10 CEST.
  table = ComputeRun(in_gap, NowAtUtc(2026, 3, 29, 1, 10));
  EXPECT_DOUBLE_EQ(table.begin, day + At(2, 30));
  EXPECT_DOUBLE_EQ(table.end, day + At(3, 30));
}

TEST_F(DaylightSaving, AutumnDayKeepsWallClockTimes) {
  const double day = Day(2026, 10, 25);  // 03:00 CEST becomes 02:00 CET
  const ScheduleInput in = Fields(kSun1, At(2, 15), day + 30, At(2, 45)).EveryDay(1).in;
  // 00:30 UTC is 02:30 CEST: the run is under way.
  TTimeTable table = ComputeRun(in, NowAtUtc(2026, 10, 25, 0, 30));
  // 02:30 CEST falls in the first pass through the hour that is repeated.
  EXPECT_DOUBLE_EQ(table.begin, day + At(2, 15));
  EXPECT_DOUBLE_EQ(table.end, day + At(2, 45));
  // 01:50 UTC is 02:50 CET, after the repeated hour's 02:45: the next day.
  table = ComputeRun(in, NowAtUtc(2026, 10, 25, 1, 50));
  // day + 1 is the following day, at the same wall-clock times.
  EXPECT_DOUBLE_EQ(table.begin, day + 1 + At(2, 15));
  EXPECT_DOUBLE_EQ(table.end, day + 1 + At(2, 45));
}

}  // namespace
}  // namespace korvane
