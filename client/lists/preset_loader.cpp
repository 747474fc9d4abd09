#include "client/lists/preset_loader.h"

#include <QPointer>

#include <optional>
#include <span>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/server_link.h"
#include "client/widgets/flow_guards.h"
#include "client/tuner_page/dorvex_view.h"
#include "client/core/page_properties.h"
#include "client/core/tuner_value_sender.h"
#include "client/tuner_page/tuner_view.h"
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

// A value the client does not know of the tuner's current settings always
// goes out.
bool WouldChange(const DeskState& state, const TBaseTuner& tuner, int code, const std::string& value) {
  return state.KnownLiveValue(tuner, kCurrentSettings, code, 0) != value;
}

// The preset as chosen, for the whole load: no element of the lists is
// kept across the requests.
PresetPtr CopyOf(const TBasePreset& preset) {
  const PresetPtr copy = CreatePreset(preset.GetPresetType());
  const ItemList values = preset.GetPropertyList();
  copy->SetPropertyList(&values, true);
  return copy;
}

void ShowRefusal(ClientContext& context, const TBaseTuner& tuner, const PageProperty& property, int channel,
                 const std::optional<Reply>& reply) {
  context.show_message("Preset nicht vollständig geladen: Tuner \"" + tuner.GetText(TElement::kName) + "\", " +
                       ControlName(property, channel) + " (" + TunerRefusalText(reply) + ")");
}

// Sends one value to one tuner; the tuner's known value follows a
// successful reply. False when the tuner page went away meanwhile.
QCoro::Task<bool> SendValue(ClientContext& context, QPointer<TunerView> view, std::string tuner_id, bool ferolo,
                            int code, int channel, std::string value) {
  const std::optional<Reply> reply = co_await SendTunerValue(context.link, context.state, tuner_id, ferolo,
                                                             kCurrentSettings, code, channel, value);
  if (!view) co_return false;
  const TunerPtr tuner = context.state.Tuner(tuner_id);
  if (!tuner) co_return true;  // gone meanwhile
  if (!reply || !reply->Succeeded()) ShowRefusal(context, *tuner, *FindPageProperty(code), channel, reply);
  co_return true;
}

// Sends the preset to one tuner of its family. None when the page went
// away; else whether anything went out.
QCoro::Task<std::optional<bool>> LoadIntoTuner(ClientContext& context, QPointer<TunerView> view,
                                                std::string tuner_id, PresetPtr preset) {
  const TunerPtr found = context.state.Tuner(tuner_id);
  if (!found) co_return false;
  const bool ferolo = IsFerolo(*found);
  bool sent = false;
  for (int code : ferolo ? std::span<const int>(kFeroloCodes) : std::span<const int>(kDorvexCodes)) {
    const std::string value = PresetText(*preset, code);
    const TunerPtr tuner = context.state.Tuner(tuner_id);
    if (!tuner) co_return sent;
    if (!WouldChange(context.state, *tuner, code, value)) continue;
    sent = true;
    if (!co_await SendValue(context, view, tuner_id, ferolo, code, 0, value)) co_return std::nullopt;
  }
  const auto* satellite = dynamic_cast<const TDorvexPreset*>(preset.get());
  for (int channel = 1; satellite && channel <= TDorvexPreset::kChannelCount; ++channel) {
    // A channel the preset leaves unused (mode below 0) is not touched.
    const int32_t mode = satellite->Audio(channel).GetValue(TDorvexAudio::kMode);
    if (mode < 0) continue;
    sent = true;
    std::vector<int> codes{pc::kAudioMode};
    if (mode > 0) codes.insert(codes.end(), std::begin(kAudioValueCodes), std::end(kAudioValueCodes));
    for (int code : codes) {
      if (!co_await SendValue(context, view, tuner_id, ferolo, code, channel, PresetText(*preset, code, channel))) {
        co_return std::nullopt;
      }
    }
  }
  co_return sent;
}

}  // namespace

QCoro::Task<> LoadPresetIntoTuners(ClientContext& context, TunerView& tuners, std::string preset_id) {
  QPointer<TunerView> view(&tuners);
  PresetPtr preset = context.state.Preset(preset_id);
  if (!preset || context.selected_tuners.empty()) co_return;
  std::vector<std::string> tuner_ids;
  for (const TunerPtr& tuner : context.selected_tuners) tuner_ids.push_back(tuner->Id());

  if (!tuners.CheckTunersBeforeChange(*preset, property_code::kAll)) co_return;
  // The check's box may have let pushes through: find everything again.
  preset = context.state.Preset(preset_id);
  if (!preset) {
    context.show_message("Preset " + preset_id + " gibt es nicht mehr: nichts geladen");
    co_return;
  }
  const PresetPtr chosen = CopyOf(*preset);
  preset.reset();
  BusyCursor busy;
  for (const std::string& id : tuner_ids) {
    const TunerPtr tuner = context.state.Tuner(id);
    if (!tuner || tuner->GetTunerType() != chosen->GetPresetType()) continue;
    const bool satellite = IsDorvex(*tuner);
    const std::optional<bool> sent = co_await LoadIntoTuner(context, view, id, chosen);
    if (!sent) co_return;  // the window went away
    // The service list and the tab captions follow the new reception (the
    // tuner page reads them only for one selected satellite tuner).
    if (*sent && satellite) view->Dorvex().ReadServiceIds(false);
  }
}

}  // namespace korvane
