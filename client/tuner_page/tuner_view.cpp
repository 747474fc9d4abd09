#include "client/tuner_page/tuner_view.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/display_helpers.h"
#include "client/core/server_link.h"
#include "client/core/tuner_value_sender.h"
#include "client/core/user_prompts.h"
#include "client/tuner_page/dorvex_view.h"
#include "client/tuner_page/ferolo_view.h"
#include "client/widgets/flow_guards.h"
#include "client/tuner_page/live_display.h"
#include "client/core/page_properties.h"
#include "client/widgets/value_text_combo.h"
#include "client/widgets/widget_helpers.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "model/tuner_properties.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

namespace pc = property_code;

constexpr int kNameReadInterval = 1000;  // ms: one tuner preset name per second

constexpr int kFeroloSettings[] = {pc::kTestTone, pc::kFrequency, pc::kInput, pc::kIfMpx, pc::kStereoTreshhold};
constexpr int kDorvexReception[] = {pc::kFrequency,    pc::kLoFrequency, pc::kLnb,
                                    pc::kPolarisation, pc::kDemodMode,   pc::kDemodRate,
                                    pc::kDemodPunctureRate};
constexpr int kAudioCodes[] = {pc::kAudioMode, pc::kAudioLevel, pc::kAudioOut, pc::kAudioPidmodePid};

const QString kBlockedWarning = QStringLiteral("Mindestens ein ausgewählter Tuner ist gesperrt!");
const QString kBusyQuestion = QStringLiteral(
    "Mindestens ein ausgewählter Tuner befindet sich gerade in einer Buchung oder der Vorbereitungsphase.\n"
    "Wollen Sie die Änderungen wirklich übernehmen?");

std::string_view GetCommand(bool ferolo) { return ferolo ? vocab::kCmdGetFerolo : vocab::kCmdGetDorvex; }

bool IsOfFamily(const TunerPtr& tuner, const std::string& family) { return tuner && tuner->GetTunerType() == family; }

bool InBooking(const TBaseTuner& tuner) {
  const int32_t state = tuner.GetState();
  return state == kTunerPrepared || state == kTunerRunning;
}

// The items that name one property of a tuner: TunerId, for an FM tuner
// its PresetId, for an audio property the Channel, and the Property. The
// texts must outlive the pairs.
RequestPairs PropertyPairs(bool ferolo, const std::string& id, const std::string& preset,
                           const PageProperty& property, const std::string& channel) {
  RequestPairs pairs{vocab::kKeyTunerId, id};
  if (ferolo) pairs.insert(pairs.end(), {vocab::kKeyPresetId, preset});
  if (property.audio) pairs.insert(pairs.end(), {vocab::kKeyChannel, channel});
  pairs.insert(pairs.end(), {vocab::kKeyProperty, property.name});
  return pairs;
}

}  // namespace

TunerView::TunerView(ClientContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  connect(&context_.state, &DeskState::liveValueTaken, this, &TunerView::LiveValueTaken);
  connect(&context_.state, &DeskState::presetRecalled, this, &TunerView::PresetRecalled);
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
  connect(ferolo_->ActivateButton(), &QPushButton::clicked, this, &TunerView::ActivateClicked);

  transmit_timer_ = new QTimer(this);
  transmit_timer_->setObjectName("tDisplayCacheTimer");
  connect(transmit_timer_, &QTimer::timeout, this, &TunerView::TransmitPending);
  name_timer_ = new QTimer(this);
  name_timer_->setObjectName("tPresetNameReadTimer");
  name_timer_->setInterval(kNameReadInterval);
  connect(name_timer_, &QTimer::timeout, this, [this] { ReadNextPresetName(); });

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
  connect(preset_chooser_, &QComboBox::activated, this, [this] { LoadPage(); });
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
  if (!tuner_page_active) {
    // Live values are shown only for the current settings.
    live_->SetEnabled(preset_panel_->isHidden() || preset_chooser_->currentIndex() <= 0);
    return;
  }
  // The edit belongs to the tuners still selected: out before the reload.
  TransmitPending();
  const auto& selected = context_.selected_tuners;
  const bool visible =
      selected.size() > 1 || (selected.size() == 1 && selected.front()->GetState() != kTunerUnreachable);
  SetContentVisible(visible);
  ShowFamilyPanel(visible ? context_.FirstSelectedTuner().get() : nullptr);
  LoadPage();  // switches the live display on when it has something to show
}

