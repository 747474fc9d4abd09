// German texts of the booking list: names, schedule text per rule kind,
// next-run text and the sort keys.
#include "model/booking_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// Both helpers call value() on the optional result, so a date or time that cannot be encoded
// throws instead of yielding a silent zero.
double Day(int y, int m, int d) { return TryEncodeDate(y, m, d).value(); }
double At(int h, int n) { return TryEncodeTime(h, n, 0).value(); }

// Dates arrive as serial day numbers and are truncated to whole days for the int32_t fields, while
// times stay fractional; the result feeds both ScheduleText and ScheduleSortKey.
ScheduleInput Schedule(double sd, double st, double ed, double et, IntervallRule rule) {
  ScheduleInput in;
  in.start_date = static_cast<int32_t>(sd);
  in.start_time = st;
  in.end_date = static_cast<int32_t>(ed);
  in.end_time = et;
  in.rule = rule;
  return in;
}

// Every other rule field keeps its default, so each case below sets only the fields it varies.
IntervallRule Rule(int32_t type) {
  IntervallRule rule;
  rule.type = type;
  return rule;
}

struct TextCase {
  std::string name;
  ScheduleInput in;
  std::string text;
};

// Google Test prints a failing parameter through this overload; printing just the name keeps the
// messages short.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Lines of an expected text are separated by '\r'. An unlimited rule shows only its start date
// ("ab"), a bounded one both dates ("vom ... bis"); equal start and end times collapse into one
// "um" time, otherwise the text reads "von ... bis".
std::vector<TextCase> TextCases() {
  const double mar1 = Day(2004, 3, 1), mar2 = Day(2004, 3, 2), dec31 = Day(2004, 12, 31);
  IntervallRule every_second_week = Rule(kWeekly);
  every_second_week.every_week = 2;
  every_second_week.wdays = 1 | 4;  // Monday, Wednesday
  IntervallRule last_friday = Rule(kMonthly);
  last_friday.unlimited = true;
  last_friday.monthly_type = kNthWeekday;
  last_friday.which_week = 0;
  last_friday.wday = 5;
  last_friday.months = 1 | 64;  // January, July
  // A which_week of -1 reads the same as 0: both name the last weekday of the month.
  IntervallRule minus_one_friday = last_friday;
  minus_one_friday.which_week = -1;
  IntervallRule second_sunday = last_friday;
  second_sunday.which_week = 2;
  second_sunday.wday = 7;
  // With every month selected the text says "jedes Monats" and lists no month names, unlike the
  // "Jan Jul" list of the rule above.
  second_sunday.months = kAllMonths;
  IntervallRule fifteenth = Rule(kMonthly);
  fifteenth.day = 15;
  IntervallRule every_third_day = Rule(kDaily);
  every_third_day.every_day = 3;
  IntervallRule daily_unlimited = Rule(kDaily);
  daily_unlimited.unlimited = true;
  // The default weekday set is rendered as "täglich" after "jede Woche"; the empty set on the next
  // rule leaves only a trailing space.
  IntervallRule every_week = Rule(kWeekly);
  IntervallRule no_weekday = Rule(kWeekly);
  no_weekday.wdays = 0;
  // An unrecognised monthly type leaves its phrase empty, which gives the double space in "am  der
  // Monate", yet the month list is still printed.
  IntervallRule unknown_monthly = Rule(kMonthly);
  unknown_monthly.monthly_type = 7;
  unknown_monthly.months = 2 | 2048;  // February, December

  return {
      {"Once", Schedule(mar1, At(22, 0), mar2, At(6, 0), Rule(kOnce)),
       "von 01.03.2004 22:00:00\rbis 02.03.2004 06:00:00"},
      {"Daily", Schedule(mar1, At(8, 0), dec31, At(9, 30), Rule(kDaily)),
       "vom 01.03.2004 bis 31.12.2004\rtäglich\rvon 08:00:00 bis 09:30:00"},
      {"DailyUnlimited", Schedule(mar1, At(8, 0), dec31, At(8, 0), daily_unlimited),
       "ab 01.03.2004\rtäglich\rum 08:00:00"},
      {"EveryThirdDay", Schedule(mar1, At(8, 0), dec31, At(9, 30), every_third_day),
       "vom 01.03.2004 bis 31.12.2004\rjeden 3. Tag\rvon 08:00:00 bis 09:30:00"},
      {"EverySecondWeek", Schedule(mar1, At(8, 0), dec31, At(9, 30), every_second_week),
       "vom 01.03.2004 bis 31.12.2004\rjede 2. Woche Mo Mi \rvon 08:00:00 bis 09:30:00"},
      {"EveryWeekAllDays", Schedule(mar1, At(8, 0), dec31, At(9, 30), every_week),
       "vom 01.03.2004 bis 31.12.2004\rjede Woche täglich\rvon 08:00:00 bis 09:30:00"},
      {"EveryWeekNoDay", Schedule(mar1, At(8, 0), dec31, At(9, 30), no_weekday),
       "vom 01.03.2004 bis 31.12.2004\rjede Woche \rvon 08:00:00 bis 09:30:00"},
      {"MonthlyLastFriday", Schedule(mar1, At(20, 0), dec31, At(20, 0), last_friday),
       "ab 01.03.2004\ram letzten Freitag der Monate\rJan Jul \rum 20:00:00"},
      {"MonthlyNegativeWeekIsTheLast", Schedule(mar1, At(20, 0), dec31, At(20, 0), minus_one_friday),
       "ab 01.03.2004\ram letzten Freitag der Monate\rJan Jul \rum 20:00:00"},
      {"MonthlySecondSunday", Schedule(mar1, At(20, 0), dec31, At(21, 0), second_sunday),
       "ab 01.03.2004\ram 2. Sonntag jedes Monats\rvon 20:00:00 bis 21:00:00"},
      {"MonthlyFifteenth", Schedule(mar1, At(8, 0), dec31, At(9, 0), fifteenth),
       "vom 01.03.2004 bis 31.12.2004\ram 15. jedes Monats\rvon 08:00:00 bis 09:00:00"},
      {"MonthlyUnknownType", Schedule(mar1, At(8, 0), dec31, At(9, 0), unknown_monthly),
       "vom 01.03.2004 bis 31.12.2004\ram  der Monate\rFeb Dez \rvon 08:00:00 bis 09:00:00"},
      {"UnknownType", Schedule(mar1, At(8, 0), dec31, At(9, 0), Rule(9)),
       "vom 01.03.2004 bis 31.12.2004\rvon 08:00:00 bis 09:00:00"},
  };
}

class ScheduleTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(ScheduleTextTable, ReadsAsWritten) {
  EXPECT_EQ(ScheduleText(GetParam().in), GetParam().text);
}

// The generator uses each case's name as the test-name suffix, so names must stay unique and use
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ScheduleTextTable, testing::ValuesIn(TextCases()),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Indices 0 and 8 wrap to Sunday and Monday, while negative indices give empty text instead of
// wrapping.
TEST(BookingNames, ByTruncatingRemainder) {
  EXPECT_EQ(WeekdayName(1), "Montag");
  EXPECT_EQ(WeekdayName(7), "Sonntag");
  EXPECT_EQ(WeekdayName(0), "Sonntag");
  EXPECT_EQ(WeekdayName(8), "Montag");
  EXPECT_EQ(WeekdayName(-1), "");
  EXPECT_EQ(WeekdayShortName(3), "Mi");
  EXPECT_EQ(MonthName(3), "März");
  EXPECT_EQ(MonthName(12), "Dezember");
  EXPECT_EQ(MonthShortName(3), "Mär");
  EXPECT_EQ(MonthShortName(-5), "");
}

// The key joins the start as yyyymmddhhmmss, the rule type number (2 for kWeekly here) and the end
// in the same form, so 06:05 on the end becomes 060500.
TEST(ScheduleSortKey, StartTypeEnd) {
  const auto in = Schedule(Day(2004, 3, 1), At(22, 0), Day(2004, 12, 31), At(6, 5), Rule(kWeekly));
  EXPECT_EQ(ScheduleSortKey(in), "20040301220000-2-20041231060500");
}

// Begin and end on one day share the date; across midnight the end moves to a new '\r' line with
// its own date; equal ends show one time; a zero begin or a default value yields empty text.
TEST(NextRunText, WithinOneDayAcrossMidnightAndNone) {
  const double day = Day(2004, 3, 1);
  EXPECT_EQ(NextRunText({day + At(8, 0), day + At(9, 30), true}), "01.03.2004 08:00:00 - 09:30:00");
  EXPECT_EQ(NextRunText({day + At(22, 0), day + 1 + At(6, 0), true}),
            "01.03.2004 22:00:00 -\r02.03.2004 06:00:00");
  EXPECT_EQ(NextRunText({day + At(20, 0), day + At(20, 0), true}), "01.03.2004 20:00:00");
  EXPECT_EQ(NextRunText({0, 0, true}), "");
  EXPECT_EQ(NextRunText({}), "");
}

TEST(NextRunSortKey, BeginDashEnd) {
  const double day = Day(2004, 3, 1);
  EXPECT_EQ(NextRunSortKey({day + At(22, 0), day + 1 + At(6, 0), true}), "20040301220000-20040302060000");
}

}  // namespace
}  // namespace korvane
