#pragma once
// The server settings that clients read with "system get" and change with
// "system set", each a property with a unit on the wire, a value in force,
// an ini key in section [global] and a check:
//
//   property                   wire unit  ini key (unit)                  check    effect of set
//   "prepare time"             seconds    Prepare_Time (days)             > 0      at once
//   "tcp port"                 port       TCP_Port                        1..65535 next start
//   "poll delay"               ms         Poll_Delay (ms)                 > 0      at once
//   "tuner data caching time"  minutes    Tuner_Data_Caching_Time (min)   none     at once
//   "snmp timeout"             ms         SNMP_Timeout (ms)               > 0      next start
//
// A caching time below 0 means no age limit. A value that fails its check,
// or that cannot be written to the ini file, changes nothing (410); a value
// is in force only once the disk holds it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

class IniFile;

// The settings in force, as the service holds them.
class TSystemSettings {
 public:
  virtual ~TSystemSettings() = default;
  virtual double PrepareTime() = 0;  // days
  virtual void SetPrepareTime(double days) = 0;
  virtual int TcpPortInForce() = 0;
  virtual int PollDelay() = 0;  // ms
  virtual void SetPollDelay(int milliseconds) = 0;
  virtual double CacheTunerDataTime() = 0;  // days
  virtual void SetCacheTunerDataTime(double days) = 0;
  virtual int SnmpTimeoutInForce() = 0;  // ms
  // Writes a setting into the ini file (`write`) and, once the disk holds
  // it, puts it in force (`take`); false when the disk refused it: then
  // nothing changed.
  virtual bool StoreSetting(const std::function<void(IniFile& ini)>& write, std::function<void()> take) = 0;
};

struct SystemGetResult {
  int code = 0;       // 200, or 401 for an unknown property
  std::string value;  // decimal integer in the property's wire unit
};

// `property` as the request sent it; it is taken in lower case.
SystemGetResult SystemGet(TSystemSettings& settings, std::string_view property);
// 200 applied; 410 refused or not written; 401 unknown property.
int SystemSet(TSystemSettings& settings, std::string_view property, int32_t value);

// A day count in a wire unit (`units_per_day` seconds or minutes per day),
// rounded to the nearest whole number, a half to the even neighbour; values
// beyond the 64-bit range are held at its ends.
int64_t DaysToWholeUnits(double days, double units_per_day);

}  // namespace korvane
