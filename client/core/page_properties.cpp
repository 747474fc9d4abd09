/*
 * Holds the tuner page's sixteen properties in one table and converts between property codes, a
 * tuner's Live fields and a preset's indexed values, all as the decimal texts that are sent. The
 * family is found by dynamic_cast to the FM or satellite types. Small switch maps turn a code into
 * a preset value index, an audio index or a pointer to a Live field, giving -1 or null for codes a
 * family lacks. LiveText, SetLiveText and PresetText share those maps, and ApplyLivePush finds the
 * pushed row by name and writes through SetLiveText.
 */
#include "client/core/page_properties.h"

#include "model/preset.h"
#include "model/tuner_properties.h"
#include "model/text_helpers.h"
#include "model/tuner.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

namespace pc = property_code;
using F = FollowUp;

// Named true flags let each row read by its columns; a column written with ! is false, for example
// !kSat.
constexpr bool kFm = true, kSat = true, kAudio = true;

// The wire name of a property, as the model's property table spells it.
std::string_view Wire(TunerPropertyId id) { return TunerPropertyOf(id).name; }
using Id = TunerPropertyId;

// Code, name, label, families, audio, follow-up on an FM tuner and on a
// satellite tuner.
const PageProperty kProperties[] = {
    {pc::kName, Wire(Id::kFeroloName), "interner Name", kFm, kSat, !kAudio, F::kNone, F::kNone},
    {pc::kFrequency, Wire(Id::kFeroloFrequency), "Frequenz", kFm, kSat, !kAudio, F::kClearRds, F::kReadServiceIds},
    {pc::kTestTone, Wire(Id::kFeroloTestTone), "Testton", kFm, !kSat, !kAudio, F::kClearRds, F::kNone},
    {pc::kInput, Wire(Id::kFeroloInput), "Eingang", kFm, !kSat, !kAudio, F::kClearRds, F::kNone},
    {pc::kIfMpx, Wire(Id::kFeroloIfMpx), "Filter", kFm, !kSat, !kAudio, F::kNone, F::kNone},
    {pc::kStereoTreshhold, Wire(Id::kFeroloStereoTreshhold), "Stereo-Schwelle", kFm, !kSat, !kAudio, F::kNone,
     F::kNone},
    {pc::kLoFrequency, Wire(Id::kDorvexLoFrequency), "LO Frequenz", !kFm, kSat, !kAudio, F::kNone, F::kReadServiceIds},
    {pc::kLnb, Wire(Id::kDorvexLnb), "LNB Supply", !kFm, kSat, !kAudio, F::kNone, F::kReadServiceIds},
    {pc::kPolarisation, Wire(Id::kDorvexPolarisation), "Polarisation", !kFm, kSat, !kAudio, F::kNone,
     F::kReadServiceIds},
    {pc::kDemodMode, Wire(Id::kDorvexDemodMode), "Demod", !kFm, kSat, !kAudio, F::kNone, F::kReadServiceIds},
    {pc::kDemodRate, Wire(Id::kDorvexDemodRate), "Rate", !kFm, kSat, !kAudio, F::kNone, F::kReadServiceIds},
    {pc::kDemodPunctureRate, Wire(Id::kDorvexDemodPunctureRate), "Puncture Rate", !kFm, kSat, !kAudio, F::kNone,
     F::kReadServiceIds},
    {pc::kAudioMode, Wire(Id::kDorvexAudioMode), "An", !kFm, kSat, kAudio, F::kNone, F::kTabCaptions},
    {pc::kAudioLevel, Wire(Id::kDorvexAudioLevel), "Level", !kFm, kSat, kAudio, F::kNone, F::kTabCaptions},
    {pc::kAudioOut, Wire(Id::kDorvexAudioOut), "Mode", !kFm, kSat, kAudio, F::kNone, F::kTabCaptions},
    {pc::kAudioPidmodePid, Wire(Id::kDorvexAudioPidmodePid), "PID", !kFm, kSat, kAudio, F::kNone, F::kTabCaptions},
};

// The satellite value index of a reception code (7..12 and 2).
int DorvexPresetIndex(int code) {
  // Only the seven reception codes map; audio codes give -1, so PresetText goes on to AudioIndex.
  switch (code) {
    case pc::kFrequency: return TDorvexPreset::kRfFreq;
    case pc::kLoFrequency: return TDorvexPreset::kRfLoFreq;
    case pc::kLnb: return TDorvexPreset::kRfLnb;
    case pc::kPolarisation: return TDorvexPreset::kRfPolarisation;
    case pc::kDemodMode: return TDorvexPreset::kDemodMode;
    case pc::kDemodRate: return TDorvexPreset::kDemodRate;
    case pc::kDemodPunctureRate: return TDorvexPreset::kDemodPunctureRate;
    default: return -1;
  }
}

