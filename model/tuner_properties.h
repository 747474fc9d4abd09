#pragma once
// The tuner properties of the two families, one table each: the name a
// property has on the wire ("Property" of "get ferolo", "set dorvex", the
// "changed" pushes), its scope, the value number behind it, the type the
// tuner holds a written value in, and what a write of it sets off. The
// server's property commands and booking threads and the operator
// program's tuner views all work from these tables.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/variant.h"

namespace korvane {

enum class TunerFamily { kFerolo, kDorvex };

enum class PropertyScope {
  kLiveSetting,   // the tuner's live settings only
  kTunerPreset,   // the live settings, or the tuner preset a request names ("PresetId")
  kAudioChannel,  // one of the audio channels 1 to 3 ("Channel")
  kMeasurement,   // read only, from the live reception
};

// What a write of the property sets off (several may be combined).
enum PropertyFollowUp : uint8_t {
  kNoFollowUp = 0,
  kRdsReadAgain = 1 << 0,       // a new reception: both RDS groups are read afresh
  kReceptionChanged = 1 << 1,   // TBaseTuner::ReceptionChanged
};

// Every property of both families; within a family in the order of its table.
enum class TunerPropertyId {
  kFeroloName,
  kFeroloFrequency,
  kFeroloInput,
  kFeroloDisplayMode,
  kFeroloIfMpx,
  kFeroloStereoTreshhold,
  kFeroloTestTone,
  kFeroloRds,
  kFeroloAudioLevel,
  kFeroloDeviation,
  kFeroloSignalStrength,
  kFeroloPfc,
  kDorvexName,
  kDorvexHeadphone,
  kDorvexFrequency,
  kDorvexLoFrequency,
  kDorvexLnb,
  kDorvexPolarisation,
  kDorvexDemodMode,
  kDorvexDemodRate,
  kDorvexDemodPunctureRate,
  kDorvexServiceIds,
  kDorvexCToN,
  kDorvexBer,
  kDorvexTsRate,
  kDorvexAudioMode,
  kDorvexAudioLevel,
  kDorvexAudioOut,
  kDorvexAudioPidmodePid,
  kDorvexAudioInfo,
  kDorvexAudioVolume,
};

struct TunerProperty {
  TunerPropertyId id;
  TunerFamily family;
  std::string_view name;  // as on the wire, lower case
  PropertyScope scope;
  // The value number (model/value_numbers.h) behind the property; of an
  // audio channel property channel 1's, of a group the first (RDS: TP,
  // a level pair: left, the service ids: the first id).
  int32_t value_number;
  // The type the tuner holds a written value in; VT_EMPTY: read only.
  VarType type;
  uint8_t follow_ups;

  bool Settable() const { return type != VT_EMPTY; }
  bool FollowsUp(PropertyFollowUp follow_up) const { return (follow_ups & follow_up) != 0; }
};

// The properties of a family, in the order of its table.
std::span<const TunerProperty> TunerProperties(TunerFamily family);
// The property of `name` (ASCII case ignored) in the family's table, or null.
const TunerProperty* FindTunerProperty(TunerFamily family, std::string_view name);
// The property whose value number is `number` (an audio channel property
// also by the number of channel 2 or 3), or null.
const TunerProperty* FindTunerPropertyByValueNumber(TunerFamily family, int32_t number);
const TunerProperty& TunerPropertyOf(TunerPropertyId id);
// The value number of an audio channel property for channel 1 to 3 (-1
// outside); of any other property its value number.
int32_t PropertyValueNumber(const TunerProperty& property, int channel);

}  // namespace korvane
