/*
 * Reads a tuner's live settings with one request for each wanted property, and writes them into
 * another tuner one request at a time. WantedSettings gives the list for each family. Read and
 * PasteInto copy the id, type and sub type into TunerFacts and pass them to coroutines that own
 * their arguments, so no tuner reference is used after a suspension.
 */
#include "client/tree/tuner_settings_copy.h"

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

bool IsSatellite(std::string_view type) { return type == kTunerTypeDorvex; }

std::string SubTypeOf(const TBaseTuner& tuner) {
  const auto* satellite = dynamic_cast<const TDorvexTuner*>(&tuner);
  return satellite ? satellite->GetSubType() : std::string();
}

std::string_view GetCommand(std::string_view type) {
  return IsSatellite(type) ? vocab::kCmdGetDorvex : vocab::kCmdGetFerolo;
}

std::string_view SetCommand(std::string_view type) {
  return IsSatellite(type) ? vocab::kCmdSetDorvex : vocab::kCmdSetFerolo;
}

// Channel 0 is sent as an empty Channel value; it stands for settings of the whole tuner.
std::string ChannelText(int channel) { return channel > 0 ? std::to_string(channel) : std::string(); }

}  // namespace

TunerSettingsCopy::TunerFacts TunerSettingsCopy::FactsOf(const TBaseTuner& tuner) {
  return {tuner.Id(), tuner.GetTunerType(), SubTypeOf(tuner)};
}

std::vector<TunerSettingsCopy::Wanted> TunerSettingsCopy::WantedSettings(const std::string& type) {
  std::vector<Wanted> wanted;
  if (!IsSatellite(type)) {
    for (TunerPropertyId property : kFeroloSettings) wanted.push_back({TunerPropertyOf(property).name, 0});
    return wanted;
  }
  // A satellite tuner wants 7 reception settings plus 4 audio settings for each channel; with
  // three channels that makes 7 + 12 = 19 requests.
  for (TunerPropertyId property : kDorvexReception) wanted.push_back({TunerPropertyOf(property).name, 0});
  for (int channel = 1; channel <= TDorvexTuner::kChannelCount; ++channel) {
    for (TunerPropertyId property : kDorvexAudio) wanted.push_back({TunerPropertyOf(property).name, channel});
  }
  return wanted;
}

// Not a coroutine itself: what the requests need is taken from the tuner
// before the call returns.
QCoro::Task<TunerSettingsCopy> TunerSettingsCopy::Read(ServerLink& link, const TBaseTuner& source) {
  return ReadFrom(link, FactsOf(source));
}

// The type and sub type of the source are kept so that Paste can check the target's family and
// variant.
QCoro::Task<TunerSettingsCopy> TunerSettingsCopy::ReadFrom(ServerLink& link, TunerFacts source) {
  TunerSettingsCopy copy;
  copy.type_ = source.type;
  copy.sub_type_ = source.sub_type;
  const std::vector<Wanted> wanted = WantedSettings(source.type);
  copy.wanted_ = wanted.size();
  for (const Wanted& setting : wanted) {
    const std::string channel = ChannelText(setting.channel);
    const std::optional<ItemList> reply = co_await link.SendRequest(
        GetCommand(source.type), Pairs(vocab::kKeyTunerId, source.id, vocab::kKeyPresetId, kCurrentSettings,
                                       vocab::kKeyProperty, setting.property, vocab::kKeyChannel, channel));
    // A missing reply leaves the setting out, which is what Incomplete detects by comparing
    // settings_ with wanted_.
    if (!reply) continue;  // unknown: never pasted
    copy.settings_.push_back({setting.property, setting.channel, TextToInt(reply->Value(vocab::kKeyValue), 0)});
  }
  co_return copy;
}

QCoro::Task<TunerSettingsCopy::PasteResult> TunerSettingsCopy::PasteInto(ServerLink& link,
                                                                         const TBaseTuner& target) const {
  // Passes *this by value, so the task keeps its own copy of the settings even if this object goes
  // away.
  return Paste(link, *this, FactsOf(target));
}

// One request after the other, in the order of the copy: the tuner takes
// the values in that order.
QCoro::Task<TunerSettingsCopy::PasteResult> TunerSettingsCopy::Paste(ServerLink& link, TunerSettingsCopy copy,
                                                                     TunerFacts target) {
  PasteResult result;
  // A tuner of the other family gets nothing written and no refusals.
  if (target.type != copy.type_) co_return result;
  // Reception values are written only when neither side has the dorvexa sub type; a dorvexa source
  // pasted into a plain satellite tuner, for example, writes only the 12 audio values.
  const bool reception = copy.sub_type_ != kSubTypeDorvexA && target.sub_type != kSubTypeDorvexA;
  for (const Setting& setting : copy.settings_) {
    // FM settings are always written, because the skip applies only to a satellite target.
    if (!IsAudio(setting) && IsSatellite(target.type) && !reception) continue;
    const std::string channel = ChannelText(setting.channel);
    const std::string value = std::to_string(setting.value);
    const std::optional<Reply> reply = co_await link.ExchangePairs(
        SetCommand(target.type), Pairs(vocab::kKeyPresetId, kCurrentSettings, vocab::kKeyTunerId, target.id,
                                       vocab::kKeyProperty, setting.property, vocab::kKeyValue, value,
                                       vocab::kKeyChannel, channel));
    // A missing reply counts as refused but leaves error as it was; a refusal with a reply
    // overwrites error, so the last refusal wins.
    if (reply && reply->Succeeded()) continue;
    ++result.refused;
    if (reply) result.error = reply->ErrorText();
  }
  co_return result;
}

}  // namespace korvane
