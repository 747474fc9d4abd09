#include "server/system_properties.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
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

// Writes the ini first: a setting that cannot be stored is not taken.
void Apply(TSystemSettings& settings, Property property, int32_t value) {
  IniFile& ini = settings.Ini();
  switch (property) {
    case Property::kPrepareTime: {
      const double days = value / kSecondsPerDay;
      ini.WriteFloat(kSection, "Prepare_Time", days);
      settings.SetPrepareTime(days);
      break;
    }
    case Property::kTcpPort:
      ini.WriteInteger(kSection, "TCP_Port", value);
      break;
    case Property::kPollDelay:
      ini.WriteInteger(kSection, "Poll_Delay", value);
      settings.SetPollDelay(value);
      break;
    case Property::kCachingTime:
      ini.WriteInteger(kSection, "Tuner_Data_Caching_Time", value);
      settings.SetCacheTunerDataTime(value / kMinutesPerDay);
      break;
    case Property::kSnmpTimeout:
      ini.WriteInteger(kSection, "SNMP_Timeout", value);
      break;
    case Property::kUnknown:
      break;
  }
}

}  // namespace

int64_t DaysToWholeUnits(double days, double units_per_day) {
  const double units = days * units_per_day;
  if (std::isnan(units)) return 0;
  // 2^63 is exact as a double; anything at or beyond it is held at the end.
  constexpr double kLimit = 9223372036854775808.0;
  if (units >= kLimit) return std::numeric_limits<int64_t>::max();
  if (units < -kLimit) return std::numeric_limits<int64_t>::min();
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
  if (!Accepts(which, value)) return kCodeSystemSetFailed;
  try {
    Apply(settings, which, value);
  } catch (const std::exception&) {
    return kCodeSystemSetFailed;
  }
  return kCodeOk;
}

}  // namespace korvane
