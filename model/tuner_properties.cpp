/*
 * Keeps the tuner properties of both families in one constant table, with the Ferolo rows first
 * and each row at the index of its TunerPropertyId. A compile-time check holds that order, so
 * TunerPropertyOf can index the table directly and TunerProperties can split it at the first
 * Dorvex row. Lookups by wire name or by value number scan only the asked family's slice and
 * return the first match. An audio channel row stores only channel 1's value number; channels 2
 * and 3 are found next to it in AudioChannelValues.
 */
#include "model/tuner_properties.h"

#include <algorithm>

#include "model/value_numbers.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

namespace vn = value_number;
using Id = TunerPropertyId;
using Scope = PropertyScope;
constexpr TunerFamily kFerolo = TunerFamily::kFerolo;
constexpr TunerFamily kDorvex = TunerFamily::kDorvex;
// A property with both follow-ups has the RDS groups read afresh on a write and also sets off
// TBaseTuner::ReceptionChanged; Ferolo frequency and input use it, while the test tone sets off
// only the latter.
constexpr uint8_t kNewReception = kRdsReadAgain | kReceptionChanged;

// Id, family, name, scope, value number, type, follow-ups; in the order of
// TunerPropertyId.
constexpr TunerProperty kProperties[] = {
    {Id::kFeroloName, kFerolo, "name", Scope::kTunerPreset, vn::kFeroloName, VT_BSTR, kNoFollowUp},
    {Id::kFeroloFrequency, kFerolo, "frequency", Scope::kTunerPreset, vn::kFeroloFrequency, VT_I2, kNewReception},
    {Id::kFeroloInput, kFerolo, "input", Scope::kTunerPreset, vn::kFeroloInput, VT_UI1, kNewReception},
    {Id::kFeroloDisplayMode, kFerolo, "display mode", Scope::kLiveSetting, vn::kDisplayMode, VT_UI1, kNoFollowUp},
    {Id::kFeroloIfMpx, kFerolo, "if mpx", Scope::kTunerPreset, vn::kFeroloIfMpx, VT_UI1, kNoFollowUp},
    {Id::kFeroloStereoTreshhold, kFerolo, "stereo treshhold", Scope::kTunerPreset, vn::kFeroloStereoThreshold,
     VT_UI1, kNoFollowUp},
    {Id::kFeroloTestTone, kFerolo, "test tone", Scope::kTunerPreset, vn::kFeroloTestTone, VT_BOOL,
     kReceptionChanged},
    {Id::kFeroloRds, kFerolo, "rds", Scope::kMeasurement, vn::kRdsTp, VT_EMPTY, kNoFollowUp},
    {Id::kFeroloAudioLevel, kFerolo, "audio level", Scope::kMeasurement, vn::kFeroloLevelLeft, VT_EMPTY,
     kNoFollowUp},
    {Id::kFeroloDeviation, kFerolo, "deviation", Scope::kMeasurement, vn::kFeroloDeviation, VT_EMPTY, kNoFollowUp},
    {Id::kFeroloSignalStrength, kFerolo, "signal strength", Scope::kMeasurement, vn::kFeroloSignal, VT_EMPTY,
     kNoFollowUp},
    {Id::kFeroloPfc, kFerolo, "pfc", Scope::kMeasurement, vn::kFeroloPfc, VT_EMPTY, kNoFollowUp},

    {Id::kDorvexName, kDorvex, "name", Scope::kLiveSetting, vn::kDorvexName, VT_BSTR, kNoFollowUp},
    {Id::kDorvexHeadphone, kDorvex, "headphone", Scope::kLiveSetting, vn::kDorvexHeadphone, VT_UI1, kNoFollowUp},
    {Id::kDorvexFrequency, kDorvex, "frequency", Scope::kLiveSetting, vn::kDorvexFrequency, VT_I4,
     kReceptionChanged},
    {Id::kDorvexLoFrequency, kDorvex, "lo frequency", Scope::kLiveSetting, vn::kDorvexLoFrequency, VT_I4,
     kReceptionChanged},
    {Id::kDorvexLnb, kDorvex, "lnb", Scope::kLiveSetting, vn::kDorvexLnb, VT_UI1, kReceptionChanged},
    {Id::kDorvexPolarisation, kDorvex, "polarisation", Scope::kLiveSetting, vn::kDorvexPolarisation, VT_UI1,
     kReceptionChanged},
    {Id::kDorvexDemodMode, kDorvex, "demod mode", Scope::kLiveSetting, vn::kDorvexDemodMode, VT_UI1,
     kReceptionChanged},
    {Id::kDorvexDemodRate, kDorvex, "demod rate", Scope::kLiveSetting, vn::kDorvexDemodRate, VT_I4,
     kReceptionChanged},
    {Id::kDorvexDemodPunctureRate, kDorvex, "demod puncture rate", Scope::kLiveSetting, vn::kDorvexDemodPuncture,
     VT_UI1, kReceptionChanged},
    {Id::kDorvexServiceIds, kDorvex, "service ids", Scope::kMeasurement, vn::kDorvexFirstServiceId, VT_EMPTY,
     kNoFollowUp},
    {Id::kDorvexCToN, kDorvex, "c to n", Scope::kMeasurement, vn::kDorvexCarrierToNoise, VT_EMPTY, kNoFollowUp},
    {Id::kDorvexBer, kDorvex, "ber", Scope::kMeasurement, vn::kDorvexBitErrorRate, VT_EMPTY, kNoFollowUp},
    {Id::kDorvexTsRate, kDorvex, "ts rate", Scope::kMeasurement, vn::kDorvexStreamRate, VT_EMPTY, kNoFollowUp},
    {Id::kDorvexAudioMode, kDorvex, "audio mode", Scope::kAudioChannel, AudioChannelValues[3 * kAudioMode + 1],
     VT_UI1, kNoFollowUp},
    {Id::kDorvexAudioLevel, kDorvex, "audio level", Scope::kAudioChannel, AudioChannelValues[3 * kAudioLevel + 1],
     VT_I2, kNoFollowUp},
    {Id::kDorvexAudioOut, kDorvex, "audio out", Scope::kAudioChannel, AudioChannelValues[3 * kAudioOutput + 1],
     VT_UI1, kNoFollowUp},
    {Id::kDorvexAudioPidmodePid, kDorvex, "audio pidmode pid", Scope::kAudioChannel,
     AudioChannelValues[3 * kAudioPid + 1], VT_I2, kNoFollowUp},
    {Id::kDorvexAudioInfo, kDorvex, "audio info", Scope::kAudioChannel,
     AudioChannelValues[3 * kAudioInformation + 1], VT_EMPTY, kNoFollowUp},
    {Id::kDorvexAudioVolume, kDorvex, "audio volume", Scope::kAudioChannel,
     AudioChannelValues[3 * kAudioVolumeLeft + 1], VT_EMPTY, kNoFollowUp},
};

