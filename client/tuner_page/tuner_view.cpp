#include "client/tuner_page/tuner_view.h"

#include "client/core/blocking_wait.h"

#include "client/widgets/widget_helpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/display_helpers.h"
#include "client/tuner_page/dorvex_view.h"
#include "client/tuner_page/ferolo_view.h"
#include "client/tuner_page/live_display.h"
#include "client/core/server_link.h"
#include "client/tuner_page/page_properties.h"
#include "client/core/user_prompts.h"
#include "client/widgets/value_text_combo.h"
#include "model/tuner_properties.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

namespace pc = property_code;

constexpr int kNameReadInterval = 1000;  // ms: one tuner preset name per second

// Reads of a page load, counted before the first one goes out: FM name and
// five settings; satellite name and twelve audio values (and seven
// reception values counted on their own).
constexpr int kFeroloReads = 6;
constexpr int kDorvexReads = 13;
constexpr int kDorvexReceptionReads = 7;

constexpr int kFeroloSettings[] = {pc::kTestTone, pc::kFrequency, pc::kInput, pc::kIfMpx, pc::kStereoTreshhold};
constexpr int kDorvexReception[] = {pc::kFrequency,    pc::kLoFrequency, pc::kLnb,
                                    pc::kPolarisation, pc::kDemodMode,   pc::kDemodRate,
                                    pc::kDemodPunctureRate};
constexpr int kAudioCodes[] = {pc::kAudioMode, pc::kAudioLevel, pc::kAudioOut, pc::kAudioPidmodePid};

const QString kBlockedWarning = QStringLiteral("Mindestens ein ausgewählter Tuner ist gesperrt!");
const QString kBusyQuestion = QStringLiteral(
    "Mindestens ein ausgewählter Tuner befindet sich gerade in einer Buchung oder der Vorbereitungsphase.\n"
    "Wollen Sie die Änderungen wirklich übernehmen?");

// Sets a flag for a scope and gives it its old value back.
class ScopedFlag {
 public:
  ScopedFlag(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~ScopedFlag() { flag_ = old_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  bool old_;
};

TunerPtr FindTuner(const std::string& id) { return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners)); }

std::string_view GetCommand(const TBaseTuner& tuner) {
  return IsFerolo(tuner) ? vocab::kCmdGetFerolo : vocab::kCmdGetDorvex;
}

std::string_view SetCommand(const TBaseTuner& tuner) {
  return IsFerolo(tuner) ? vocab::kCmdSetFerolo : vocab::kCmdSetDorvex;
}

bool InBooking(const TBaseTuner& tuner) {
  const int32_t state = tuner.GetState();
  return state == kTunerPrepared || state == kTunerRunning;
}

}  // namespace

struct TunerView::Mirror {
  std::weak_ptr<TBaseTuner> tuner;
  int preset = 0;
};

TunerView::TunerView(ClientContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  connect(&context_.state, &DeskState::liveValueChanged, this, &TunerView::LiveValueChanged);
  setObjectName("TunerView");
  content_ = new QWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(content_);

  live_ = new LiveDisplay(context_, content_);
  BuildPresetPanel();
  ferolo_ = new FeroloView(live_->FeroloPanel(), content_);
  dorvex_ = new DorvexView(context_, live_->DorvexMeasurements(), live_->DorvexAudioLevels(), content_);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(preset_panel_);
  layout->addWidget(ferolo_);
  layout->addWidget(dorvex_);
  layout->addStretch(1);

  connect(ferolo_, &TunerFamilyView::Edited, this, &TunerView::ScheduleTransmit);
  connect(dorvex_, &TunerFamilyView::Edited, this, &TunerView::ScheduleTransmit);
  connect(ferolo_->ActivateButton(), &QPushButton::clicked, this, &TunerView::ActivatePreset);

  transmit_timer_ = new QTimer(this);
  transmit_timer_->setObjectName("tDisplayCacheTimer");
  connect(transmit_timer_, &QTimer::timeout, this, &TunerView::TransmitPending);
  name_timer_ = new QTimer(this);
  name_timer_->setObjectName("tPresetNameReadTimer");
  name_timer_->setInterval(kNameReadInterval);
  connect(name_timer_, &QTimer::timeout, this, &TunerView::ReadNextPresetName);

  LiveDisplay::Source source;
  source.may_poll = [this] { return MayPoll(); };
  source.audio_channel = [this] { return dorvex_->ShownChannel(); };
  source.audio_view_on = [this] { return dorvex_->AudioViewOn(); };
  live_->SetSource(std::move(source));
  ApplyTimings();
  live_->SetEnabled(true);

  preset_panel_->setVisible(false);
  ShowFamilyPanel(nullptr);
}

