#include "client/tree/tuner_settings_copy.h"

#include "client/core/blocking_wait.h"

#include "client/core/server_link.h"
#include "model/tuner_properties.h"
#include "model/text_helpers.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

constexpr std::string_view kCurrentSettings = "0";  // PresetId of the live settings

// The settings a copy carries, by the model's property table.
constexpr TunerPropertyId kFeroloSettings[] = {TunerPropertyId::kFeroloFrequency, TunerPropertyId::kFeroloInput,
                                               TunerPropertyId::kFeroloIfMpx, TunerPropertyId::kFeroloStereoTreshhold};
constexpr TunerPropertyId kDorvexReception[] = {
    TunerPropertyId::kDorvexFrequency, TunerPropertyId::kDorvexLoFrequency, TunerPropertyId::kDorvexLnb,
    TunerPropertyId::kDorvexPolarisation, TunerPropertyId::kDorvexDemodMode, TunerPropertyId::kDorvexDemodRate,
    TunerPropertyId::kDorvexDemodPunctureRate};
constexpr TunerPropertyId kDorvexAudio[] = {TunerPropertyId::kDorvexAudioMode, TunerPropertyId::kDorvexAudioLevel,
                                            TunerPropertyId::kDorvexAudioOut, TunerPropertyId::kDorvexAudioPidmodePid};

bool IsSatellite(const TBaseTuner& tuner) { return tuner.GetTunerType() == kTunerTypeDorvex; }

std::string SubTypeOf(const TBaseTuner& tuner) {
  const auto* satellite = dynamic_cast<const TDorvexTuner*>(&tuner);
  return satellite ? satellite->GetSubType() : std::string();
}

std::string_view GetCommand(const TBaseTuner& tuner) {
  return IsSatellite(tuner) ? vocab::kCmdGetDorvex : vocab::kCmdGetFerolo;
}

std::string_view SetCommand(const TBaseTuner& tuner) {
  return IsSatellite(tuner) ? vocab::kCmdSetDorvex : vocab::kCmdSetFerolo;
}

}  // namespace

std::vector<TunerSettingsCopy::Wanted> TunerSettingsCopy::WantedSettings(const TBaseTuner& source) {
  std::vector<Wanted> wanted;
  if (!IsSatellite(source)) {
    for (TunerPropertyId property : kFeroloSettings) wanted.push_back({TunerPropertyOf(property).name, 0});
    return wanted;
  }
  for (TunerPropertyId property : kDorvexReception) wanted.push_back({TunerPropertyOf(property).name, 0});
  for (int channel = 1; channel <= TDorvexTuner::kChannelCount; ++channel) {
    for (TunerPropertyId property : kDorvexAudio) wanted.push_back({TunerPropertyOf(property).name, channel});
  }
  return wanted;
}

TunerSettingsCopy TunerSettingsCopy::Read(ServerLink& link, const TBaseTuner& source) {
  TunerSettingsCopy copy;
  copy.type_ = source.GetTunerType();
  copy.sub_type_ = SubTypeOf(source);
  const std::vector<Wanted> wanted = WantedSettings(source);
  copy.wanted_ = wanted.size();
  const std::string id = source.Id();
  link.ChangePendingCount(static_cast<int>(wanted.size()));
  for (const Wanted& setting : wanted) {
    const std::string channel = setting.channel > 0 ? std::to_string(setting.channel) : std::string();
    const std::optional<ItemList> reply =
        BlockOn(link.SendRequest(GetCommand(source), {vocab::kKeyTunerId, id, vocab::kKeyPresetId, kCurrentSettings,
                                              vocab::kKeyProperty, setting.property, vocab::kKeyChannel, channel}));
    if (!reply) continue;  // unknown: never pasted
    copy.settings_.push_back({setting.property, setting.channel, TextToInt(reply->Value(vocab::kKeyValue), 0)});
  }
  return copy;
}

TunerSettingsCopy::PasteResult TunerSettingsCopy::PasteInto(ServerLink& link, const TBaseTuner& target) const {
  PasteResult result;
  if (target.GetTunerType() != type_) return result;
  const bool reception = sub_type_ != kSubTypeDorvexA && SubTypeOf(target) != kSubTypeDorvexA;
  std::vector<const Setting*> sent;
  for (const Setting& setting : settings_) {
    if (IsAudio(setting) || !IsSatellite(target) || reception) sent.push_back(&setting);
  }
  const std::string id = target.Id();
  link.ChangePendingCount(static_cast<int>(sent.size()));
  for (const Setting* setting : sent) {
    const std::string channel = setting->channel > 0 ? std::to_string(setting->channel) : std::string();
    const std::string value = std::to_string(setting->value);
    const std::optional<ItemList> reply = BlockOn(link.SendRequest(
        SetCommand(target), {vocab::kKeyPresetId, kCurrentSettings, vocab::kKeyTunerId, id, vocab::kKeyProperty,
                             setting->property, vocab::kKeyValue, value, vocab::kKeyChannel, channel}));
    if (reply) continue;
    ++result.refused;
    if (link.LastRefusal()) result.error = link.LastRefusal()->ErrorText();
  }
  return result;
}

}  // namespace korvane