// The five FM preset codes; any other code gives -1, which PresetText turns into an empty text.
int FeroloPresetIndex(int code) {
  switch (code) {
    case pc::kFrequency: return TFeroloPreset::kRfFrequency;
    case pc::kTestTone: return TFeroloPreset::kAudioTesttone;
    case pc::kInput: return TFeroloPreset::kRfInput;
    case pc::kIfMpx: return TFeroloPreset::kFilterIfMpx;
    case pc::kStereoTreshhold: return TFeroloPreset::kFilterStereo;
    default: return -1;
  }
}

// Codes 13..16 index one channel's audio values on a satellite tuner or preset; other codes give
// -1.
int AudioIndex(int code) {
  switch (code) {
    case pc::kAudioMode: return TDorvexAudio::kMode;
    case pc::kAudioLevel: return TDorvexAudio::kLevel;
    case pc::kAudioOut: return TDorvexAudio::kOut;
    case pc::kAudioPidmodePid: return TDorvexAudio::kPidmodePid;
    default: return -1;
  }
}

// Channel 0, which non-audio values carry, fails this check.
bool ValidChannel(int channel) { return channel >= 1 && channel <= TDorvexTuner::kChannelCount; }

// The Live field of a numeric code, const or not; null for another code.
template <typename Tuner>
auto FeroloLiveField(Tuner& tuner, int code) -> decltype(&tuner.LiveFrequency) {
  // Templated so a const tuner yields a const int32_t* and a mutable one an int32_t*, letting
  // LiveText and SetLiveText share one map; the test tone is a bool and has no entry.
  switch (code) {
    case pc::kFrequency: return &tuner.LiveFrequency;
    case pc::kInput: return &tuner.LiveInput;
    case pc::kIfMpx: return &tuner.LiveIfMpx;
    case pc::kStereoTreshhold: return &tuner.LiveStereoTreshhold;
    default: return nullptr;
  }
}

// The satellite counterpart for the seven reception codes; audio codes are left to AudioIndex.
template <typename Tuner>
auto DorvexLiveField(Tuner& tuner, int code) -> decltype(&tuner.LiveFrequency) {
  switch (code) {
    case pc::kFrequency: return &tuner.LiveFrequency;
    case pc::kLoFrequency: return &tuner.LiveLoFrequency;
    case pc::kLnb: return &tuner.LiveLnb;
    case pc::kPolarisation: return &tuner.LivePolarisation;
    case pc::kDemodMode: return &tuner.LiveDemodMode;
    case pc::kDemodRate: return &tuner.LiveDemodRate;
    case pc::kDemodPunctureRate: return &tuner.LiveDemodPunctureRate;
    default: return nullptr;
  }
}

}  // namespace

std::span<const PageProperty> PageProperties() { return kProperties; }

// Linear search over the sixteen rows; null for 0, -1 or any code outside 1..16.
const PageProperty* FindPageProperty(int code) {
  for (const PageProperty& property : kProperties) {
    if (property.code == code) return &property;
  }
  return nullptr;
}

const PageProperty* FindPagePropertyByName(std::string_view name) {
  // Only the pushed name is lower-cased, so a row matches only when its table name is itself in
  // lower case.
  const std::string lower = AsciiLower(name);
  for (const PageProperty& property : kProperties) {
    if (property.name == lower) return &property;
  }
  return nullptr;
}

bool IsFerolo(const TBaseTuner& tuner) { return dynamic_cast<const TFeroloTuner*>(&tuner) != nullptr; }
bool IsDorvex(const TBaseTuner& tuner) { return dynamic_cast<const TDorvexTuner*>(&tuner) != nullptr; }

bool HasProperty(const TBaseTuner& tuner, const PageProperty& property) {
  // A tuner of neither family has no property.
  return (property.ferolo && IsFerolo(tuner)) || (property.dorvex && IsDorvex(tuner));
}

FollowUp FollowUpOf(const PageProperty& property, const TBaseTuner& tuner) {
  return IsFerolo(tuner) ? property.ferolo_follow_up : property.dorvex_follow_up;
}

bool HasTunerPresets(const TBaseTuner& tuner) { return tuner.BookingPresetNr() > 0; }

bool HasReceptionControl(const TBaseTuner& tuner) {
  const auto* satellite = dynamic_cast<const TDorvexTuner*>(&tuner);
  // Every tuner that is not satellite counts as having control; only the dorvexa subtype lacks it.
  return !satellite || satellite->GetSubType() != kSubTypeDorvexA;
}

std::string ControlName(const PageProperty& property, int channel) {
  std::string name(property.label);
  // Label "PID" with channel 2 gives "PID (Kanal 2)"; non-audio rows ignore the channel.
  if (property.audio) name += " (Kanal " + std::to_string(channel) + ")";
  return name;
}

