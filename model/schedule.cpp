#include "model/schedule.h"

#include <cmath>

namespace korvane {

namespace {

// The computation runs on whole milliseconds, so "equal" and "before" mean
// the same for the booking's sums of day and time as for the clock's.
constexpr int64_t kMsPerDay = 86400000;
// An alert booking recomputed at the very moment of its Begin moves on to
// its next occurrence: "now" is nudged by a hundred-thousandth of a day.
constexpr int64_t kAlertNudgeMs = 864;
// A day 29 to 31 can be missing from every month of a mask for a while;
// 29 February comes back at least every eight years.
constexpr int kMaxMonthSteps = 12 * 9;
// Valid start days: 31.12.1899 to 31.12.9999.
constexpr int64_t kFirstDay = 1;
constexpr int64_t kLastDay = 2958465;

// Everything one computation works with; times in ms, days whole.
struct Context {
  int64_t sd, ed;     // days
  int64_t st, et;     // ms into the day
  int64_t dur;        // length of one repeated run, 0 <= dur <= one day
  int64_t now;        // ms since day 0
  int64_t today;      // day of now
  IntervallRule rule;

  int64_t Start() const { return sd * kMsPerDay + st; }
};

int64_t ToMs(double value) { return std::llround(value * static_cast<double>(kMsPerDay)); }

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Day plus fraction, built like the clock builds "now".
TDateTime ToDateTime(int64_t ms) {
  const int64_t day = FloorDiv(ms, kMsPerDay);
  return static_cast<double>(day) + static_cast<double>(ms - day * kMsPerDay) / static_cast<double>(kMsPerDay);
}

bool IsTimeOfDay(double time) { return std::isfinite(time) && time >= 0 && time <= 1; }

int Weekday(int64_t day) { return DayOfTheWeek(static_cast<double>(day)); }
int64_t MondayOf(int64_t day) { return day - Weekday(day) + 1; }

TTimeTable Table(int64_t begin, int64_t end) {
  TTimeTable table;
  table.computed = true;
  table.begin = ToDateTime(begin);
  table.end = ToDateTime(end);
  return table;
}

TTimeTable NoRun() {
  TTimeTable table;
  table.computed = true;
  return table;
}

// --- once ------------------------------------------------------------------

// A once run spans from its start date and time to its end date and time.
// An end before the start is no run (the "next day" rule of the end time is
// for repeated runs).
TTimeTable Once(const Context& c) {
  const int64_t begin = c.Start();
  const int64_t end = c.ed * kMsPerDay + c.et;
  if (end <= c.now || end < begin) return NoRun();
  if (!c.rule.unlimited && c.ed < FloorDiv(begin, kMsPerDay)) return NoRun();
  return Table(begin, end);
}

// --- daily -----------------------------------------------------------------

int64_t DailyNext(const Context& c) {
  const int64_t n = c.rule.every_day;
  if (c.Start() > c.now) return c.Start();
  int64_t day = c.today;
  const int64_t r = (c.today - c.sd) % n;  // today >= sd here
  if (r > 0) day += n - r;
  if (day * kMsPerDay + c.st + c.dur < c.now) day += n;
  return day * kMsPerDay + c.st;
}

bool IsDailyDay(const Context& c, int64_t day) {
  return day >= c.sd && (day - c.sd) % c.rule.every_day == 0;
}

// --- weekly ----------------------------------------------------------------

int64_t WeeklyNext(const Context& c) {
  const int64_t n = c.rule.every_week;
  int64_t day = MondayOf(c.sd);
  if (c.Start() < c.now) {
    const int64_t w = (c.today - day) / 7;
    day += (w / n) * n * 7;
    if (w % n > 0) day += n * 7;
  }
  // Seven days from a Monday: the first wanted day whose run has not ended.
  auto scan = [&](bool not_before_start) {
    for (int bit = 0; bit < 7; ++bit) {
      const int64_t begin = day * kMsPerDay + c.st;
      if (begin + c.dur > c.now && (!not_before_start || begin >= c.Start()) &&
          (c.rule.wdays >> bit & 1) != 0) {
        return true;
      }
      ++day;
    }
    return false;
  };
  if (scan(true)) return day * kMsPerDay + c.st;
  day += (n - 1) * 7;
  if (scan(false)) return day * kMsPerDay + c.st;
  return 0;
}

bool IsWeeklyDay(const Context& c, int64_t day) {
  if (day < c.sd || (c.rule.wdays >> (Weekday(day) - 1) & 1) == 0) return false;
  const int64_t weeks = (MondayOf(day) - MondayOf(c.sd)) / 7;
  return weeks % c.rule.every_week == 0;
}

// --- monthly ---------------------------------------------------------------

std::optional<int64_t> MonthlyDay(const IntervallRule& rule, int year, int month) {
  const std::optional<TDateTime> day = rule.monthly_type == kDayOfMonth
                                           ? TryEncodeDate(year, month, rule.day)
                                           : NthWeekdayOfMonth(year, month, rule.which_week, rule.wday);
  if (!day || *day > static_cast<double>(kLastDay)) return std::nullopt;
  return static_cast<int64_t>(*day);
}

// Months whose day is missing (31 April) are skipped, and so is a day of the
// first month that lies before the start date.
int64_t MonthlyNext(const Context& c) {
  const int64_t from = c.Start() > c.now ? c.sd : c.today;
  const DateParts date = DecodeDate(static_cast<double>(from));
  int year = date.year;
  int month = date.month;
  for (int step = 0; step < kMaxMonthSteps; ++step) {
    NextMonthInMask(year, month, c.rule.months);
    if (year == 0 || year > 9999) return 0;
    if (const auto day = MonthlyDay(c.rule, year, month)) {
      const int64_t begin = *day * kMsPerDay + c.st;
      if (begin >= c.Start() && begin + c.dur >= c.now) return begin;
    }
    ++month;
  }
  return 0;
}

bool IsMonthlyDay(const Context& c, int64_t day) {
  if (day < c.sd) return false;
  const DateParts date = DecodeDate(static_cast<double>(day));
  // The n-th weekday of the month before can fall into this month (n = 5).
  const int previous_year = date.month == 1 ? date.year - 1 : date.year;
  const int previous_month = date.month == 1 ? 12 : date.month - 1;
  const int months[2][2] = {{date.year, date.month}, {previous_year, previous_month}};
  for (const auto& [year, month] : months) {
    if ((c.rule.months >> (month - 1) & 1) == 0) continue;
    if (MonthlyDay(c.rule, year, month) == day) return true;
  }
  return false;
}

// --- every repeated rule ---------------------------------------------------

bool IsRuleDay(const Context& c, int64_t day) {
  switch (c.rule.type) {
    case kDaily: return IsDailyDay(c, day);
    case kWeekly: return IsWeeklyDay(c, day);
    case kMonthly: return IsMonthlyDay(c, day);
    default: return false;
  }
}

int64_t NextBegin(const Context& c) {
  switch (c.rule.type) {
    case kDaily: return DailyNext(c);
    case kWeekly: return WeeklyNext(c);
    case kMonthly: return MonthlyNext(c);
    default: return 0;
  }
}

// A run that began today or yesterday and has not ended yet. A repeated run
// lasts one day at most, so no earlier one can still be under way. Today's
// is looked at first: a whole-day run that began at midnight is the current
// one, not yesterday's, which ends at that very moment.
int64_t RunUnderWay(const Context& c) {
  const bool weekly = c.rule.type == kWeekly;
  for (int64_t day = c.today; day >= c.today - 1; --day) {
    const int64_t begin = day * kMsPerDay + c.st;
    if (begin > c.now || !IsRuleDay(c, day)) continue;
    const bool running = weekly ? begin + c.dur > c.now : begin + c.dur >= c.now;
    if (running) return begin;
  }
  return 0;
}

TTimeTable Repeated(const Context& c) {
  int64_t begin = NextBegin(c);
  const int64_t under_way = RunUnderWay(c);
  if (under_way > 0 && (begin <= 0 || under_way < begin)) begin = under_way;
  if (begin <= 0 || FloorDiv(begin, kMsPerDay) > kLastDay) return NoRun();
  if (!c.rule.unlimited && c.ed < FloorDiv(begin, kMsPerDay)) return NoRun();
  return Table(begin, begin + c.dur);
}

}  // namespace

bool IsRuleUsable(const IntervallRule& rule) {
  switch (rule.type) {
    case kOnce: return true;
    case kDaily: return rule.every_day >= 1;
    case kWeekly: return rule.every_week >= 1 && (rule.wdays & kAllWeekdays) != 0;
    case kMonthly:
      if ((rule.months & kAllMonths) == 0) return false;
      if (rule.monthly_type == kDayOfMonth) return rule.day >= 1 && rule.day <= 31;
      if (rule.monthly_type == kNthWeekday) return rule.wday >= 1 && rule.wday <= 7;
      return false;
    default: return false;
  }
}

TTimeTable ComputeRun(const ScheduleInput& input, TDateTime now) {
  if (!std::isfinite(now) || std::fabs(now) > static_cast<double>(kLastDay + 1) ||
      !IsRuleUsable(input.rule) || input.start_date < kFirstDay || input.start_date > kLastDay ||
      !IsTimeOfDay(input.start_time) || !IsTimeOfDay(input.end_time)) {
    return NoRun();
  }
  Context c;
  c.sd = input.start_date;
  c.ed = input.end_date;
  c.st = ToMs(input.start_time);
  c.et = ToMs(input.end_time);
  c.dur = c.et - c.st;
  if (c.dur < 0) c.dur += kMsPerDay;
  c.now = ToMs(now);
  if (input.alert && std::isfinite(input.current_begin) && ToMs(input.current_begin) == c.now) {
    c.now += kAlertNudgeMs;
  }
  c.today = FloorDiv(c.now, kMsPerDay);
  c.rule = input.rule;
  return c.rule.type == kOnce ? Once(c) : Repeated(c);
}

void NextMonthInMask(int& year, int& month, uint16_t mask) {
  if (month < 1) month = 1;
  auto seek = [&] {
    while (month <= 12 && (mask >> (month - 1) & 1) == 0) ++month;
  };
  seek();
  if (month > 12) {
    ++year;
    month = 1;
    seek();
  }
  if (month > 12) {
    year = 0;
    month = 0;
  }
}

std::optional<TDateTime> NthWeekdayOfMonth(int year, int month, int n, int weekday) {
  if (n > 0) {
    const auto first = TryEncodeDate(year, month, 1);
    if (!first) return std::nullopt;
    const int w = DayOfTheWeek(*first);
    const double weeks = weekday >= w ? static_cast<double>(n) - 1 : static_cast<double>(n);
    return *first - w + weekday + 7 * weeks;
  }
  const auto last = TryEncodeDate(year, month, DaysInMonth(year, month));
  if (!last) return std::nullopt;
  const int w = DayOfTheWeek(*last);
  double result = *last - w + weekday;
  if (weekday > w) result -= 7;
  return result;
}

}  // namespace korvane
