#include "client/lists/preset_loader.h"

#include "client/core/blocking_wait.h"

#include <optional>
#include <span>
#include <vector>

#include "client/core/client_context.h"
#include "client/tuner_page/dorvex_view.h"
#include "client/core/server_link.h"
#include "client/tuner_page/page_properties.h"
#include "client/tuner_page/tuner_view.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

namespace pc = property_code;

constexpr int kFeroloCodes[] = {pc::kName, pc::kFrequency, pc::kTestTone, pc::kInput, pc::kIfMpx,
                                pc::kStereoTreshhold};
constexpr int kDorvexCodes[] = {pc::kName,         pc::kFrequency, pc::kLoFrequency,
                                pc::kLnb,          pc::kPolarisation, pc::kDemodMode,
                                pc::kDemodRate,    pc::kDemodPunctureRate};
constexpr int kAudioValueCodes[] = {pc::kAudioLevel, pc::kAudioOut, pc::kAudioPidmodePid};

// A preset is loaded into the current settings of its tuners.
constexpr int kCurrentSettings = 0;

class PresetLoader {
 public:
  PresetLoader(ClientContext& context, TunerView& view) : context_(context), view_(view) {}

  // Sends the preset to one tuner of its family; true when anything went out.
  bool Load(TBaseTuner& tuner, const TBasePreset& preset) {
    bool sent = false;
    const bool ferolo = IsFerolo(tuner);
    for (int code : ferolo ? std::span<const int>(kFeroloCodes) : std::span<const int>(kDorvexCodes)) {
      const std::string value = PresetText(preset, code);
      if (!WouldChange(tuner, code, value)) continue;
      Send(tuner, code, 0, value);
      sent = true;
    }
    if (const auto* satellite = dynamic_cast<const TDorvexPreset*>(&preset)) {
      for (int channel = 1; channel <= TDorvexPreset::kChannelCount; ++channel) {
        sent = LoadChannel(tuner, *satellite, channel) || sent;
      }
    }
    return sent;
  }

 private:
  // A channel the preset leaves unused (mode below 0) is not touched.
  bool LoadChannel(TBaseTuner& tuner, const TDorvexPreset& preset, int channel) {
    const int32_t mode = preset.Audio(channel).GetValue(TDorvexAudio::kMode);
    if (mode < 0) return false;
    Send(tuner, pc::kAudioMode, channel, PresetText(preset, pc::kAudioMode, channel));
    if (mode == 0) return true;
    for (int code : kAudioValueCodes) Send(tuner, code, channel, PresetText(preset, code, channel));
    return true;
  }

  // A value the client does not know of the tuner's current settings
  // always goes out.
  bool WouldChange(const TBaseTuner& tuner, int code, const std::string& value) const {
    const std::optional<int> mirrored = view_.MirroredPreset(tuner);
    if (!mirrored || *mirrored != kCurrentSettings) return true;
    return LiveText(tuner, code) != value;
  }

  void Send(TBaseTuner& tuner, int code, int channel, const std::string& value) {
    const PageProperty* property = FindPageProperty(code);
    const std::string id = tuner.Id();
    const std::string channel_text = std::to_string(channel);
    const std::string preset_text = std::to_string(kCurrentSettings);
    RequestPairs pairs{vocab::kKeyTunerId, id};
    if (IsFerolo(tuner)) pairs.insert(pairs.end(), {vocab::kKeyPresetId, preset_text});
    if (property->audio) pairs.insert(pairs.end(), {vocab::kKeyChannel, channel_text});
    pairs.insert(pairs.end(), {vocab::kKeyProperty, property->name, vocab::kKeyValue, value});
    context_.link.ChangePendingCount(1);
    const auto command = IsFerolo(tuner) ? vocab::kCmdSetFerolo : vocab::kCmdSetDorvex;
    if (!BlockOn(context_.link.SendRequest(command, pairs))) {
      ShowRefusal(tuner, *property);
      return;
    }
    const std::optional<int> mirrored = view_.MirroredPreset(tuner);
    if (mirrored && *mirrored == kCurrentSettings) SetLiveText(tuner, code, channel, value);
  }

  void ShowRefusal(const TBaseTuner& tuner, const PageProperty& property) {
    const std::optional<Reply>& refusal = context_.link.LastRefusal();
    std::string reason = refusal ? refusal->ErrorText() : std::string("keine Antwort vom Server");
    if (reason.empty()) reason = "Fehler " + std::to_string(refusal->code);
    context_.show_message("Preset nicht vollständig geladen: Tuner \"" + tuner.GetText(TElement::kName) + "\", " +
                          std::string(property.name) + " (" + reason + ")");
  }

  ClientContext& context_;
  TunerView& view_;
};

PresetPtr FindPreset(const std::string& id) {
  return std::dynamic_pointer_cast<TBasePreset>(FindElement(id, Presets));
}

}  // namespace

void LoadPresetIntoTuners(ClientContext& context, TunerView& tuners, const std::string& preset_id) {
  PresetPtr preset = FindPreset(preset_id);
  if (!preset || context.selected_tuners.empty()) return;
  std::vector<std::string> tuner_ids;
  for (const TunerPtr& tuner : context.selected_tuners) tuner_ids.push_back(tuner->Id());

  if (!tuners.CheckTunersBeforeChange(*preset, property_code::kAll)) return;
  // The check's box may have let pushes through: find everything again.
  preset = FindPreset(preset_id);
  if (!preset) {
    context.show_message("Preset " + preset_id + " gibt es nicht mehr: nichts geladen");
    return;
  }
  PresetLoader loader(context, tuners);
  for (const std::string& id : tuner_ids) {
    const TunerPtr tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
    if (!tuner || tuner->GetTunerType() != preset->GetPresetType()) continue;
    // The service list and the tab captions follow the new reception (the
    // tuner page reads them only for one selected satellite tuner).
    if (loader.Load(*tuner, *preset) && IsDorvex(*tuner)) tuners.Dorvex().ReadServiceIds(false);
  }
}

}  // namespace korvane