std::vector<PageValue> PresetValues(const TBasePreset& preset, int code, int channel) {
  std::vector<PageValue> values;
  if (code == pc::kNone) return values;
  const bool ferolo = dynamic_cast<const TFeroloPreset*>(&preset) != nullptr;
  for (const PageProperty& property : kProperties) {
    // kAll (-1) skips the code filter and passes every row of the preset's family; a preset that
    // is not FM is filtered as satellite.
    if ((code > 0 && property.code != code) || !(ferolo ? property.ferolo : property.dorvex)) continue;
    if (!property.audio) {
      values.push_back({property.code, 0, PresetText(preset, property.code)});
    } else if (code > 0) {
      // A single audio change reads the preset's channel 1 but tags the value with the tuner's
      // channel `channel`.
      values.push_back({property.code, channel, PresetText(preset, property.code, 1)});
    } else {
      // Loading a whole satellite preset sends each audio code once per channel, channel n taken
      // from the preset's channel n.
      for (int n = 1; n <= TDorvexTuner::kChannelCount; ++n) {
        values.push_back({property.code, n, PresetText(preset, property.code, n)});
      }
    }
  }
  return values;
}

std::string LiveText(const TBaseTuner& tuner, int code, int channel) {
  if (code == pc::kName) return tuner.LiveName;
  if (auto* fm = dynamic_cast<const TFeroloTuner*>(&tuner)) {
    // The test tone is a bool, sent as "1" or "0".
    if (code == pc::kTestTone) return fm->LiveTestTone ? "1" : "0";
    if (const int32_t* field = FeroloLiveField(*fm, code)) return std::to_string(*field);
    return "";
  }
  if (auto* sat = dynamic_cast<const TDorvexTuner*>(&tuner)) {
    if (const int32_t* field = DorvexLiveField(*sat, code)) return std::to_string(*field);
    const int index = AudioIndex(code);
    // Otherwise an audio code with a valid channel; anything else ends in an empty text.
    if (index >= 0 && ValidChannel(channel)) return std::to_string(sat->Audio(channel).GetValue(index));
  }
  return "";
}

void SetLiveText(TBaseTuner& tuner, int code, int channel, const std::string& text) {
  if (code == pc::kName) {
    tuner.LiveName = text;
    return;
  }
  // Parsed once for every numeric field; a text without a number sets 0.
  const int32_t number = TextToInt(text, 0);
  if (auto* fm = dynamic_cast<TFeroloTuner*>(&tuner)) {
    // Any nonzero number switches the test tone on; it has no FeroloLiveField entry, so the next
    // line leaves it alone.
    if (code == pc::kTestTone) fm->LiveTestTone = number != 0;
    if (int32_t* field = FeroloLiveField(*fm, code)) *field = number;
    return;
  }
  if (auto* sat = dynamic_cast<TDorvexTuner*>(&tuner)) {
    // The reception and audio code sets do not overlap, so at most one of these two writes
    // happens.
    if (int32_t* field = DorvexLiveField(*sat, code)) *field = number;
    const int index = AudioIndex(code);
    if (index >= 0 && ValidChannel(channel)) sat->Audio(channel).SetValue(index, number);
  }
}

std::string PresetText(const TBasePreset& preset, int code, int channel) {
  if (code == pc::kName) return preset.GetText(TElement::kName);
  if (dynamic_cast<const TFeroloPreset*>(&preset)) {
    const int index = FeroloPresetIndex(code);
    return index < 0 ? "" : std::to_string(preset.GetValue(index));
  }
  if (auto* sat = dynamic_cast<const TDorvexPreset*>(&preset)) {
    // Reception codes come from the preset's own values, audio codes from its channel record.
    if (const int index = DorvexPresetIndex(code); index >= 0) return std::to_string(preset.GetValue(index));
    const int index = AudioIndex(code);
    if (index >= 0 && ValidChannel(channel)) return std::to_string(sat->Audio(channel).GetValue(index));
  }
  return "";
}

std::optional<AppliedLiveValue> ApplyLivePush(TBaseTuner& tuner, const ItemList& push, int mirrored_preset) {
  // An unknown Property name, or one of the other family, drops the push.
  const PageProperty* property = FindPagePropertyByName(push.Value(vocab::kKeyProperty));
  if (!property || !HasProperty(tuner, *property)) return std::nullopt;
  AppliedLiveValue applied{property->code, 0};
  // A missing or non-numeric PresetId reads as 0, so it is taken only when the mirrored preset is
  // 0, the current settings.
  if (IsFerolo(tuner) && HasTunerPresets(tuner) &&
      TextToInt(push.Value(vocab::kKeyPresetId), 0) != mirrored_preset) {
    return std::nullopt;  // a value of another preset than the one mirrored
  }
  if (property->audio) {
    // A missing Channel reads as 0 and is rejected; non-audio values keep channel 0.
    applied.channel = TextToInt(push.Value(vocab::kKeyChannel), 0);
    if (!ValidChannel(applied.channel)) return std::nullopt;
  }
  // The value goes through SetLiveText, so a non-numeric text stores 0 for a numeric property.
  SetLiveText(tuner, property->code, applied.channel, push.Value(vocab::kKeyValue));
  return applied;
}

}  // namespace korvane