TunerView::~TunerView() = default;

void TunerView::BuildPresetPanel() {
  preset_panel_ = new QWidget(content_);
  preset_panel_->setObjectName("pnlTunerSettingsTunerPresets");
  preset_chooser_ = new ValueTextCombo(preset_panel_);
  preset_chooser_->setObjectName("cbTunerPreset");
  preset_chooser_->setToolTip(QStringLiteral("Tunerpreset zum Bearbeiten"));
  preset_chooser_->setMinimumWidth(260);
  preset_chooser_->installEventFilter(this);
  connect(preset_chooser_, &QComboBox::activated, this, &TunerView::LoadPage);
  read_names_ = new QPushButton(QStringLiteral("Namen der Tunerpresets lesen"), preset_panel_);
  read_names_->setObjectName("btTunerReadPresetNames");
  connect(read_names_, &QPushButton::clicked, this, [this] {
    next_name_ = 0;
    name_timer_->start();
  });
  auto* layout = new QHBoxLayout(preset_panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Bearbeiten"), preset_panel_));
  layout->addWidget(preset_chooser_);
  layout->addWidget(read_names_);
  layout->addStretch(1);
}

bool TunerView::eventFilter(QObject* watched, QEvent* event) {
  // Entering the preset chooser sends a pending edit before another preset
  // can be chosen.
  if (watched == preset_chooser_ && event->type() == QEvent::FocusIn) ScheduleTransmit(pc::kNone);
  return QWidget::eventFilter(watched, event);
}

// ---- the main window's side ----

void TunerView::PagePicked(bool tuner_page_active) {
  if (tuner_page_active) {
    // The edit belongs to the tuners still selected: out before the reload.
    TransmitPending();
    const auto& selected = context_.selected_tuners;
    const bool visible =
        selected.size() > 1 || (selected.size() == 1 && selected.front()->GetState() != kTunerUnreachable);
    SetContentVisible(visible);
    ShowFamilyPanel(visible ? context_.FirstSelectedTuner().get() : nullptr);
    LoadPage();
  }
  // Live values are shown only for the current settings.
  live_->SetEnabled(preset_panel_->isHidden() || preset_chooser_->currentIndex() <= 0);
}

void TunerView::ShowContent() { SetContentVisible(true); }

void TunerView::SetContentVisible(bool visible) {
  content_visible_ = visible;
  content_->setVisible(visible);
}

void TunerView::ApplyTimings() {
  live_->SetIntervalSeconds(context_.settings.FDisplay);
  SetTimerInterval(transmit_timer_, context_.settings.FTransmitDelay * 1000);
}

void TunerView::StopTimers() {
  transmit_timer_->stop();
  name_timer_->stop();
  live_->SetEnabled(false);
  pending_code_ = pc::kNone;
}

bool TunerView::QuickFrequencyEntry(int digit) {
  if (!content_visible_ || !is_active_page_()) return false;
  if (!ferolo_->isHidden()) return ferolo_->QuickFrequencyEntry(digit);
  if (!dorvex_->isHidden()) return dorvex_->QuickFrequencyEntry(digit);
  return false;
}

bool TunerView::MayPoll() const {
  const TunerPtr tuner = context_.SingleSelectedTuner();
  return tuner && content_visible_ && is_active_page_() && (!HasTunerPresets(*tuner) || ChosenPreset() == 0);
}

// ---- selection ----

void TunerView::SelectionChanged() {
  // An edit still pending here was made for the tuners selected before:
  // the tree sends it before it changes the selection.
  pending_code_ = pc::kNone;
  transmit_timer_->stop();
  const TunerPtr first = context_.FirstSelectedTuner();
  if (first && HasTunerPresets(*first)) {
    FillPresetChooser(*first);
    StopNameReading();
  }
  {
    const QSignalBlocker block(preset_chooser_);
    preset_chooser_->setCurrentIndex(0);
  }
  LoadPage();
}

void TunerView::ShownTunerStateChanged() {
  TransmitPending();
  SelectionChanged();
}

void TunerView::FillPresetChooser(const TBaseTuner& tuner) {
  std::vector<std::string> entries{"0|Aktuelle Einstellungen"};
  for (int n = 1; n < tuner.BookingPresetNr(); ++n) {
    entries.push_back(MakeEntry(std::to_string(n), "Tunerpreset " + std::to_string(n)));
  }
  preset_chooser_->SetEntries(entries);
}

int TunerView::ChosenPreset() const { return TextToInt(preset_chooser_->Value(), 0); }

int TunerView::PresetIdFor(const TBaseTuner& tuner) const {
  return IsFerolo(tuner) && HasTunerPresets(tuner) ? ChosenPreset() : 0;
}

TunerFamilyView* TunerView::FamilyViewOf(const TBaseTuner& tuner) const {
  if (IsFerolo(tuner)) return ferolo_;
  return dorvex_;
}

void TunerView::ShowFamilyPanel(const TBaseTuner* tuner) {
  ferolo_->setVisible(tuner && IsFerolo(*tuner));
  dorvex_->setVisible(tuner && IsDorvex(*tuner));
}

// ---- loading ----

void TunerView::LoadPage() {
  live_->SetEnabled(false);
  loading_ = true;
  const ScopedFlag updating(context_.updating, true);
  const TunerPtr tuner = context_.SingleSelectedTuner();
  if (!tuner) {
    // Several tuners: the controls keep what they showed, but they are
    // those of the selected family, and the page shows.
    if (const TunerPtr first = context_.FirstSelectedTuner()) {
      if (FamilyViewOf(*first)->isHidden()) ShowFamilyPanel(first.get());
      SetContentVisible(true);
    }
    FinishLoad(nullptr);
    return;
  }
  const bool has_presets = HasTunerPresets(*tuner);
  const bool blocked = tuner->GetBlocked();
  const int preset = PresetIdFor(*tuner);
  ShowFamilyPanel(tuner.get());
  preset_panel_->setVisible(context_.settings.FShowTunerPresets && has_presets);
  auto* fm = dynamic_cast<TFeroloTuner*>(tuner.get());
  auto* sat = dynamic_cast<TDorvexTuner*>(tuner.get());
  if (fm) {
    ferolo_->ActivateButton()->setVisible(has_presets);
    ferolo_->ActivateButton()->setEnabled(preset_chooser_->currentIndex() >= 1 && !blocked);
    // Taken as it stands: off only when all three hold.
    ferolo_->SetSettingsEnabled(!(preset_chooser_->currentIndex() <= 0 && blocked && !has_presets));
  } else if (sat) {
    dorvex_->SetSettingsEnabled(!blocked);
    dorvex_->ShowReceptionNotice(sat->GetSubType() == kSubTypeDorvexA);
  }

  context_.link.ChangePendingCount(fm ? kFeroloReads : kDorvexReads);
  ReadLive(*tuner, pc::kName, preset, 0);
  SetContentVisible(tuner->GetState() != kTunerUnreachable);
  if (!content_visible_ || !is_active_page_()) {
    context_.link.ChangePendingCount(-((fm ? kFeroloReads : kDorvexReads) - 1));
    ShowFamilyPanel(nullptr);
    return;  // not loaded: edits stay off until the next load
  }
  if (fm) LoadFerolo(*fm, preset);
  if (sat) LoadDorvex(*sat);
  SetMirroredPreset(tuner, preset);
  if (fm) live_->ClearRdsDisplay();
  FinishLoad(tuner.get());
}

void TunerView::LoadFerolo(TFeroloTuner& tuner, int preset) {
  for (int code : kFeroloSettings) ReadLive(tuner, code, preset, 0);
}

void TunerView::LoadDorvex(TDorvexTuner& tuner) {
  if (tuner.GetSubType() != kSubTypeDorvexA) {
    context_.link.ChangePendingCount(kDorvexReceptionReads);
    for (int code : kDorvexReception) ReadLive(tuner, code, 0, 0);
  }
  for (int channel = 1; channel <= TDorvexTuner::kChannelCount; ++channel) {
    for (int code : kAudioCodes) ReadLive(tuner, code, 0, channel);
  }
  dorvex_->ReadServiceIds(false);
  dorvex_->UpdateAudioTabCaptions();
  dorvex_->SelectTab(0);
}

bool TunerView::ReadLive(TBaseTuner& tuner, int code, int preset, int channel) {
  const PageProperty* property = FindPageProperty(code);
  const std::string id = tuner.Id();
  const std::string preset_text = std::to_string(preset);
  const std::string channel_text = std::to_string(channel);
  RequestPairs pairs{vocab::kKeyTunerId, id};
  if (IsFerolo(tuner)) pairs.insert(pairs.end(), {vocab::kKeyPresetId, preset_text});
  if (property->audio) pairs.insert(pairs.end(), {vocab::kKeyChannel, channel_text});
  pairs.insert(pairs.end(), {vocab::kKeyProperty, property->name});
  const std::optional<ItemList> reply = BlockOn(context_.link.SendRequest(GetCommand(tuner), pairs));
  if (!reply) return false;  // the value stays as it was
  std::string value = reply->Value(vocab::kKeyValue);
  if (code == pc::kName) value = Trim(value);
  SetLiveText(tuner, code, channel, value);
  if (!property->audio) FamilyViewOf(tuner)->ShowLive(tuner, code);
  return true;
}

void TunerView::FinishLoad(const TBaseTuner* tuner) {
  const bool polls = tuner && content_visible_ && !(IsFerolo(*tuner) && ChosenPreset() != 0 && !HasTunerPresets(*tuner));
  live_->SetEnabled(polls);
  loading_ = false;
}

// ---- transmitting ----

void TunerView::ScheduleTransmit(int code) {
  if (loading_ || context_.updating || context_.selected_tuners.empty()) return;
  if (code != pending_code_) TransmitPending();  // the other property's edit goes first
  pending_code_ = code;
  transmit_timer_->stop();
  if (code != pc::kNone) transmit_timer_->start();
}

void TunerView::TransmitPending() {
  if (context_.closing) return;
  transmit_timer_->stop();
  if (transmitting_) return;  // re-entered from inside a box: the running transmit sends
  const int code = pending_code_;
  const TunerPtr first = context_.FirstSelectedTuner();
  if (!first || code == pc::kNone) {
    pending_code_ = pc::kNone;
    return;
  }
  const ScopedFlag transmitting(transmitting_, true);
  const PresetPtr work = CreatePreset(first->GetTunerType());
  FamilyViewOf(*first)->FillWorkPreset(*work);
  const int channel = dorvex_->ShownChannel();
  // The box below may run pushes and timers: keep ids and find the tuners
  // again afterwards.
  const std::string first_id = first->Id();
  std::vector<std::string> ids;
  for (const TunerPtr& tuner : context_.selected_tuners) ids.push_back(tuner->Id());
  std::vector<int> preset_ids;
  for (const TunerPtr& tuner : context_.selected_tuners) preset_ids.push_back(PresetIdFor(*tuner));

  const bool stored_preset = HasTunerPresets(*first) && preset_chooser_->currentIndex() > 0;
  if (!stored_preset && !CheckTunersBeforeChange(*work, code)) {
    pending_code_ = pc::kNone;
    RestoreControl(first_id, code);
    return;
  }
  pending_code_ = pc::kNone;
  for (size_t i = 0; i < ids.size(); ++i) {
    const TunerPtr tuner = FindTuner(ids[i]);
    if (!tuner || tuner->GetTunerType() != work->GetPresetType()) continue;
    SendChange(tuner, *work, code, preset_ids[i], channel);
  }
}

void TunerView::SendChange(const TunerPtr& tuner, const TBasePreset& work, int code, int preset_id, int channel) {
  const PageProperty* property = FindPageProperty(code);
  if (!property || !HasProperty(*tuner, *property)) return;
  if (!property->audio) {
    const std::string value = PresetText(work, code);
    if (!WouldChange(*tuner, preset_id, code, 0, value)) return;
    if (!SendProperty(tuner, code, preset_id, 0, value)) RestoreControl(tuner->Id(), code);
    RunFollowUp(*tuner, code);
    return;
  }
  // An audio edit: a switched-on channel or a new PID may need its mode
  // first; a grayed box (mode unknown) never goes out.
  if (code == pc::kAudioMode || code == pc::kAudioPidmodePid) {
    const std::string mode = PresetText(work, pc::kAudioMode, 1);
    if (TextToInt(mode, -1) >= 0 && WouldChange(*tuner, preset_id, pc::kAudioMode, channel, mode)) {
      if (SendProperty(tuner, pc::kAudioMode, preset_id, channel, mode)) {
        RunFollowUp(*tuner, pc::kAudioMode);
      } else {
        RestoreControl(tuner->Id(), pc::kAudioMode);
      }
    }
  }
  if (code == pc::kAudioMode) return;
  const std::string value = PresetText(work, code, 1);
  if (!WouldChange(*tuner, preset_id, code, channel, value)) return;
  if (SendProperty(tuner, code, preset_id, channel, value)) {
    RunFollowUp(*tuner, code);
  } else {
    RestoreControl(tuner->Id(), code);
  }
}

bool TunerView::SendProperty(const TunerPtr& tuner, int code, int preset_id, int channel, const std::string& value) {
  const PageProperty* property = FindPageProperty(code);
  const std::string id = tuner->Id();
  const std::string preset_text = std::to_string(preset_id);
  const std::string channel_text = std::to_string(channel);
  RequestPairs pairs{vocab::kKeyTunerId, id};
  if (IsFerolo(*tuner)) pairs.insert(pairs.end(), {vocab::kKeyPresetId, preset_text});
  if (property->audio) pairs.insert(pairs.end(), {vocab::kKeyChannel, channel_text});
  // An empty name leaves the Value item out.
  pairs.insert(pairs.end(), {vocab::kKeyProperty, property->name, vocab::kKeyValue, value});
  context_.link.ChangePendingCount(1);
  if (!BlockOn(context_.link.SendRequest(SetCommand(*tuner), pairs))) {
    ShowRefusal(*tuner, std::string(property->name) + " nicht geändert");
    return false;
  }
  // The Live values take what the tuner now holds, when they mirror that
  // preset.
  const std::optional<int> mirrored = MirroredPreset(*tuner);
  if (mirrored && *mirrored == preset_id) SetLiveText(*tuner, code, channel, value);
  return true;
}

void TunerView::RunFollowUp(const TBaseTuner& tuner, int code) {
  const PageProperty* property = FindPageProperty(code);
  switch (FollowUpOf(*property, tuner)) {
    case FollowUp::kClearRds:
      if (preset_chooser_->currentIndex() <= 0 || !HasTunerPresets(tuner)) live_->ClearRdsDisplay();
      break;
    case FollowUp::kReadServiceIds: dorvex_->ReadServiceIds(false); break;
    case FollowUp::kTabCaptions: dorvex_->UpdateAudioTabCaptions(); break;
    case FollowUp::kNone: break;
  }
}

void TunerView::ShowRefusal(const TBaseTuner& tuner, std::string_view what) {
  const std::optional<Reply>& refusal = context_.link.LastRefusal();
  std::string reason = refusal ? refusal->ErrorText() : std::string("keine Antwort vom Server");
  if (reason.empty()) reason = "Fehler " + std::to_string(refusal->code);
  context_.show_message("Tuner \"" + tuner.GetText(TElement::kName) + "\": " + std::string(what) + " (" +
                        reason + ")");
}

void TunerView::RestoreControl(const std::string& tuner_id, int code) {
  // The controls show the first selected tuner; restore them only from its
  // own known Live values.
  const TunerPtr first = context_.FirstSelectedTuner();
  if (!first || first->Id() != tuner_id || !MirroredPreset(*first)) return;
  const ScopedFlag updating(context_.updating, true);
  FamilyViewOf(*first)->ShowLive(*first, code);
}

bool TunerView::WouldChange(const TBaseTuner& tuner, int preset_id, int code, int channel,
                            const std::string& value) const {
  const std::optional<int> mirrored = MirroredPreset(tuner);
  if (!mirrored || *mirrored != preset_id) return true;
  return LiveText(tuner, code, channel) != value;
}

bool TunerView::AnyChange(const TBaseTuner& tuner, const TBasePreset& preset, int code) const {
  // A preset loaded into tuners (code -1) goes to their current settings.
  const int preset_id = code < 0 ? 0 : PresetIdFor(tuner);
  for (const PageProperty& property : PageProperties()) {
    if ((code > 0 && property.code != code) || !HasProperty(tuner, property)) continue;
    if (!property.audio) {
      if (WouldChange(tuner, preset_id, property.code, 0, PresetText(preset, property.code))) return true;
      continue;
    }
    if (code > 0) {
      const int shown = dorvex_->ShownChannel();
      if (WouldChange(tuner, preset_id, property.code, shown, PresetText(preset, property.code, 1))) return true;
      continue;
    }
    for (int n = 1; n <= TDorvexTuner::kChannelCount; ++n) {
      if (WouldChange(tuner, preset_id, property.code, n, PresetText(preset, property.code, n))) return true;
    }
  }
  return false;
}

bool TunerView::CheckTunersBeforeChange(const TBasePreset& preset, int code) {
  if (code == pc::kNone) return true;
  bool busy = false;
  const std::vector<TunerPtr> selected = context_.selected_tuners;
  for (const TunerPtr& tuner : selected) {
    if (tuner->GetTunerType() != preset.GetPresetType() || !AnyChange(*tuner, preset, code)) continue;
    if (tuner->GetBlocked()) {
      context_.prompts.Warn(kBlockedWarning);
      return false;
    }
    busy = busy || InBooking(*tuner);
  }
  return !busy || context_.prompts.AskYesNo(kBusyQuestion) == PromptAnswer::kYes;
}

// ---- live values ----

std::optional<int> TunerView::MirroredPreset(const TBaseTuner& tuner) const {
  for (const Mirror& mirror : mirrors_) {
    if (mirror.tuner.lock().get() == &tuner) return mirror.preset;
  }
  return std::nullopt;
}

void TunerView::SetMirroredPreset(const TunerPtr& tuner, int preset) {
  std::erase_if(mirrors_, [&](const Mirror& mirror) {
    const TunerPtr held = mirror.tuner.lock();
    return !held || held == tuner;
  });
  mirrors_.push_back({tuner, preset});
}

void TunerView::LiveValueChanged(const TunerPtr& tuner, const ItemList& push) {
  const std::optional<AppliedLiveValue> applied = ApplyLivePush(*tuner, push, MirroredPreset(*tuner).value_or(0));
  if (!applied) return;
  if (tuner != context_.SingleSelectedTuner() || loading_ || !MirroredPreset(*tuner)) return;
  const bool audio = applied->channel > 0;
  const bool shown_channel = !audio || applied->channel == dorvex_->ShownChannel();
  // The operator's edit still waiting to go out stays on screen.
  const bool pending_here = applied->code == pending_code_ && shown_channel;
  if (shown_channel && !pending_here) {
    const ScopedFlag updating(context_.updating, true);
    FamilyViewOf(*tuner)->ShowLive(*tuner, applied->code);
  }
  if (audio) dorvex_->UpdateAudioTabCaptions();
}

// ---- tuner presets ----

void TunerView::StopNameReading() {
  next_name_ = 0;
  name_timer_->stop();
}

void TunerView::ReadNextPresetName() {
  const TunerPtr first = context_.FirstSelectedTuner();
  if (context_.closing || next_name_ < 0 || !first || !IsFerolo(*first)) return;
  const int n = next_name_;
  next_name_ = -1;
  name_timer_->stop();
  const std::string id = first->Id();
  const std::string preset = std::to_string(n);
  const std::optional<ItemList> reply = BlockOn(context_.link.SendRequest(
      vocab::kCmdGetFerolo,
      {vocab::kKeyTunerId, id, vocab::kKeyPresetId, preset, vocab::kKeyProperty, TunerPropertyOf(TunerPropertyId::kFeroloName).name}));
  if (!reply || next_name_ != -1) return;  // the reading ends here
  const std::string origin = n == 0 ? "(Aktuell)" : "(Tunerpreset " + preset + ")";
  preset_chooser_->SetEntry(n, MakeEntry(preset, Trim(reply->Value(vocab::kKeyValue)) + " " + origin));
  next_name_ = n + 1;
  if (next_name_ < first->BookingPresetNr()) name_timer_->start();
}

void TunerView::ActivatePreset() {
  TransmitPending();  // an edit of the chosen preset goes in before the recall
  const int chosen = ChosenPreset();
  std::vector<std::string> ids;
  for (const TunerPtr& tuner : context_.selected_tuners) ids.push_back(tuner->Id());
  for (const std::string& id : ids) {
    const TunerPtr tuner = FindTuner(id);
    if (!tuner || tuner->GetBlocked()) continue;
    const std::string preset = std::to_string(HasTunerPresets(*tuner) ? chosen : 0);
    context_.link.ChangePendingCount(1);
    if (!BlockOn(context_.link.SendRequest(vocab::kCmdRecallFerolo,
                                   {vocab::kKeyTunerId, id, vocab::kKeyPresetId, preset}))) {
      ShowRefusal(*tuner, "Tunerpreset " + preset + " nicht aktiviert");
    }
  }
  {
    const QSignalBlocker block(preset_chooser_);
    preset_chooser_->setCurrentIndex(0);
  }
  LoadPage();
}

}  // namespace korvane
