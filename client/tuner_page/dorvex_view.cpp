/*
 * Builds and runs the Dorvex tuner page: a settings panel (name, frequency, LNB, polarisation or
 * LO frequency, demodulation), a notice panel that can replace it, and an audio panel with one tab
 * per channel, a service list and an optional level view. The selected tuner's live values reach
 * the controls through ShowLive and ShowValue, one property code at a time, and the audio controls
 * show the channel held in shown_channel_. Each operator change emits Edited with its code;
 * ShownValue and FillWorkPreset read the controls back as strings or preset values. The service
 * list is read from the server, and the counter service_read_ lets a newer read or ForgetServices
 * void a reply still in flight.
 */
#include "client/tuner_page/dorvex_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "client/widgets/audio_on_box.h"
#include "client/core/client_context.h"
#include "client/widgets/control_factory.h"
#include "client/core/desk_state.h"
#include "client/core/display_helpers.h"
#include "client/widgets/frequency_input.h"
#include "client/widgets/flow_guards.h"
#include "client/core/page_properties.h"
#include "client/widgets/panel_title.h"
#include "client/core/server_link.h"
#include "client/core/setting_entries.h"
#include "client/widgets/station_name_edit.h"
#include "client/widgets/tab_order.h"
#include "client/widgets/value_spin_box.h"
#include "client/widgets/value_text_combo.h"
#include "model/tuner_properties.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

namespace pc = property_code;

// The frequency inputs get the range 0..kMhzMax together with these two values.
constexpr int kMhzMax = 32767;
constexpr int kFrequencyStart = 950;
constexpr int kLoFrequencyStart = 10700;
// Range of the demod rate spin box, which is shown with the unit kBaud.
constexpr int kRateMin = 1250;
constexpr int kRateMax = 50000;
// Range of the audio level spin box, which is shown with the unit dBm.
constexpr int kLevelMin = -20;
constexpr int kLevelMax = 12;
// Range of the audio PID spin box.
constexpr int kPidMin = 32;
constexpr int kPidMax = 8190;
// The lnb_ value for which ShowLnbChoice shows the polarisation row instead of the LO frequency
// row.
constexpr const char* kLnbUniversal = "1";
// Entry "0" always comes first in the service combo and in service_names_, so index 0 is the entry
// that OnServiceChosen ignores.
const std::string kUnknownService = "(unbekannt)";
// The values of one audio channel. ShowChannel reloads these codes on a tab change, and
// UpdateAudioTabCaptions checks them to decide whether a caption may show values.
constexpr int kAudioCodes[] = {pc::kAudioMode, pc::kAudioLevel, pc::kAudioOut, pc::kAudioPidmodePid};

// The caption of a channel before the tuner told its values.
std::string UnknownAudioTabCaption(int n) { return std::to_string(n) + ": "; }

}  // namespace

// The service list: before it drops down the view may read the tuner's
// services; it then drops down when they are in.
class DorvexView::ServiceCombo : public ValueTextCombo {
 public:
  using ValueTextCombo::ValueTextCombo;
  // False when the list drops down later (DropDown).
  std::function<bool()> may_drop_down = [] { return true; };

  // When may_drop_down returns false, nothing drops down. DropDown later opens the list directly,
  // so it does not run that check a second time.
  void showPopup() override {
    if (may_drop_down()) ValueTextCombo::showPopup();
  }
  void DropDown() { ValueTextCombo::showPopup(); }
};

