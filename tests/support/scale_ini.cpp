/*
 * Builds the scale installation by adding tuners, then presets, then bookings to one
 * ServerIniBuilder, so each list keeps element order and the date of every booking comes from the
 * shared default format settings.
 */
#include "support/scale_ini.h"

#include <string>

#include "platform/format_settings.h"

namespace korvane::test {

ServerIniBuilder ScaleIniBuilder(int n, int first_day, const ServerIniBuilder::Pairs& global) {
  ServerIniBuilder b;
  b.Global("IniVersion", "1.3");
  for (const auto& [key, value] : global) b.Global(key, value);
  auto family = [](int i) { return i % 3 == 0 ? "dorvex" : "ferolo"; };
  for (int i = 0; i < n; ++i) b.Tuner(1 + i / 128, i % 128, family(i));
  for (int i = 0; i < n; ++i) b.Preset("p" + std::to_string(i), family(i));
  const FormatSettings& format = DefaultFormatSettings();
  // With n = 10, booking i = 23 gets element 3 and slot 2, so hour 10, from 10:00:00 to 10:30:00
  // on day first_day + 23; 23 is odd and 23 % 10 is 3, so it keeps the one-time default.
  for (int i = 0; i < 5 * n; ++i) {
    const int element = i % n;
    const int slot = i / n;  // 0 to 4: the booking's place in its tuner's day
    const int hour = 2 + 4 * slot;  // 2 to 18
    const std::string hh = (hour < 10 ? "0" : "") + std::to_string(hour);
    const std::string start = hh + ":00:00", end = hh + ":30:00";
    const std::string date = format.DateToText(first_day + i % 28);
    ServerIniBuilder::Pairs more;
    if (i % 2 == 0) more = {{"IntervallType", "1"}, {"Unlimited", "1"}};
    // i % 10 == 1 means i is odd, so this never overrides the daily keys set just above.
    if (i % 10 == 1) more = {{"IntervallType", "2"}, {"Unlimited", "1"}};
    const std::string tuner = i % 50 == 0 ? "schupo" : ScaleTunerId(element);
    b.Booking("b" + std::to_string(i), tuner, "p" + std::to_string(element), date, start, end, more);
  }
  return b;
}

std::string ScaleIniText(int n, int first_day, const ServerIniBuilder::Pairs& global) {
  return ScaleIniBuilder(n, first_day, global).Text();
}

}  // namespace korvane::test
