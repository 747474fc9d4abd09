#pragma once
// The German texts of the booking list: weekday and month names, the
// schedule text of a rule, the next-run text, and the sort keys of these
// columns (texts that sort character by character). Lines of a text are
// separated by a carriage return alone.
#include <string>

#include "model/schedule.h"
#include "model/time_table.h"
#include "platform/format_settings.h"

namespace korvane {

constexpr char kTextLineBreak = '\r';

// Looked up by n mod 7 (1 Monday .. 6 Saturday, 0 Sunday), so 7 is Sunday;
// a negative n gives the empty text.
std::string WeekdayName(int n);
std::string WeekdayShortName(int n);
// Looked up by n mod 12 (1 January .. 11 November, 0 December).
std::string MonthName(int n);
std::string MonthShortName(int n);

// "yyyymmdd" of a date, "hhnnss" of a time of day, "yyyymmddhhnnss" of both.
std::string DateKey(TDateTime value);
std::string TimeKey(TDateTime value);
std::string DateTimeKey(TDateTime value);

// The schedule text, e.g. "vom 01.03.2004 bis 31.12.2004\rjede 2. Woche Mo Mi
// \rvon 08:00:00 bis 09:30:00". Only the dates, times and rule are read.
std::string ScheduleText(const ScheduleInput& schedule,
                         const FormatSettings& format = DefaultFormatSettings());
// Start key "-" type "-" end key, each key "yyyymmddhhnnss".
std::string ScheduleSortKey(const ScheduleInput& schedule);

// "01.03.2004 08:00:00 - 09:30:00", or across midnight
// "01.03.2004 22:00:00 -\r02.03.2004 06:00:00"; empty without a run.
std::string NextRunText(const TTimeTable& table,
                        const FormatSettings& format = DefaultFormatSettings());
// "yyyymmddhhnnss" of Begin, "-", the same of End.
std::string NextRunSortKey(const TTimeTable& table);

}  // namespace korvane