// Evaluated at compile time: true only if every row i carries the id whose numeric value is i.
constexpr bool RowsInIdOrder() {
  for (size_t i = 0; i < std::size(kProperties); ++i) {
    if (static_cast<size_t>(kProperties[i].id) != i) return false;
  }
  return true;
}
// A row moved or inserted out of id order stops the build here, instead of making TunerPropertyOf
// and the family split return wrong rows.
static_assert(RowsInIdOrder(), "the table's rows follow TunerPropertyId");

// Because the Ferolo ids come first, the first Dorvex id's value equals the number of Ferolo rows:
// 12 with the table as it stands.
constexpr size_t kFeroloCount = static_cast<size_t>(Id::kDorvexName);

}  // namespace

std::span<const TunerProperty> TunerProperties(TunerFamily family) {
  const std::span<const TunerProperty> all(kProperties);
  // Any family other than kFerolo gets every row from the first Dorvex row on (19 now). Both spans
  // point into the static table.
  return family == TunerFamily::kFerolo ? all.first(kFeroloCount) : all.subspan(kFeroloCount);
}

// Some names occur in both families, such as "name" and "audio level", so the family decides which
// row is returned. Within the family, the first row whose name matches wins.
const TunerProperty* FindTunerProperty(TunerFamily family, std::string_view name) {
  for (const TunerProperty& property : TunerProperties(family)) {
    if (EqualsIgnoreCase(property.name, name)) return &property;
  }
  return nullptr;
}

const TunerProperty* FindTunerPropertyByValueNumber(TunerFamily family, int32_t number) {
  for (const TunerProperty& property : TunerProperties(family)) {
    // A row matches on its own value number first. For a group row that is only the group's first
    // number, so any other number of the group finds no row.
    if (property.value_number == number) return &property;
    if (property.scope != PropertyScope::kAudioChannel) continue;
    // Only an audio channel row has further numbers, those of channels 2 and 3; channel 1's was
    // compared just above.
    for (int channel = 2; channel <= 3; ++channel) {
      if (PropertyValueNumber(property, channel) == number) return &property;
    }
  }
  return nullptr;
}

// No range check; the static_assert ties each id that has a row to that row's index.
const TunerProperty& TunerPropertyOf(TunerPropertyId id) { return kProperties[static_cast<size_t>(id)]; }

int32_t PropertyValueNumber(const TunerProperty& property, int channel) {
  if (property.scope != PropertyScope::kAudioChannel) return property.value_number;
  if (channel < 1 || channel > 3) return -1;
  // Searches from index 1, the slot AudioChannelValue uses for group 0, channel 1. The numbers of
  // channels 2 and 3 follow channel 1's number.
  const auto first = std::find(AudioChannelValues.begin() + 1, AudioChannelValues.end(), property.value_number);
  if (first == AudioChannelValues.end()) return -1;
  // Example, audio mode on channel 3: the row holds AudioChannelValues[3 * kAudioMode + 1], and
  // two places further on lies AudioChannelValues[3 * kAudioMode + 3], the same value
  // AudioChannelValue(kAudioMode, 3) gives.
  return *(first + (channel - 1));
}

}  // namespace korvane
