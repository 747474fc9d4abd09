#pragma once
// The schedule computation: the next or current run of a booking from its
// dates, times and repetition rule and the present moment. Pure functions
// of their arguments, all on local wall-clock day counts, so they can be
// tested without a booking or a clock. TBooking::ComputeNextRun feeds them.
#include <cstdint>
#include <optional>

#include "model/intervall.h"
#include "model/time_table.h"
#include "platform/date_time.h"

namespace korvane {

// What the computation reads of a booking.
struct ScheduleInput {
  int32_t start_date = 0;   // sd, whole days
  int32_t end_date = 0;     // ed, the last day a run may begin (unless unlimited)
  double start_time = 0;    // st, fraction of a day
  double end_time = 0;      // et; below st means the next day
  IntervallRule rule;
  bool alert = false;             // TunerId "schupo"
  TDateTime current_begin = 0;    // Begin of the table as it was
};

// The run that is under way at `now` or the next one. A run under way
// (begun, not yet ended) stays the current run, also one that began the day
// before and crosses midnight; daily and monthly runs count as under way up
// to and including their end, weekly runs up to their end. Never throws:
// an unusable rule or date gives Begin = End = 0. The result is always
// marked computed.
TTimeTable ComputeRun(const ScheduleInput& input, TDateTime now);

// Whether the rule's own numbers can be stepped: a known type, EveryDay /
// EveryWeek >= 1, weekday and month masks not empty, Day 1..31, WDay 1..7,
// a known monthly type. Only the part that the type uses is checked.
bool IsRuleUsable(const IntervallRule& rule);

// Moves (year, month) to the first month at or after it whose bit is set in
// the mask (bit 0 January), into the next year when needed; a month of 13
// is the January after. An empty mask gives year 0, month 0.
void NextMonthInMask(int& year, int& month, uint16_t mask);

// The day number of the n-th weekday (1 Monday .. 7 Sunday) of the month;
// n <= 0 gives the last one. An n beyond the weekdays the month has gives a
// day of a following month. nullopt for an impossible year or month.
std::optional<TDateTime> NthWeekdayOfMonth(int year, int month, int n, int weekday);

}  // namespace korvane
