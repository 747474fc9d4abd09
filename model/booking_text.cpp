/*
 * Builds the German display texts and the sort keys for a booking's schedule and for its next run.
 * ScheduleText writes a one-time booking as a from/to pair. A repeating rule gets three parts
 * joined by kTextLineBreak: a date-range line, a rule line from the Append helpers and a time
 * line. The sort keys are fixed-width digit strings, so comparing them as strings orders them by
 * time.
 */
#include "model/booking_text.h"

#include <array>
#include <cstdio>

namespace korvane {

namespace {

// Index 0 is Sunday, so ByRemainder maps both 0 and 7 to Sunday. AppendWeekly's bit 0 becomes 1
// (Monday) and bit 6 becomes 7 (Sunday).
constexpr std::array<const char*, 7> kWeekdays = {"Sonntag",  "Montag",  "Dienstag", "Mittwoch",
                                                  "Donnerstag", "Freitag", "Samstag"};
constexpr std::array<const char*, 7> kWeekdaysShort = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
// Index 0 is December, so month 12 gives 12 % 12 = 0 and months 1 to 11 index directly. Bit 11 in
// AppendMonthly therefore names December.
constexpr std::array<const char*, 12> kMonths = {"Dezember", "Januar", "Februar", "März",
                                                 "April",    "Mai",    "Juni",    "Juli",
                                                 "August",   "September", "Oktober", "November"};
constexpr std::array<const char*, 12> kMonthsShort = {"Dez", "Jan", "Feb", "Mär", "Apr", "Mai",
                                                      "Jun", "Jul", "Aug", "Sep", "Okt", "Nov"};

// Remainder of the truncating division: a negative n finds no name.
template <size_t N>
std::string ByRemainder(const std::array<const char*, N>& names, int n) {
  // For example, n = 8 gives r = 1, and n = -1 gives r = -1, which yields an empty string.
  const int r = n % static_cast<int>(N);
  return r < 0 ? std::string() : std::string(names[static_cast<size_t>(r)]);
}

void AppendDateLine(std::string& text, const ScheduleInput& s, const FormatSettings& format) {
  // An unlimited rule has no end date to show.
  if (s.rule.unlimited) {
    text += "ab " + format.DateToText(s.start_date);
  } else {
    text += "vom " + format.DateToText(s.start_date) + " bis " + format.DateToText(s.end_date);
  }
}

void AppendDaily(std::string& text, const IntervallRule& rule) {
  text += kTextLineBreak;
  // For example, every_day = 3 gives "jeden 3. Tag".
  text += rule.every_day == 1 ? "täglich" : "jeden " + std::to_string(rule.every_day) + ". Tag";
}

void AppendWeekly(std::string& text, const IntervallRule& rule) {
  text += kTextLineBreak;
  text += rule.every_week == 1 ? "jede Woche " : "jede " + std::to_string(rule.every_week) + ". Woche ";
  // A mask with all weekday bits set is written as one word instead of seven names.
  if (rule.wdays == kAllWeekdays) {
    text += "täglich";
    return;
  }
  for (int bit = 0; bit < 7; ++bit) {
    // Each name is followed by a space, so the line ends with one.
    if ((rule.wdays >> bit & 1) != 0) text += WeekdayShortName(bit + 1) + " ";
  }
}

void AppendMonthly(std::string& text, const IntervallRule& rule) {
  text += kTextLineBreak;
  text += "am ";
  // Any other monthly_type writes only "am " before the month part.
  if (rule.monthly_type == kDayOfMonth) {
    text += std::to_string(rule.day) + ".";
  } else if (rule.monthly_type == kNthWeekday) {
    // 0 and below both mean the last such weekday of the month.
    text += rule.which_week > 0 ? std::to_string(rule.which_week) + ". " : std::string("letzten ");
    text += WeekdayName(rule.wday);
  }
  // Any subset of months is listed on a line of its own.
  if (rule.months == kAllMonths) {
    text += " jedes Monats";
    return;
  }
  text += " der Monate";
  text += kTextLineBreak;
  for (int bit = 0; bit < 12; ++bit) {
    if ((rule.months >> bit & 1) != 0) text += MonthShortName(bit + 1) + " ";
  }
}

void AppendTimeLine(std::string& text, const ScheduleInput& s, const FormatSettings& format) {
  text += kTextLineBreak;
  // Equal start and end times show a single time.
  if (s.start_time == s.end_time) {
    text += "um " + format.TimeToText(s.start_time);
  } else {
    text += "von " + format.TimeToText(s.start_time) + " bis " + format.TimeToText(s.end_time);
  }
}

}  // namespace

std::string WeekdayName(int n) { return ByRemainder(kWeekdays, n); }
std::string WeekdayShortName(int n) { return ByRemainder(kWeekdaysShort, n); }
std::string MonthName(int n) { return ByRemainder(kMonths, n); }
std::string MonthShortName(int n) { return ByRemainder(kMonthsShort, n); }

// Writes a four-digit year and a two-digit month and day, so string order equals date order.
std::string DateKey(TDateTime value) {
  const DateParts d = DecodeDate(value);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", d.year, d.month, d.day);
  return buffer;
}

std::string TimeKey(TDateTime value) {
  const TimeParts t = DecodeTime(value);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", t.hour, t.minute, t.second);
  return buffer;
}

std::string DateTimeKey(TDateTime value) { return DateKey(value) + TimeKey(value); }

std::string ScheduleText(const ScheduleInput& s, const FormatSettings& format) {
  // A one-time booking shows the full date and time at both ends instead of a rule.
  if (s.rule.type == kOnce) {
    return "von " + format.DateToText(s.start_date) + " " + format.TimeToText(s.start_time) +
           kTextLineBreak + "bis " + format.DateToText(s.end_date) + " " +
           format.TimeToText(s.end_time);
  }
  std::string text;
  AppendDateLine(text, s, format);
  switch (s.rule.type) {
    case kDaily: AppendDaily(text, s.rule); break;
    case kWeekly: AppendWeekly(text, s.rule); break;
    case kMonthly: AppendMonthly(text, s.rule); break;
    // An unknown rule type leaves only the date line and the time line.
    default: break;
  }
  AppendTimeLine(text, s, format);
  return text;
}

std::string ScheduleSortKey(const ScheduleInput& s) {
  // The key starts with the first start, so lists sort by it; the rule type and the end then break
  // ties.
  return DateKey(s.start_date) + TimeKey(s.start_time) + "-" + std::to_string(s.rule.type) + "-" +
         DateKey(s.end_date) + TimeKey(s.end_time);
}

std::string NextRunText(const TTimeTable& table, const FormatSettings& format) {
  // A run whose begin or end is not positive has no text.
  if (!(table.begin > 0 && table.end > 0)) return "";
  std::string text = format.DateToText(table.begin) + " " + format.TimeToText(table.begin);
  if (table.end != table.begin) {
    text += " -";
    // The end date is repeated only when the run ends on another day; otherwise only the end time
    // follows.
    if (DateOf(table.begin) != DateOf(table.end)) {
      text += kTextLineBreak;
      text += format.DateToText(table.end);
    }
    text += " " + format.TimeToText(table.end);
  }
  return text;
}

std::string NextRunSortKey(const TTimeTable& table) {
  return DateTimeKey(table.begin) + "-" + DateTimeKey(table.end);
}

}  // namespace korvane
