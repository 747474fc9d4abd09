#pragma once
// Formats and parses numbers, dates and times the way the system's files and
// lines carry them: German by default (decimal comma, dd.mm.yyyy, hh:nn:ss),
// so files of existing installations stay readable. The process locale is
// never used. Readers accept both ',' and '.' as the decimal separator.
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace korvane {

struct FormatSettings {
  char decimal_separator = ',';
  char date_separator = '.';
  char time_separator = ':';

  // Shortest text with at most 15 significant digits, no thousands
  // separator, no exponent for ordinary day counts: 39815.5 -> "39815,5",
  // 1.0 -> "1", 0.25 -> "0,25".
  std::string FloatToText(double value) const;
  // Whole text must be a number ("12,5", "12.5", "-3", "1e3" is refused);
  // blanks at both ends are ignored. nullopt for anything else.
  std::optional<double> ParseFloat(std::string_view text) const;

  std::string DateToText(TDateTime value) const;      // "24.12.2026"
  std::string TimeToText(TDateTime value) const;      // "07:05:00"
  std::string DateTimeToText(TDateTime value) const;  // "24.12.2026 07:05:00"

  // "d.m.yyyy" with one- or two-digit day and month; a two-digit year is
  // read as 19xx/20xx like the platform did (< 50 -> 20xx). nullopt for an
  // impossible date or any other text.
  std::optional<TDateTime> ParseDate(std::string_view text) const;
  // "h:n" or "h:n:s" (hours 0..23); the day fraction. nullopt otherwise.
  std::optional<TDateTime> ParseTime(std::string_view text) const;
  // A date, optionally followed by a blank and a time.
  std::optional<TDateTime> ParseDateTime(std::string_view text) const;
};

// The German settings every program uses unless told otherwise.
const FormatSettings& DefaultFormatSettings();

}  // namespace korvane