DorvexView::DorvexView(ClientContext& context, QWidget* measurements, QWidget* audio_levels, QWidget* parent)
    : TunerFamilyView(parent), context_(context) {
  setObjectName("pnlTunerDorvexMeasurement");
  // Before any read, the name list holds only the unknown entry, so captions and the combo have
  // something to show.
  service_names_["0"] = kUnknownService;

  auto* header = new PanelTitle(QStringLiteral("  Tuner-Einstellungen"), this);
  header->setObjectName("pnlTunerDorvexSettingsHeader");
  save_as_ = new QPushButton(QStringLiteral("Als Preset &speichern..."), header);
  save_as_->setObjectName("btTunerDorvexSaveAs");
  save_as_->setToolTip(SaveAsPresetHint());
  header->AddWidget(save_as_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addWidget(BuildReception());
  layout->addWidget(BuildNotice());
  layout->addWidget(new PanelTitle(QStringLiteral("  aktuelle Audioeinstellungen"), this));
  layout->addWidget(BuildAudio(audio_levels));
  // Either panel may be null; a null panel is simply left out of the layout.
  if (measurements) layout->addWidget(measurements);
  layout->addStretch(1);
  // The measurement panels were made first; Tab still goes top to bottom.
  OrderTabsByLayout(this);
  // The page starts with the settings visible and every control showing no value, before any tuner
  // is shown.
  ShowReceptionNotice(false);
  ShowNoValues();
}

// Each control emits Edited with its property code only when the operator changes it. The combos
// use activated, which Qt emits only for a user's choice, so values shown by the program do not
// count as edits.
QWidget* DorvexView::BuildReception() {
  settings_ = new QWidget(this);
  settings_->setObjectName("pnlTunerDorvexSettingsChange");

  name_ = new StationNameEdit(settings_);
  name_->setObjectName("edTunerDorvexName");
  connect(name_, &StationNameEdit::NameEdited, this, [this] { emit Edited(pc::kName); });

  frequency_ = new FrequencyInput({"udTunerDorvexFrequency", "pnlTunerDorvexFrequency", "edTunerDorvexFrequency"},
                                  FrequencyFormat::kMhz, 0, kMhzMax, kFrequencyStart, settings_);
  connect(frequency_, &FrequencyInput::Changing, this, [this] { emit Edited(pc::kFrequency); });
  lo_frequency_ = new FrequencyInput({"udTunerDorvexLoFreq", "pnlTunerDorvexLoFreq", "edTunerDorvexLoFreq"},
                                     FrequencyFormat::kMhz, 0, kMhzMax, kLoFrequencyStart, settings_);
  connect(lo_frequency_, &FrequencyInput::Changing, this, [this] { emit Edited(pc::kLoFrequency); });
  lo_label_ = new QLabel(QStringLiteral("LO Frequenz"), settings_);
  lo_label_->setObjectName("lblTunerDorvexLoFreq");

  lnb_ = MakeCombo("cbTunerDorvexLNB", LnbEntries(), settings_);
  // Changing the LNB switches between the polarisation row and the LO row before the edit is
  // announced.
  connect(lnb_, &QComboBox::activated, this, [this] {
    ShowLnbChoice();
    emit Edited(pc::kLnb);
  });
  polarisation_ = MakeCombo("cbTunerDorvexPolarisation", PolarisationEntries(), settings_);
  connect(polarisation_, &QComboBox::activated, this, [this] { emit Edited(pc::kPolarisation); });
  polarisation_label_ = new QLabel(QStringLiteral("Polarisation"), settings_);
  polarisation_label_->setObjectName("lblTunerDorvexPolarisation");
  demod_mode_ = MakeCombo("cbTunerDorvexDemodMode", DemodModeEntries(), settings_);
  connect(demod_mode_, &QComboBox::activated, this, [this] { emit Edited(pc::kDemodMode); });
  demod_rate_ = MakeSpin("seTunerDorvexDemodRate", kRateMin, kRateMax, settings_);
  connect(demod_rate_, &ValueSpinBox::ValueEdited, this, [this] { emit Edited(pc::kDemodRate); });
  puncture_rate_ = MakeCombo("cbTunerDorvexDemodPunctureRate",
                             PunctureRateEntries(), settings_);
  connect(puncture_rate_, &QComboBox::activated, this, [this] { emit Edited(pc::kDemodPunctureRate); });

  auto* grid = new QGridLayout(settings_);
  grid->addWidget(new QLabel(QStringLiteral("interner\nName"), settings_), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Frequenz"), settings_), 0, 2);
  grid->addWidget(frequency_, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("LNB Supply"), settings_), 0, 4);
  grid->addWidget(lnb_, 0, 5);
  // The LO pair and the polarisation pair share row 1, columns 4 and 5. ShowLnbChoice keeps
  // exactly one of the two pairs visible.
  grid->addWidget(lo_label_, 1, 4);
  grid->addWidget(lo_frequency_, 1, 5);
  grid->addWidget(polarisation_label_, 1, 4);
  grid->addWidget(polarisation_, 1, 5);
  grid->addWidget(new QLabel(QStringLiteral("Demod"), settings_), 1, 0);
  grid->addWidget(demod_mode_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Rate"), settings_), 1, 2);
  grid->addWidget(WithUnit(demod_rate_, QStringLiteral("kBaud"), settings_), 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Puncture Rate"), settings_), 2, 0);
  grid->addWidget(puncture_rate_, 2, 1);
  grid->setColumnStretch(6, 1);
  return settings_;
}

// ShowReceptionNotice(true) shows this panel in place of the settings panel.
QWidget* DorvexView::BuildNotice() {
  notice_ = new QWidget(this);
  notice_->setObjectName("pnlTunerDorvexSettingsDorvexADummy");
  auto* title = new QLabel(QStringLiteral("Dorvex(A)"), notice_);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* text = new QLabel(
      QStringLiteral("Frequenz- und LNB-Einstellungen können bei diesem Gerät nicht vorgenommen werden"), notice_);
  text->setWordWrap(true);
  auto* layout = new QVBoxLayout(notice_);
  layout->addWidget(title);
  layout->addWidget(text);
  return notice_;
}

QWidget* DorvexView::BuildAudio(QWidget* audio_levels) {
  auto* audio = new QWidget(this);
  tabs_ = new QTabBar(audio);
  tabs_->setObjectName("tcTunerDorvexAudio");
  // All tabs share the same audio controls. The current tab only decides which channel
  // shown_channel_ points to.
  for (int n = 1; n <= TDorvexTuner::kChannelCount; ++n) {
    tabs_->addTab(QString::fromStdString(UnknownAudioTabCaption(n)));
  }
  tabs_->setExpanding(false);
  connect(tabs_, &QTabBar::currentChanged, this, &DorvexView::OnTabChanged);

  audio_on_ = new AudioOnBox(QStringLiteral("An"), audio);
  audio_on_->setObjectName("cbTunerDorvexAudioOn");
  // clicked comes only from the operator. The level, out and PID controls are switched on or off
  // first, then the mode edit is announced.
  connect(audio_on_, &QCheckBox::clicked, this, [this] {
    EnableAudioValues();
    OnAudioEdit(pc::kAudioMode);
  });
  level_ = MakeSpin("seTunerDorvexAudioLevel", kLevelMin, kLevelMax, audio);
  connect(level_, &ValueSpinBox::ValueEdited, this, [this] { OnAudioEdit(pc::kAudioLevel); });
  out_ = MakeCombo("cbTunerDorvexAudioOut", AudioOutEntries(), audio);
  connect(out_, &QComboBox::activated, this, [this] { OnAudioEdit(pc::kAudioOut); });
  pid_ = MakeSpin("seTunerDorvexAudioPid", kPidMin, kPidMax, audio);
  // A typed PID selects the matching service before the edit is announced.
  connect(pid_, &ValueSpinBox::ValueEdited, this, [this] {
    SelectServiceOfPid();
    OnAudioEdit(pc::kAudioPidmodePid);
  });
  services_ = new ServiceCombo(audio);
  services_->setObjectName("cbTunerDorvexAudioPSI");
  services_->SetEntries({MakeEntry("0", kUnknownService)});
  // When the list has not been read since the last ForgetServices, the first drop-down starts a
  // read for the operator and holds the popup back. ReadServicesForOperator drops it down when the
  // read ends.
  services_->may_drop_down = [this] {
    if (service_list_read_) return true;
    ReadServicesForOperator(true);
    return false;
  };
  connect(services_, &QComboBox::activated, this, &DorvexView::OnServiceChosen);
  services_refresh_ = new QPushButton(QStringLiteral("PSI einlesen"), audio);
  services_refresh_->setObjectName("btTunerDorvexAudioPSIRefresh");
  // The refresh reads again with force and leaves the list closed.
  connect(services_refresh_, &QPushButton::clicked, this, [this] {
    service_list_read_ = false;
    ReadServicesForOperator(false);
  });

  view_off_ = new QRadioButton(QStringLiteral("Aus"), audio);
  view_off_->setObjectName("rbTunerDorvexAudioViewOff");
  view_off_->setChecked(true);
  view_on_ = new QRadioButton(QStringLiteral("An"), audio);
  view_on_->setObjectName("rbTunerDorvexAudioViewOn");
  auto* views = new QButtonGroup(audio);
  views->addButton(view_off_);
  views->addButton(view_on_);
  audio_levels_ = audio_levels;
  // The level panel stays hidden until "An" is picked, which matches view_off_ being checked at
  // the start.
  if (audio_levels_) audio_levels_->setVisible(false);
  connect(views, &QButtonGroup::buttonClicked, this, [this] {
    if (audio_levels_) audio_levels_->setVisible(view_on_->isChecked());
  });

  auto* grid = new QGridLayout;
  grid->addWidget(audio_on_, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Level"), audio), 0, 1);
  grid->addWidget(WithUnit(level_, QStringLiteral("dBm"), audio), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Mode"), audio), 0, 3);
  grid->addWidget(out_, 0, 4);
  grid->addWidget(new QLabel(QStringLiteral("PID"), audio), 1, 1);
  grid->addWidget(pid_, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("PSI"), audio), 1, 3);
  grid->addWidget(services_, 1, 4);
  grid->addWidget(services_refresh_, 1, 5);
  grid->addWidget(new QLabel(QStringLiteral("Pegel-Anzeige:"), audio), 2, 1);
  auto* view_buttons = new QHBoxLayout;
  view_buttons->addWidget(view_off_);
  view_buttons->addWidget(view_on_);
  view_buttons->addStretch(1);
  grid->addLayout(view_buttons, 2, 2, 1, 3);
  grid->setColumnStretch(6, 1);
  services_->setMinimumWidth(180);

  auto* layout = new QVBoxLayout(audio);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs_);
  layout->addLayout(grid);
  if (audio_levels_) layout->addWidget(audio_levels_);
  return audio;
}

// ---- showing ----

TDorvexTuner* DorvexView::SelectedSatellite() const {
  // Null when the context's single selected tuner is null or is not a TDorvexTuner.
  return dynamic_cast<TDorvexTuner*>(context_.SingleSelectedTuner().get());
}

void DorvexView::SetSettingsEnabled(bool enabled) { settings_->setEnabled(enabled); }

void DorvexView::ShowReceptionNotice(bool notice) {
  settings_->setVisible(!notice);
  notice_->setVisible(notice);
}

void DorvexView::ShowLnbChoice() {
  // For example, a value equal to kLnbUniversal shows Polarisation and hides the LO frequency; any
  // other value does the reverse.
  const bool universal = lnb_->Value() == kLnbUniversal;
  polarisation_label_->setVisible(universal);
  polarisation_->setVisible(universal);
  lo_label_->setVisible(!universal);
  lo_frequency_->setVisible(!universal);
}

void DorvexView::EnableAudioValues() {
  // Only a fully checked box counts as on, so a grayed (unknown) mode disables the values. The
  // service list also stays off while an operator read runs.
  const bool on = audio_on_->checkState() == Qt::Checked;
  for (QWidget* control : std::initializer_list<QWidget*>{level_, out_, pid_}) control->setEnabled(on);
  services_->setEnabled(on && !reading_for_operator_);
}

void DorvexView::SelectServiceOfPid() {
  // Worked case: with PID 101 and an entry "101" in the list, that entry is selected. With an
  // empty PID box, or a PID that has no entry, index 0 "(unbekannt)" is selected.
  const QSignalBlocker block(services_);
  // An empty PID box holds no PID of a service.
  const std::optional<int> pid = pid_->KnownValue();
  if (pid) services_->SelectValue(std::to_string(*pid));
  if (!pid || services_->currentIndex() < 0) services_->setCurrentIndex(0);
}

void DorvexView::ShowLive(const TBaseTuner& tuner, int code, bool known) {
  const auto* sat = dynamic_cast<const TDorvexTuner*>(&tuner);
  // Tuners of another family are ignored. A value that is not known is shown as unknown.
  if (sat) ShowValue(code, known ? sat : nullptr);
}

void DorvexView::ShowNoValues() {
  // Every page property marked for Dorvex is cleared, the service list is dropped, and the tab
  // captions return to bare numbers.
  for (const PageProperty& property : PageProperties()) {
    if (property.dorvex) ShowValue(property.code, nullptr);
  }
  ForgetServices();
  for (int n = 1; n <= TDorvexTuner::kChannelCount; ++n) {
    tabs_->setTabText(n - 1, QString::fromStdString(UnknownAudioTabCaption(n)));
  }
}

void DorvexView::ShowValue(int code, const TDorvexTuner* sat) {
  // Blocking name_ and pid_ keeps the values shown here from coming back as NameEdited or
  // ValueEdited, and so as Edited. A null sat shows each control as unknown.
  const QSignalBlocker blocks[] = {QSignalBlocker(name_), QSignalBlocker(pid_)};
  auto number = [sat](int32_t TDorvexTuner::*field) { return sat ? std::optional(sat->*field) : std::nullopt; };
  // Audio values always come from shown_channel_, the channel of the current tab.
  auto audio = [this, sat](int index) {
    return sat ? std::optional(sat->Audio(shown_channel_).GetValue(index)) : std::nullopt;
  };
  auto show_frequency = [sat](FrequencyInput* input, int32_t TDorvexTuner::*field) {
    if (sat) {
      input->SetPosition(sat->*field);
    } else {
      input->ShowUnknown();
    }
  };
  switch (code) {
    case pc::kName: name_->setText(sat ? QString::fromStdString(sat->LiveName) : QString()); break;
    case pc::kFrequency: show_frequency(frequency_, &TDorvexTuner::LiveFrequency); break;
    case pc::kLoFrequency: show_frequency(lo_frequency_, &TDorvexTuner::LiveLoFrequency); break;
    case pc::kLnb:
      ShowChoice(lnb_, number(&TDorvexTuner::LiveLnb));
      ShowLnbChoice();
      break;
    case pc::kPolarisation: ShowChoice(polarisation_, number(&TDorvexTuner::LivePolarisation)); break;
    case pc::kDemodMode: ShowChoice(demod_mode_, number(&TDorvexTuner::LiveDemodMode)); break;
    case pc::kDemodRate: demod_rate_->ShowValue(number(&TDorvexTuner::LiveDemodRate)); break;
    case pc::kDemodPunctureRate: ShowChoice(puncture_rate_, number(&TDorvexTuner::LiveDemodPunctureRate)); break;
    case pc::kAudioMode:
      // Not known: grayed, neither on nor off.
      audio_on_->ShowMode(audio(TDorvexAudio::kMode).value_or(-1));
      // The mode decides whether level, out and PID are usable.
      EnableAudioValues();
      break;
    case pc::kAudioLevel: level_->ShowValue(audio(TDorvexAudio::kLevel)); break;
    case pc::kAudioOut: ShowChoice(out_, audio(TDorvexAudio::kOut)); break;
    case pc::kAudioPidmodePid:
      pid_->ShowValue(audio(TDorvexAudio::kPidmodePid));
      // The service list follows the shown PID.
      SelectServiceOfPid();
      break;
    default: break;
  }
}

void DorvexView::SelectTab(int index) {
  {
    // Blocked so that OnTabChanged does not run and no Edited(kNone) goes out for a tab switch
    // made by the program.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
  }
  // Read back from the tab bar so that shown_channel_ matches the tab really current, even if
  // setCurrentIndex ignored an index out of range.
  shown_channel_ = tabs_->currentIndex() + 1;
  ShowChannel();
}

void DorvexView::ShowChannel() {
  TDorvexTuner* tuner = SelectedSatellite();
  if (!tuner) return;
  // Only the four audio codes are reloaded, each one unknown where the state does not know it for
  // this channel.
  for (int code : kAudioCodes) ShowLive(*tuner, code, context_.state.KnowsLiveValue(*tuner, code, shown_channel_));
}

// A caption tells only what the tuner gave: a channel whose mode is not
// known, or that is on with another value not known, shows its number
// alone.
void DorvexView::UpdateAudioTabCaptions() {
  TDorvexTuner* tuner = SelectedSatellite();
  if (!tuner) return;
  for (int n = 1; n <= TDorvexTuner::kChannelCount; ++n) {
    // Worked case: a channel with mode 0 needs only its mode known to show a full caption. A
    // channel with mode 2 needs all four codes known; if any is missing, it shows "2: " alone.
    const bool on = tuner->Audio(n).GetValue(TDorvexAudio::kMode) > 0;
    bool known = true;
    for (int code : kAudioCodes) {
      if (on || code == pc::kAudioMode) known = known && context_.state.KnowsLiveValue(*tuner, code, n);
    }
    const QString caption = QString::fromStdString(
        known ? AudioTabCaption(n, tuner->Audio(n), &service_names_) : UnknownAudioTabCaption(n));
    // The text is set only when it differs, which avoids needless redraws of the tab bar.
    if (tabs_->tabText(n - 1) != caption) tabs_->setTabText(n - 1, caption);
  }
}

bool DorvexView::AudioViewOn() const { return view_on_->isChecked(); }

// ---- the service list ----

void DorvexView::ForgetServices() {
  // The increment voids any ReadServiceIds still awaiting the server, because its captured count
  // no longer matches.
  ++service_read_;
  service_names_ = {{"0", kUnknownService}};
  service_list_read_ = false;
  services_->SetEntries({MakeEntry("0", kUnknownService)});
  SelectServiceOfPid();
}

// The list is emptied at once; the services fill it when the reply comes.
QCoro::Task<> DorvexView::ReadServiceIds(bool force) {
  // self guards against the view being destroyed during the await. read is taken after
  // ForgetServices' increment, so any later ForgetServices or read makes this reply return without
  // touching the list. With no Dorvex tuner selected, the list keeps only the unknown entry.
  QPointer<DorvexView> self(this);
  ForgetServices();
  const uint64_t read = service_read_;
  std::vector<std::string> entries{MakeEntry("0", kUnknownService)};
  ServiceNames names{{"0", kUnknownService}};
  std::string id;
  if (const TDorvexTuner* tuner = SelectedSatellite()) id = tuner->Id();
  if (!id.empty()) {
    const std::string_view property = TunerPropertyOf(TunerPropertyId::kDorvexServiceIds).name;
    // force goes to the server as "1" or "0"; the refresh button and the operator read always pass
    // true.
    const std::optional<ItemList> reply = co_await context_.link.SendRequest(
        vocab::kCmdGetDorvex,
        Pairs(vocab::kKeyTunerId, id, vocab::kKeyProperty, property, vocab::kKeyForce, force ? "1" : "0"));
    if (!self || read != service_read_) co_return;
    const TDorvexTuner* still = SelectedSatellite();
    if (!still || still->Id() != id) co_return;  // the list was of another tuner
    if (reply) {
      for (const OfferedService& service : ParseServiceIds(reply->Value(vocab::kKeyValue))) {
        entries.push_back(MakeEntry(service.pid, service.pid + ": " + service.name));
        names[service.pid] = service.name;
      }
    }
  }
  service_names_ = std::move(names);
  // The read counts as done only when at least one service came. An empty or unanswered reply lets
  // the next drop-down try again.
  service_list_read_ = entries.size() > 1;
  services_->SetEntries(entries);
  SelectServiceOfPid();
  // The captions may now name services through service_names_.
  UpdateAudioTabCaptions();
}

// The operator waits for the list: the list and its button are off
// meanwhile.
QCoro::Task<> DorvexView::ReadServicesForOperator(bool drop_down) {
  QPointer<DorvexView> self(this);
  // A read already running for the operator makes a second trigger do nothing.
  if (reading_for_operator_) co_return;
  {
    const BusyCursor busy;
    const FlowFlag reading(this, reading_for_operator_);
    const DisabledWhile refresh_off(services_refresh_);
    EnableAudioValues();
    // While this awaits, the guards of the block keep the busy cursor and the refresh button off.
    co_await ReadServiceIds(true);
    // A destroyed view must not be touched after the await.
    if (!self) co_return;
  }
  // The guards of the block end first, so services_ is enabled again here when audio is on.
  EnableAudioValues();
  // The list drops down only if it is still visible and usable when the read ends.
  if (drop_down && services_->isVisible() && services_->isEnabled()) services_->DropDown();
}

// A picked service sets the PID, shown at once. The list takes picks only
// while the PID box does.
void DorvexView::OnServiceChosen(int index) {
  if (index <= 0 || !pid_->isEnabled()) return;  // "(unbekannt)" leaves the PID
  // A value that is not a number gives -1 and is refused.
  const int32_t pid = TextToInt(services_->Value(index), -1);
  if (pid < 0) return;
  // The value shown by the program does not emit ValueEdited here, so the edit is announced
  // explicitly.
  pid_->ShowValue(pid);
  OnAudioEdit(pc::kAudioPidmodePid);
}

// ---- edits ----

void DorvexView::OnAudioEdit(int code) {
  // Without a selected Dorvex tuner, audio edits are not announced.
  if (SelectedSatellite()) emit Edited(code);
}

void DorvexView::OnTabChanged(int index) {
  // The pending edit belongs to the channel still in shown_channel_.
  emit Edited(pc::kNone);
  shown_channel_ = index + 1;
  ShowChannel();
}

// Returns nullopt where a control holds no known value; the name always returns its text. Worked
// case: a combo at index -1 gives nullopt, value "3" gives "3", and a value that is not a number
// gives "0".
std::optional<std::string> DorvexView::ShownValue(int code) const {
  auto number = [](std::optional<int32_t> value) {
    return value ? std::optional(std::to_string(*value)) : std::nullopt;
  };
  auto choice = [&](const ValueTextCombo* combo) {
    return combo->currentIndex() < 0 ? std::nullopt : number(TextToInt(combo->Value(), 0));
  };
  switch (code) {
    case pc::kName: return name_->text().toStdString();
    case pc::kFrequency: return number(frequency_->KnownPosition());
    case pc::kLoFrequency: return number(lo_frequency_->KnownPosition());
    case pc::kLnb: return choice(lnb_);
    case pc::kPolarisation: return choice(polarisation_);
    case pc::kDemodMode: return choice(demod_mode_);
    case pc::kDemodRate: return number(demod_rate_->KnownValue());
    case pc::kDemodPunctureRate: return choice(puncture_rate_);
    // A grayed box (a mode neither on nor off, or not known) is no mode to send.
    case pc::kAudioMode: return audio_on_->Mode() < 0 ? std::nullopt : number(audio_on_->Mode());
    case pc::kAudioLevel: return number(level_->KnownValue());
    case pc::kAudioOut: return choice(out_);
    case pc::kAudioPidmodePid: return number(pid_->KnownValue());
    default: return std::nullopt;
  }
}

void DorvexView::FillWorkPreset(TBasePreset& preset) const {
  // Only values the controls know are written; every other preset value keeps what the preset
  // already had.
  preset.SetText(TElement::kName, name_->text().toStdString());
  const std::pair<int, int> values[] = {
      {pc::kFrequency, TDorvexPreset::kRfFreq},       {pc::kLoFrequency, TDorvexPreset::kRfLoFreq},
      {pc::kLnb, TDorvexPreset::kRfLnb},              {pc::kPolarisation, TDorvexPreset::kRfPolarisation},
      {pc::kDemodMode, TDorvexPreset::kDemodMode},    {pc::kDemodRate, TDorvexPreset::kDemodRate},
      {pc::kDemodPunctureRate, TDorvexPreset::kDemodPunctureRate}};
  for (const auto& [code, index] : values) {
    if (const std::optional<std::string> shown = ShownValue(code)) preset.SetValue(index, TextToInt(*shown, 0));
  }
  // The audio controls go only into channel 1 of a Dorvex preset, whatever tab is shown. The mode
  // is written even when grayed, as -1.
  auto* satellite = dynamic_cast<TDorvexPreset*>(&preset);
  if (!satellite) return;
  TDorvexAudio& channel = satellite->Audio(1);
  channel.SetValue(TDorvexAudio::kMode, audio_on_->Mode());
  const std::pair<int, int> audio[] = {{pc::kAudioLevel, TDorvexAudio::kLevel},
                                       {pc::kAudioOut, TDorvexAudio::kOut},
                                       {pc::kAudioPidmodePid, TDorvexAudio::kPidmodePid}};
  for (const auto& [code, index] : audio) {
    if (const std::optional<std::string> shown = ShownValue(code)) channel.SetValue(index, TextToInt(*shown, 0));
  }
}

bool DorvexView::QuickFrequencyEntry(int digit) {
  // A digit opens the frequency editor only while the settings are visible. It is left alone when
  // focus is in a frequency edit or a spin box, where the digit belongs; otherwise the result is
  // that of OpenEdit.
  if (settings_->isHidden()) return false;
  const QWidget* focus = QApplication::focusWidget();
  if (focus) {
    for (const QWidget* own : std::initializer_list<const QWidget*>{frequency_->Edit(), lo_frequency_->Edit()}) {
      if (focus == own) return false;
    }
    for (const QWidget* spin : std::initializer_list<const QWidget*>{demod_rate_, level_, pid_}) {
      if (focus == spin || spin->isAncestorOf(focus)) return false;
    }
  }
  return frequency_->OpenEdit(digit);
}

}  // namespace korvane