void TunerView::ShowByMenu() {
  TransmitPending();
  const TunerPtr single = context_.SingleSelectedTuner();
  const bool shows_it = content_visible_ && single && loaded_id_ == single->Id() && !load_running_;
  SetContentVisible(true);
  if (shows_it) return;
  ShowFamilyPanel(context_.FirstSelectedTuner().get());
  Load(true);
}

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
  changes_.clear();
}

bool TunerView::QuickFrequencyEntry(int digit) {
  if (!content_visible_ || !is_active_page_()) return false;
  if (!ferolo_->isHidden()) return ferolo_->QuickFrequencyEntry(digit);
  if (!dorvex_->isHidden()) return dorvex_->QuickFrequencyEntry(digit);
  return false;
}

bool TunerView::MayPoll() const {
  const TunerPtr tuner = context_.SingleSelectedTuner();
  return tuner && content_visible_ && !load_running_ && is_active_page_() &&
         (!HasTunerPresets(*tuner) || ChosenPreset() == 0);
}

TunerPtr TunerView::ShownTuner(const std::string& id) const {
  TunerPtr tuner = context_.SingleSelectedTuner();
  return tuner && tuner->Id() == id ? tuner : nullptr;
}

// ---- selection and state ----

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
  const TunerPtr tuner = context_.SingleSelectedTuner();
  if (!tuner) return;  // several tuners: the page shows no state of one
  if (tuner->GetState() == kTunerUnreachable) {
    // Out of reach: the page hides and a load under way comes to nothing.
    if (load_running_) DropLoad();
    loaded_id_.clear();
    SetContentVisible(false);
    live_->SetEnabled(false);
    return;
  }
  ApplyTunerState(*tuner);
  // Its values are on the page or on their way; a list page loads the
  // tuner when the tuner page comes to the front.
  if (loaded_id_ == tuner->Id() || load_running_ || !is_active_page_()) return;
  LoadPage();  // the page could not show it before (it was out of reach)
}

// The page loads what the recall left in the current settings, as after
// its own "Aktivieren"; a page behind a list loads when it comes to the
// front, one that shows a stored tuner preset has nothing new to show.
void TunerView::PresetRecalled(const TunerPtr& tuner) {
  if (!tuner || tuner != context_.SingleSelectedTuner()) return;
  if (loaded_id_ == tuner->Id()) loaded_id_.clear();
  if (!content_visible_ || !is_active_page_() || PresetIdFor(*tuner) != 0) return;
  LoadPage();
}

void TunerView::ApplyTunerState(const TBaseTuner& tuner) {
  const bool blocked = tuner.GetBlocked();
  if (IsFerolo(tuner)) {
    UpdateActivateButton(tuner);
    // Taken as it stands: off only when all three hold.
    ferolo_->SetSettingsEnabled(!(preset_chooser_->currentIndex() <= 0 && blocked && !HasTunerPresets(tuner)));
  } else {
    dorvex_->SetSettingsEnabled(!blocked);
    dorvex_->ShowReceptionNotice(!HasReceptionControl(tuner));
  }
}

