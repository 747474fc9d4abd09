/*
 * Serves the "system get" and "system set" properties through TSystemSettings. A property name is
 * matched to one of five properties. SystemGet reads the value in force and turns the day-based
 * prepare and caching times into whole seconds and minutes. SystemSet checks the value, then
 * passes StoreSetting a writer for the "global" ini section and, for prepare time, poll delay and
 * caching time, a step that puts the value in force. Unknown names answer kCodeUnknownCommand; a
 * value out of range, a false store or a thrown std::exception answer kCodeSystemSetFailed.
 */
#include "server/system_properties.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "platform/format_settings.h"
#include "platform/ini_file.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

constexpr std::string_view kSection = "global";
constexpr double kSecondsPerDay = 86400;
constexpr double kMinutesPerDay = 60 * 24;
constexpr int kMaxTcpPort = 65535;

enum class Property { kPrepareTime, kTcpPort, kPollDelay, kCachingTime, kSnmpTimeout, kUnknown };

// Tested in the order of the table; the first equal name decides.
Property PropertyOf(std::string_view text) {
  const std::string name = AsciiLower(text);
  if (name == vocab::kSystemPrepareTime) return Property::kPrepareTime;
  if (name == vocab::kSystemTcpPort) return Property::kTcpPort;
  if (name == vocab::kSystemPollDelay) return Property::kPollDelay;
  if (name == vocab::kSystemTunerDataCachingTime) return Property::kCachingTime;
  if (name == vocab::kSystemSnmpTimeout) return Property::kSnmpTimeout;
  return Property::kUnknown;
}

// The port must lie in 1..65535; the caching time takes any value, zero and negatives included;
// the rest must be positive.
bool Accepts(Property property, int32_t value) {
  switch (property) {
    case Property::kTcpPort:
      return value > 0 && value <= kMaxTcpPort;
    case Property::kCachingTime:
      return true;
    default:
      return value > 0;
  }
}

// The ini key of a property and the value it keeps there.
struct Stored {
  std::string_view key;
  std::string text;
};

Stored StoredValue(Property property, int32_t value) {
  switch (property) {
    case Property::kPrepareTime:
      // Stored in days: 3600 seconds becomes 3600 / 86400, about 0.0417, written as float text.
      return {"Prepare_Time", DefaultFormatSettings().FloatToText(value / kSecondsPerDay)};
    case Property::kTcpPort:
      return {"TCP_Port", std::to_string(value)};
    case Property::kPollDelay:
      return {"Poll_Delay", std::to_string(value)};
    case Property::kCachingTime:
      // Kept as the minutes given, while the value in force is set in days.
      return {"Tuner_Data_Caching_Time", std::to_string(value)};
    case Property::kSnmpTimeout:
    case Property::kUnknown:
      break;
  }
  // The SNMP time-out lands here; kUnknown never does, as SystemSet stops it first.
  return {"SNMP_Timeout", std::to_string(value)};
}

// The value in force changes once the disk holds it; the port and the SNMP
// time-out are only stored for the next start.
std::function<void()> TakeInForce(TSystemSettings& settings, Property property, int32_t value) {
  switch (property) {
    case Property::kPrepareTime:
      return [&settings, value] { settings.SetPrepareTime(value / kSecondsPerDay); };
    case Property::kPollDelay:
      return [&settings, value] { settings.SetPollDelay(value); };
    case Property::kCachingTime:
      // Minutes to days: 90 becomes 90 / 1440 = 0.0625.
      return [&settings, value] { settings.SetCacheTunerDataTime(value / kMinutesPerDay); };
    default:
      // Port and SNMP time-out get an empty step, so nothing changes in force.
      return {};
  }
}

bool Apply(TSystemSettings& settings, Property property, int32_t value) {
  const Stored stored = StoredValue(property, value);
  return settings.StoreSetting([&](IniFile& ini) { ini.WriteString(kSection, stored.key, stored.text); },
                               TakeInForce(settings, property, value));
}

}  // namespace

// Rounds days times units to the nearest whole unit: NaN gives 0, and values past the int64 range
// are held at its ends.
int64_t DaysToWholeUnits(double days, double units_per_day) {
  const double units = days * units_per_day;
  if (std::isnan(units)) return 0;
  // 2^63 is exact as a double; anything at or beyond it is held at the end.
  constexpr double kLimit = 9223372036854775808.0;
  if (units >= kLimit) return std::numeric_limits<int64_t>::max();
  if (units < -kLimit) return std::numeric_limits<int64_t>::min();
  // The caller's rounding mode is restored afterwards, so only this conversion is affected; for
  // example, 2.5 units round to 2.
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);  // a half goes to the even neighbour
  const double whole = std::nearbyint(units);
  std::fesetround(previous);
  if (whole >= kLimit) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(whole);
}

SystemGetResult SystemGet(TSystemSettings& settings, std::string_view property) {
  int64_t value = 0;
  switch (PropertyOf(property)) {
    case Property::kPrepareTime:
      value = DaysToWholeUnits(settings.PrepareTime(), kSecondsPerDay);
      break;
    case Property::kTcpPort:
      value = settings.TcpPortInForce();
      break;
    case Property::kPollDelay:
      value = settings.PollDelay();
      break;
    case Property::kCachingTime:
      value = DaysToWholeUnits(settings.CacheTunerDataTime(), kMinutesPerDay);
      break;
    case Property::kSnmpTimeout:
      value = settings.SnmpTimeoutInForce();
      break;
    case Property::kUnknown:
      return {kCodeUnknownCommand, ""};
  }
  return {kCodeOk, std::to_string(value)};
}

int SystemSet(TSystemSettings& settings, std::string_view property, int32_t value) {
  const Property which = PropertyOf(property);
  if (which == Property::kUnknown) return kCodeUnknownCommand;
  // A value out of range is refused before anything is written.
  if (!Accepts(which, value)) return kCodeSystemSetFailed;
  try {
    return Apply(settings, which, value) ? kCodeOk : kCodeSystemSetFailed;
  } catch (const std::exception&) {
    return kCodeSystemSetFailed;
  }
}

}  // namespace korvane
