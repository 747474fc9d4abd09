#pragma once
// Value numbers: the system's one numbering of tuner values, whatever road
// leads to the tuner. The high byte names the family (0 device type and
// display mode, 1 Ferolo, 2 Dorvex); within a family the low bytes 0x01 to
// 0x1F are settings and 0x20 upward measurements. Each number maps to the
// setting or measurement id of the bus and, for the Ferolo values, to an
// SNMP object id with a pair of value converters (value_conversion.h).
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "model/value_conversion.h"
#include "platform/variant.h"

namespace korvane {

namespace value_number {
constexpr int32_t kDeviceType = 0;
constexpr int32_t kDisplayMode = 1;
// Ferolo settings
constexpr int32_t kFeroloName = 257;
constexpr int32_t kFeroloFrequency = 258;
constexpr int32_t kFeroloInput = 259;
constexpr int32_t kFeroloIfMpx = 260;
constexpr int32_t kFeroloStereoThreshold = 261;
constexpr int32_t kFeroloTestTone = 262;
// Ferolo measurements
constexpr int32_t kRdsTp = 288;
constexpr int32_t kRdsPi = 289;
constexpr int32_t kRdsPty = 290;
constexpr int32_t kRdsTa = 291;
constexpr int32_t kRdsDi = 292;
constexpr int32_t kRdsPs = 293;
constexpr int32_t kRdsMs = 294;
constexpr int32_t kRdsRt = 295;
constexpr int32_t kRdsTime = 296;
constexpr int32_t kRdsDate = 297;
constexpr int32_t kFeroloLevelLeft = 298;
constexpr int32_t kFeroloLevelRight = 299;
constexpr int32_t kFeroloDeviation = 300;
constexpr int32_t kFerolo301 = 301;  // mapped, read by no accessor
constexpr int32_t kFeroloSignal = 302;
constexpr int32_t kFeroloPfc = 303;
constexpr int32_t kFerolo304 = 304;  // mapped, read by no accessor
// Dorvex settings (the per-channel ones are in AudioChannelValues)
constexpr int32_t kDorvexName = 513;
constexpr int32_t kDorvexHeadphone = 514;
constexpr int32_t kDorvexFrequency = 515;
constexpr int32_t kDorvexLoFrequency = 516;
constexpr int32_t kDorvexLnb = 517;
constexpr int32_t kDorvexPolarisation = 518;
constexpr int32_t kDorvexDemodMode = 519;
constexpr int32_t kDorvexDemodRate = 520;
constexpr int32_t kDorvexDemodPuncture = 521;
// Dorvex measurements
constexpr int32_t kDorvexCarrierToNoise = 544;
constexpr int32_t kDorvexBitErrorRate = 545;
constexpr int32_t kDorvexStreamRate = 546;
constexpr int32_t kDorvexFirstServiceId = 547;
constexpr int32_t kDorvexNextServiceId = 548;
}  // namespace value_number

enum class ValueFamily { kGeneral = 0, kFerolo = 1, kDorvex = 2 };
enum class ValueKind { kSetting, kMeasurement };

struct ValueNumberInfo {
  int32_t number;
  ValueKind kind;
  uint8_t bus_id;
  const char* oid_suffix;  // after the SNMP base id; nullptr: no object id
  SnmpForm snmp_form;
  VarType written_as;  // the type a setting is written in; VT_EMPTY: only read
  const char* meaning;
};

// Every value number, in ascending order.
std::span<const ValueNumberInfo> ValueNumberTable();
// The row of a number, or nullptr.
const ValueNumberInfo* FindValueNumber(int32_t number);
ValueFamily FamilyOf(int32_t number);

// The bus's setting or measurement id. A number outside the table throws
// ModelError("Konstante nicht definiert (<n>)").
uint8_t NumberToBusId(int32_t number);

// The SNMP object id of a number with its converters.
struct SnmpMapping {
  std::string oid;                  // empty for the display mode (number 1)
  ReadConverter read = nullptr;     // null for the display mode
  WriteConverter write = nullptr;   // null for the display mode
};
constexpr const char* kSnmpBaseOid = "1.3.6.1.4.1.21222.1.4.1";
// Every number but 0 appends ".0" to base + suffix; 0 is the full id as it
// stands. A number outside the SNMP part of the table (every Dorvex number)
// throws ModelError("Konstante nicht definiert (<n>)").
SnmpMapping NumberToOid(int32_t number);

// The per-channel Dorvex numbers, indexed 1 to 21 (index 0 unused) in groups
// of three, channel 1 first: audio mode, audio level, audio output, PID mode
// and PID, volume left, volume right, audio information.
constexpr std::array<int32_t, 22> AudioChannelValues = {
    0,   528, 529, 530, 532, 533, 534, 536, 537, 538, 540,
    541, 542, 560, 561, 562, 564, 565, 566, 568, 569, 570};
enum AudioGroup {
  kAudioMode = 0,
  kAudioLevel = 1,
  kAudioOutput = 2,
  kAudioPid = 3,
  kAudioVolumeLeft = 4,
  kAudioVolumeRight = 5,
  kAudioInformation = 6,
};
// The number of channel 1..3 in a group (element 3 * group + channel);
// -1 (no value number) for a channel or group out of range.
int32_t AudioChannelValue(int group, int channel);

}  // namespace korvane