void TunerView::UpdateActivateButton(const TBaseTuner& tuner) {
  QPushButton* activate = ferolo_->ActivateButton();
  activate->setVisible(HasTunerPresets(tuner));
  activate->setEnabled(preset_chooser_->currentIndex() >= 1 && !tuner.GetBlocked() && !recalling_);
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

QCoro::Task<> TunerView::LoadPage() { return Load(false); }

// Each await may end with another tuner selected or another load begun:
// the load then ends without touching the page.
QCoro::Task<> TunerView::Load(bool keep_content) {
  QPointer<TunerView> self(this);
  // Typing under way is finished, and an edit still pending leaves the
  // controls, before they show the load: they are the operator's edits.
  QWidget* focus = QApplication::focusWidget();
  if (focus && (ferolo_->isAncestorOf(focus) || dorvex_->isAncestorOf(focus))) focus->clearFocus();
  if (pending_code_ != pc::kNone) TransmitPending();
  const uint64_t load = ++load_generation_;
  // Whether the page was in front when the load began: the operator may
  // turn to another page while the replies are on their way.
  const bool in_front = is_active_page_();
  live_->SetEnabled(false);
  loading_ = true;
  loaded_id_.clear();
  std::string id;
  bool ferolo = false;
  bool reception = false;
  int preset = 0;
  if (const TunerPtr tuner = context_.SingleSelectedTuner()) {
    id = tuner->Id();
    ferolo = IsFerolo(*tuner);
    reception = HasReceptionControl(*tuner);
    preset = PresetIdFor(*tuner);
    context_.state.BeginLiveLoad(tuner, preset);
    live_->ShowTuner(id);
    ShowFamilyPanel(tuner.get());
    ShowKnownValues(*tuner);
    preset_panel_->setVisible(context_.settings.FShowTunerPresets && HasTunerPresets(*tuner));
    ApplyTunerState(*tuner);
  } else {
    // Several tuners: the controls keep what they showed, but they are
    // those of the selected family, and the page shows.
    SetLoadRunning(false);
    if (const TunerPtr first = context_.FirstSelectedTuner()) {
      if (FamilyViewOf(*first)->isHidden()) ShowFamilyPanel(first.get());
      SetContentVisible(true);
    }
    FinishLoad(nullptr);
    co_return;
  }
  SetLoadRunning(true);
  const BusyCursor busy;

  if (!co_await ReadLive(id, pc::kName, preset, 0, load)) co_return;
  SetContentVisible(keep_content || ShownTuner(id)->GetState() != kTunerUnreachable);
  if (!content_visible_ || !in_front) {
    ShowFamilyPanel(nullptr);
    SetLoadRunning(false);
    co_return;  // not loaded: edits stay off until the next load
  }
  if (ferolo) {
    for (int code : kFeroloSettings) {
      if (!co_await ReadLive(id, code, preset, 0, load)) co_return;
    }
  } else if (!co_await LoadDorvex(id, reception, load)) {
    co_return;
  }
  const TunerPtr loaded = ShownTuner(id);
  context_.state.SetMirroredPreset(loaded, preset);
  if (ferolo) live_->ClearRdsDisplay();
  FinishLoad(loaded.get());
}

QCoro::Task<bool> TunerView::LoadDorvex(std::string id, bool reception, uint64_t load) {
  if (reception) {
    for (int code : kDorvexReception) {
      if (!co_await ReadLive(id, code, 0, 0, load)) co_return false;
    }
  }
  for (int channel = 1; channel <= TDorvexTuner::kChannelCount; ++channel) {
    for (int code : kAudioCodes) {
      if (!co_await ReadLive(id, code, 0, channel, load)) co_return false;
    }
  }
  QPointer<TunerView> self(this);
  co_await dorvex_->ReadServiceIds(false);
  if (!self || !IsCurrentLoad(load) || !ShownTuner(id)) co_return false;
  dorvex_->UpdateAudioTabCaptions();
  dorvex_->SelectTab(0);
  co_return true;
}

// One value of the load into the tuner's Live values and its control. A
// value whose read gets no reply stays as it was; false when the load was
// dropped meanwhile.
QCoro::Task<bool> TunerView::ReadLive(std::string id, int code, int preset, int channel, uint64_t load) {
  QPointer<TunerView> self(this);
  const PageProperty* property = FindPageProperty(code);
  bool ferolo = false;
  if (const TunerPtr asked = ShownTuner(id)) {
    ferolo = IsFerolo(*asked);
  } else {
    co_return false;
  }
  const std::string preset_text = std::to_string(preset);
  const std::string channel_text = std::to_string(channel);
  const RequestPairs pairs = PropertyPairs(ferolo, id, preset_text, *property, channel_text);
  // A push of the value after this moment is newer than the reply.
  const uint64_t asked_at = context_.state.LivePushCount();
  const std::optional<ItemList> reply = co_await context_.link.SendRequest(GetCommand(ferolo), pairs);
  if (!self || !IsCurrentLoad(load)) co_return false;
  const TunerPtr tuner = ShownTuner(id);
  if (!tuner) co_return false;
  if (reply) {
    std::string value = reply->Value(vocab::kKeyValue);
    if (code == pc::kName) value = Trim(value);
    context_.state.LoadedLiveValue(id, code, channel, value, asked_at);
  }
  // Without a reply the control shows what the client knows of the tuner
  // (nothing, for a tuner that never answered), never what it showed of
  // another one.
  if (!property->audio) ShowLiveValue(*tuner, code);
  co_return true;
}

// While a load awaits its replies the family panels are off: nothing the
// operator types there could be told from what the load fills in.
void TunerView::SetLoadRunning(bool running) {
  load_running_ = running;
  UpdateEditable();
}

// So while a recall awaits its reply: the page shows the recalled
// settings next.
void TunerView::UpdateEditable() {
  const bool takes_edits = !load_running_ && !recalling_;
  ferolo_->setEnabled(takes_edits);
  dorvex_->setEnabled(takes_edits);
}

void TunerView::FinishLoad(const TBaseTuner* tuner) {
  // Live values are shown only for a tuner's current settings.
  const bool polls = tuner && content_visible_ && (!HasTunerPresets(*tuner) || ChosenPreset() == 0);
  live_->SetEnabled(polls);
  loading_ = false;
  SetLoadRunning(false);
  // An unreachable tuner shown through the view menu may lack values: it
  // is read again once it answers.
  loaded_id_ = tuner && tuner->GetState() != kTunerUnreachable ? tuner->Id() : std::string();
}

void TunerView::DropLoad() {
  ++load_generation_;
  SetLoadRunning(false);
}

// ---- transmitting ----

void TunerView::ScheduleTransmit(int code) {
  if (loading_ || context_.updating || context_.selected_tuners.empty()) return;
  if (code != pending_code_) TransmitPending();  // the other property's edit goes first
  pending_code_ = code;
  transmit_timer_->stop();
  if (code != pc::kNone) transmit_timer_->start();
}

// The edit leaves the controls now, for the tuners selected now; it goes
// out after the changes queued before it.
void TunerView::TransmitPending() {
  if (context_.closing) return;
  transmit_timer_->stop();
  const int code = pending_code_;
  pending_code_ = pc::kNone;
  if (code == pc::kNone || context_.selected_tuners.empty()) return;
  std::optional<Edit> edit = TakeEdit(code);
  if (!edit) {
    // Not reached by the controls, which take no edit without a value.
    const TunerPtr first = context_.FirstSelectedTuner();
    context_.show_message("Tuner \"" + first->GetText(TElement::kName) + "\": " +
                          ControlName(*FindPageProperty(code), dorvex_->ShownChannel()) +
                          " nicht geändert (kein Wert)");
    return;
  }
  Enqueue([this, edit = std::move(*edit)] { return SendEdit(edit); });
}

std::optional<TunerView::Edit> TunerView::TakeEdit(int code) const {
  const TunerPtr first = context_.FirstSelectedTuner();
  const TunerFamilyView* family = FamilyViewOf(*first);
  std::optional<std::string> value = family->ShownValue(code);
  if (!value || !FindPageProperty(code)) return std::nullopt;
  Edit edit;
  edit.code = code;
  edit.family = first->GetTunerType();
  edit.value = std::move(*value);
  if (code == pc::kAudioPidmodePid) edit.mode = family->ShownValue(pc::kAudioMode);
  edit.channel = dorvex_->ShownChannel();
  for (const TunerPtr& tuner : context_.selected_tuners) edit.targets.push_back({tuner->Id(), PresetIdFor(*tuner)});
  // An edit of a stored tuner preset goes without the check.
  edit.stored_preset = HasTunerPresets(*first) && preset_chooser_->currentIndex() > 0;
  return edit;
}

// Changes go out one after another: the server runs each tuner request on
// a thread of its own, so two in flight could reach the tuner swapped.
void TunerView::Enqueue(Change change) {
  changes_.push_back(std::move(change));
  if (!sending_) SendQueued();
}

QCoro::Task<> TunerView::SendQueued() {
  QPointer<TunerView> self(this);
  const FlowFlag sending(this, sending_);
  while (!changes_.empty()) {
    const Change change = std::move(changes_.front());
    changes_.pop_front();
    co_await change();
    if (!self) co_return;
  }
}

QCoro::Task<> TunerView::SendEdit(Edit edit) {
  QPointer<TunerView> self(this);
  if (context_.closing) co_return;
  const std::string first_id = edit.targets.front().id;
  if (!edit.stored_preset) {
    // The Live values as the changes before this one left them.
    std::vector<Checked> checked;
    for (const Target& target : edit.targets) {
      if (TunerPtr tuner = context_.state.Tuner(target.id)) checked.push_back({std::move(tuner), target.preset});
    }
    const bool audio = FindPageProperty(edit.code)->audio;
    const bool go = CheckTuners(checked, edit.family, {{edit.code, audio ? edit.channel : 0, edit.value}});
    if (!self) co_return;
    if (!go) {
      RestoreControl(first_id, edit.code);
      co_return;
    }
  }
  for (const Target& target : edit.targets) {
    if (!IsOfFamily(context_.state.Tuner(target.id), edit.family)) continue;  // gone meanwhile
    co_await SendChange(target.id, edit, target.preset);
    if (!self) co_return;
  }
}

QCoro::Task<> TunerView::SendChange(std::string id, Edit edit, int preset_id) {
  QPointer<TunerView> self(this);
  const PageProperty* property = FindPageProperty(edit.code);
  // Asked anew before each request: the one before may have changed it.
  auto would_change = [&](const PageValue& value) {
    const TunerPtr tuner = context_.state.Tuner(id);
    return tuner && HasProperty(*tuner, *property) && WouldChange(*tuner, preset_id, value);
  };
  if (!property->audio) {
    if (would_change({edit.code, 0, edit.value})) co_await SendValue(id, edit.code, preset_id, 0, edit.value);
    co_return;
  }
  // A new PID may need the channel's mode first, as the box shows it.
  if (edit.mode && would_change({pc::kAudioMode, edit.channel, *edit.mode})) {
    co_await SendValue(id, pc::kAudioMode, preset_id, edit.channel, *edit.mode);
    if (!self) co_return;
  }
  if (would_change({edit.code, edit.channel, edit.value})) {
    co_await SendValue(id, edit.code, preset_id, edit.channel, edit.value);
  }
}

QCoro::Task<> TunerView::SendValue(std::string id, int code, int preset_id, int channel, std::string value) {
  QPointer<TunerView> self(this);
  const PageProperty* property = FindPageProperty(code);
  bool ferolo = false;
  if (const TunerPtr asked = context_.state.Tuner(id)) {
    ferolo = IsFerolo(*asked);
  } else {
    co_return;
  }
  const std::optional<Reply> reply =
      co_await SendTunerValue(context_.link, context_.state, id, ferolo, preset_id, code, channel, value);
  if (!self) co_return;
  const TunerPtr tuner = context_.state.Tuner(id);
  if (!tuner) co_return;  // gone meanwhile
  const bool taken = reply && reply->Succeeded();
  if (!taken) {
    context_.show_message("Tuner \"" + tuner->GetText(TElement::kName) + "\": " + ControlName(*property, channel) +
                          " nicht geändert (" + TunerRefusalText(reply) + ")");
    RestoreControl(id, code);
  }
  if (taken || !property->audio) RunFollowUp(*tuner, code, preset_id);
}

void TunerView::RunFollowUp(const TBaseTuner& tuner, int code, int preset_id) {
  const PageProperty* property = FindPageProperty(code);
  switch (FollowUpOf(*property, tuner)) {
    case FollowUp::kClearRds: {
      // The RDS display shows the current settings of the first tuner.
      const TunerPtr first = context_.FirstSelectedTuner();
      if (preset_id == 0 && first && first->Id() == tuner.Id()) live_->ClearRdsDisplay();
      break;
    }
    case FollowUp::kReadServiceIds: dorvex_->ReadServiceIds(false); break;
    case FollowUp::kTabCaptions: dorvex_->UpdateAudioTabCaptions(); break;
    case FollowUp::kNone: break;
  }
}

void TunerView::RestoreControl(const std::string& tuner_id, int code) {
  // The controls show the first selected tuner; restore them only from its
  // own known Live values.
  const TunerPtr first = context_.FirstSelectedTuner();
  if (!first || first->Id() != tuner_id || !MirroredPreset(*first)) return;
  const QScopedValueRollback quiet(loading_, true);
  ShowLiveValue(*first, code);
}

bool TunerView::WouldChange(const TBaseTuner& tuner, int preset_id, const PageValue& value) const {
  const std::optional<std::string> live = context_.state.KnownLiveValue(tuner, preset_id, value.code, value.channel);
  return !live || *live != value.text;
}

bool TunerView::AnyChange(const TBaseTuner& tuner, int preset_id, const std::vector<PageValue>& values) const {
  return std::any_of(values.begin(), values.end(), [&](const PageValue& value) {
    const PageProperty* property = FindPageProperty(value.code);
    return property && HasProperty(tuner, *property) && WouldChange(tuner, preset_id, value);
  });
}

bool TunerView::CheckTunersBeforeChange(const TBasePreset& preset, int code) {
  std::vector<Checked> checked;
  // A preset loaded into tuners (code -1) goes to their current settings.
  for (const TunerPtr& tuner : context_.selected_tuners) {
    checked.push_back({tuner, code < 0 ? 0 : PresetIdFor(*tuner)});
  }
  return CheckTuners(checked, preset.GetPresetType(), PresetValues(preset, code, dorvex_->ShownChannel()));
}

bool TunerView::CheckTuners(const std::vector<Checked>& tuners, const std::string& family,
                            const std::vector<PageValue>& values) {
  if (values.empty()) return true;
  bool busy = false;
  for (const Checked& checked : tuners) {
    const TBaseTuner& tuner = *checked.tuner;
    if (tuner.GetTunerType() != family || !AnyChange(tuner, checked.preset, values)) continue;
    if (tuner.GetBlocked()) {
      context_.prompts.Warn(kBlockedWarning);
      return false;
    }
    busy = busy || InBooking(tuner);
  }
  return !busy || context_.prompts.AskYesNo(kBusyQuestion) == PromptAnswer::kYes;
}

// ---- live values ----

std::optional<int> TunerView::MirroredPreset(const TBaseTuner& tuner) const {
  return context_.state.MirroredPreset(tuner);
}

// While the page loads the tuner, its Live values are those of the
// settings being read: a push shows at once, also for a value whose read
// has come already (the load shows each value as its read comes).
void TunerView::LiveValueTaken(const TunerPtr& tuner, int code, int channel) {
  if (tuner != context_.SingleSelectedTuner()) return;
  if (!load_running_ && (loading_ || !MirroredPreset(*tuner))) return;
  const bool audio = channel > 0;
  const bool shown_channel = !audio || channel == dorvex_->ShownChannel();
  // The operator's edit still waiting to go out stays on screen.
  const bool pending_here = code == pending_code_ && shown_channel;
  if (shown_channel && !pending_here) {
    const QScopedValueRollback quiet(loading_, true);
    ShowLiveValue(*tuner, code);
  }
  // A load sets the captions when it has read the services.
  if (audio && !load_running_) dorvex_->UpdateAudioTabCaptions();
}

// From the moment a tuner is selected its page shows only what it gave:
// nothing of the tuner shown before, nothing of the controls' own making.
void TunerView::ShowKnownValues(const TBaseTuner& tuner) {
  FamilyViewOf(tuner)->ShowNoValues();
  for (const PageProperty& property : PageProperties()) {
    if (HasProperty(tuner, property) && !property.audio) ShowLiveValue(tuner, property.code);
  }
  if (IsDorvex(tuner)) {
    dorvex_->SelectTab(0);  // shows channel 1
    dorvex_->UpdateAudioTabCaptions();
  }
}

void TunerView::ShowLiveValue(const TBaseTuner& tuner, int code) {
  const PageProperty* property = FindPageProperty(code);
  const int channel = property && property->audio ? dorvex_->ShownChannel() : 0;
  FamilyViewOf(tuner)->ShowLive(tuner, code, context_.state.KnowsLiveValue(tuner, code, channel));
}

// ---- tuner presets ----

void TunerView::StopNameReading() {
  next_name_ = 0;
  name_timer_->stop();
}

QCoro::Task<> TunerView::ReadNextPresetName() {
  std::string id;
  if (const TunerPtr first = context_.FirstSelectedTuner(); first && IsFerolo(*first)) id = first->Id();
  if (context_.closing || next_name_ < 0 || id.empty()) co_return;
  QPointer<TunerView> self(this);
  const int n = next_name_;
  next_name_ = -1;
  name_timer_->stop();
  const std::string preset = std::to_string(n);
  const std::string_view property = TunerPropertyOf(TunerPropertyId::kFeroloName).name;
  const std::optional<ItemList> reply = co_await context_.link.SendRequest(
      vocab::kCmdGetFerolo,
      Pairs(vocab::kKeyTunerId, id, vocab::kKeyPresetId, preset, vocab::kKeyProperty, property));
  if (!self) co_return;
  // No reply, another tuner, or the reading begun anew: this reading ends.
  const TunerPtr still = context_.FirstSelectedTuner();
  if (!reply || next_name_ != -1 || !still || still->Id() != id) co_return;
  const std::string origin = n == 0 ? "(Aktuell)" : "(Tunerpreset " + preset + ")";
  preset_chooser_->SetEntry(n, MakeEntry(preset, Trim(reply->Value(vocab::kKeyValue)) + " " + origin));
  next_name_ = n + 1;
  if (next_name_ < still->BookingPresetNr()) name_timer_->start();
}

void TunerView::ActivateClicked() {
  if (recalling_) return;  // the recall of the first click is under way
  TransmitPending();       // an edit of the chosen preset goes in before the recall
  std::vector<std::string> ids;
  for (const TunerPtr& tuner : context_.selected_tuners) ids.push_back(tuner->Id());
  const int chosen = ChosenPreset();
  recalling_ = true;
  ferolo_->ActivateButton()->setEnabled(false);
  UpdateEditable();
  Enqueue([this, ids = std::move(ids), chosen] { return Recall(ids, chosen); });
}

QCoro::Task<> TunerView::Recall(std::vector<std::string> ids, int chosen) {
  QPointer<TunerView> self(this);
  {
    const FlowFlag recalling(this, recalling_);
    const BusyCursor busy;
    for (const std::string& id : ids) {
      std::string preset;
      std::string name;
      if (const TunerPtr tuner = context_.state.Tuner(id); tuner && !tuner->GetBlocked()) {
        preset = std::to_string(HasTunerPresets(*tuner) ? chosen : 0);
        name = tuner->GetText(TElement::kName);
      } else {
        continue;  // gone, or blocked: it takes no recall
      }
      const std::optional<Reply> reply =
          co_await context_.link.ExchangePairs(vocab::kCmdRecallFerolo, Pairs(vocab::kKeyTunerId, id, vocab::kKeyPresetId, preset));
      if (!self) co_return;
      if (reply && reply->Succeeded()) {
        // What the client knew of the tuner's current settings is old; the
        // page shows them anew below.
        context_.state.PresetRecalled(id, true);
      } else {
        context_.show_message("Tuner \"" + name + "\": Tunerpreset " + preset + " nicht aktiviert (" +
                              TunerRefusalText(reply) + ")");
      }
    }
  }
  UpdateEditable();
  {
    const QSignalBlocker block(preset_chooser_);
    preset_chooser_->setCurrentIndex(0);
  }
  // The page shows the recalled settings.
  co_await LoadPage();
}

}  // namespace korvane
