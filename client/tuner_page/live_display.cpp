/*
 * Builds the live measurement widgets and fills them by polling the server. The FM panel holds
 * value fields, level bars and RDS fields; the satellite panels hold C/N, BER, TS rate and a pair
 * of level bars. A timer calls Poll, which runs PollFerolo or PollDorvex for the single selected
 * tuner; these send forced requests one after another and write each answer into its widget. After
 * every await, a poll generation (bumped when polling stops) and the selected tuner's id decide
 * whether the answer still counts. polling_ keeps a second poll from starting while one runs, and
 * source_ decides whether polling may run and which satellite audio channel and view apply.
 */
#include "client/tuner_page/live_display.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/measurement_texts.h"
#include "client/core/server_link.h"
#include "client/widgets/flow_guards.h"
#include "client/core/page_properties.h"
#include "client/widgets/panel_title.h"
#include "client/widgets/widget_helpers.h"
#include "model/text_helpers.h"
#include "model/tuner.h"
#include "model/tuner_properties.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// The wire name of a measured property.
std::string_view Name(TunerPropertyId id) { return TunerPropertyOf(id).name; }

// Colour given to every bar made by MakeBar.
constexpr WinColor kBarColor = 0x0066FF;
// Audio level bars span -40..0. SetBar pulls a reading outside this range to the nearer end.
constexpr int kLevelMin = -40;
constexpr int kLevelMax = 0;
// The MPX deviation bar spans 0..160, with ticks every 40.
constexpr int kDeviationMax = 160;

QLabel* MakeValuePanel(const char* name, QWidget* parent, int min_width = 70) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setMinimumWidth(min_width);
  // Lets a Window colour set in the palette (SetRdsFlag does this) fill the panel's background.
  panel->setAutoFillBackground(true);
  return panel;
}

QLabel* MakeFlagPanel(const char* name, const QString& caption, const QString& hint, QWidget* parent) {
  QLabel* panel = MakeValuePanel(name, parent, 50);
  panel->setText(caption);
  panel->setToolTip(hint);
  panel->setAlignment(Qt::AlignCenter);
  return panel;
}

// A bar with its scale below it: the ticks spread over the bar's width.
QWidget* MakeBar(const char* name, int min, int max, std::initializer_list<int> ticks, QWidget* parent,
                 QProgressBar** bar_out) {
  auto* box = new QWidget(parent);
  auto* bar = new QProgressBar(box);
  bar->setObjectName(name);
  bar->setRange(min, max);
  // The bar starts at its lowest value; EmptyMeasurements later resets it to show nothing.
  bar->setValue(min);
  bar->setTextVisible(false);
  bar->setFixedHeight(14);
  SetProgressBarColor(bar, kBarColor);
  auto* scale = new QHBoxLayout;
  scale->setContentsMargins(0, 0, 0, 0);
  bool first = true;
  for (int tick : ticks) {
    // Stretches go only between labels, so the first tick sits at the left edge and the last at
    // the right. Five ticks {0,40,80,120,160} give four stretches.
    if (!first) scale->addStretch(1);
    first = false;
    auto* label = new QLabel(QString::number(tick), box);
    QFont small = label->font();
    // Tick labels use 80% of the label's font size.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    label->setFont(small);
    scale->addWidget(label);
  }
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addLayout(scale);
  *bar_out = bar;
  return box;
}

// QProgressBar ignores a value outside its range and keeps the old one, so the value is clamped. A
// level of -55 shows as -40.
void SetBar(QProgressBar* bar, int value) { bar->setValue(std::clamp(value, bar->minimum(), bar->maximum())); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The timer is not started here; SetEnabled(true) starts it.
LiveDisplay::LiveDisplay(ClientContext& context, QWidget* panel_parent) : QObject(panel_parent), context_(context) {
  timer_ = new QTimer(this);
  timer_->setObjectName("tTunerDisplayTimer");
  // Default period of 2 s; SetIntervalSeconds changes it.
  timer_->setInterval(2000);
  // Each tick starts a new poll coroutine. Poll returns at once while the previous one still runs.
  connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
  BuildFeroloPanel(panel_parent);
  BuildDorvexPanels(panel_parent);
  EmptyMeasurements();
  ClearRdsDisplay();
}

// ---- panels ----

void LiveDisplay::BuildFeroloPanel(QWidget* parent) {
  ferolo_panel_ = new QWidget(parent);
  auto* values = new QWidget(ferolo_panel_);
  signal_strength_ = MakeValuePanel("pnlTunerFeroloSignalStrength", values);
  signal_strength_->setToolTip(QStringLiteral("aktuelle Signalstärke"));
  pfc_ = MakeValuePanel("pnlTunerFeroloPFC", values, 90);
  view_off_ = new QRadioButton(QStringLiteral("Aus"), values);
  view_off_->setObjectName("rbTunerFeroloViewOff");
  // Off is the default, so neither bar panel shows until the operator picks a view.
  view_off_->setChecked(true);
  view_audio_ = new QRadioButton(QStringLiteral("Audio PPM (dBm)"), values);
  view_audio_->setObjectName("rbTunerFeroloViewAudio");
  view_mpx_ = new QRadioButton(QStringLiteral("MPX-Deviation (kHz)"), values);
  view_mpx_->setObjectName("rbTunerFeroloViewMPX");
  auto* views = new QButtonGroup(values);
  for (QRadioButton* button : {view_off_, view_audio_, view_mpx_}) views->addButton(button);
  connect(views, &QButtonGroup::buttonClicked, this, &LiveDisplay::ShowFeroloLevelView);

  audio_level_panel_ = new QWidget(values);
  audio_level_panel_->setObjectName("pnlTunerFeroloAudioLevel");
  auto* audio_grid = new QGridLayout(audio_level_panel_);
  audio_grid->setContentsMargins(0, 0, 0, 0);
  audio_grid->addWidget(new QLabel(QStringLiteral("L"), audio_level_panel_), 0, 0, Qt::AlignTop);
  audio_grid->addWidget(MakeBar("pbTunerFeroloAudioLeftVolume", kLevelMin, kLevelMax, {-40, -30, -20, -10, 0},
                                audio_level_panel_, &audio_left_), 0, 1);
  audio_grid->addWidget(new QLabel(QStringLiteral("R"), audio_level_panel_), 1, 0, Qt::AlignTop);
  audio_grid->addWidget(MakeBar("pbTunerFeroloAudioRightVolume", kLevelMin, kLevelMax, {-40, -30, -20, -10, 0},
                                audio_level_panel_, &audio_right_), 1, 1);
  mpx_panel_ = new QWidget(values);
  mpx_panel_->setObjectName("pnlTunerFeroloMpxLevel");
  auto* mpx_layout = new QVBoxLayout(mpx_panel_);
  mpx_layout->setContentsMargins(0, 0, 0, 0);
  mpx_layout->addWidget(MakeBar("pbTunerFeroloMPX", 0, kDeviationMax, {0, 40, 80, 120, 160}, mpx_panel_, &mpx_));

  auto* value_grid = new QGridLayout(values);
  value_grid->addWidget(new QLabel(QStringLiteral("Signalstärke"), values), 0, 0);
  value_grid->addWidget(signal_strength_, 0, 1);
  value_grid->addWidget(new QLabel(QStringLiteral("PFC"), values), 0, 2);
  value_grid->addWidget(pfc_, 0, 3);
  value_grid->addWidget(new QLabel(QStringLiteral("Pegel-Anzeige:"), values), 1, 0);
  auto* view_row = new QHBoxLayout;
  for (QRadioButton* button : {view_off_, view_audio_, view_mpx_}) view_row->addWidget(button);
  view_row->addStretch(1);
  value_grid->addLayout(view_row, 1, 1, 1, 4);
  value_grid->addWidget(audio_level_panel_, 2, 0, 1, 5);
  value_grid->addWidget(mpx_panel_, 3, 0, 1, 5);
  value_grid->setColumnStretch(4, 1);

  auto* rds = new QWidget(ferolo_panel_);
  rds_tp_ = MakeFlagPanel("pnlTunerFeroloRdsTP", QStringLiteral("TP"), QStringLiteral("Traffic Programm"), rds);
  rds_ta_ = MakeFlagPanel("pnlTunerFeroloRdsTA", QStringLiteral("TA"), QStringLiteral("Traffic Announcement"), rds);
  rds_di_ = MakeFlagPanel("pnlTunerFeroloRdsDI", QStringLiteral("stereo"), QStringLiteral("Stereo"), rds);
  rds_ms_ = MakeFlagPanel("pnlTunerFeroloRdsMS", QStringLiteral("Musik"), QStringLiteral("Musik"), rds);
  rds_pi_ = MakeValuePanel("pnlTunerFeroloRdsPI", rds);
  rds_pty_ = MakeValuePanel("pnlTunerFeroloRdsPTY", rds, 140);
  rds_ps_ = MakeValuePanel("pnlTunerFeroloRdsPS", rds, 90);
  rds_date_ = MakeValuePanel("pnlTunerFeroloRdsDate", rds, 90);
  rds_time_ = MakeValuePanel("pnlTunerFeroloRdsTime", rds);
  rds_rt_ = MakeValuePanel("pnlTunerFeroloRdsRT", rds, 300);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // PTY, PS and RadioText use the system's fixed-width font.
  for (QLabel* panel : {rds_pty_, rds_ps_, rds_rt_}) panel->setFont(fixed);
  auto* rds_grid = new QGridLayout(rds);
  auto* flags = new QHBoxLayout;
  for (QLabel* flag : {rds_tp_, rds_ta_, rds_di_, rds_ms_}) flags->addWidget(flag);
  flags->addStretch(1);
  rds_grid->addLayout(flags, 0, 0, 1, 6);
  rds_grid->addWidget(new QLabel(QStringLiteral("PI"), rds), 1, 0);
  rds_grid->addWidget(rds_pi_, 1, 1);
  rds_grid->addWidget(new QLabel(QStringLiteral("PTY"), rds), 1, 2);
  rds_grid->addWidget(rds_pty_, 1, 3);
  rds_grid->addWidget(new QLabel(QStringLiteral("PS"), rds), 1, 4);
  rds_grid->addWidget(rds_ps_, 1, 5);
  rds_grid->addWidget(new QLabel(QStringLiteral("Datum"), rds), 2, 0);
  rds_grid->addWidget(rds_date_, 2, 1);
  rds_grid->addWidget(new QLabel(QStringLiteral("Zeit"), rds), 2, 2);
  rds_grid->addWidget(rds_time_, 2, 3);
  rds_grid->addWidget(new QLabel(QStringLiteral("RadioText"), rds), 3, 0);
  rds_grid->addWidget(rds_rt_, 3, 1, 1, 5);
  rds_grid->setColumnStretch(5, 1);

  auto* layout = new QVBoxLayout(ferolo_panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PanelTitle(QStringLiteral("  Aktuelle Tunerwerte"), ferolo_panel_));
  layout->addWidget(values);
  layout->addWidget(new PanelTitle(QStringLiteral("  RDS-Informationen"), ferolo_panel_));
  layout->addWidget(rds);
  // Applies the default view: both bar panels hidden.
  ShowFeroloLevelView();
}

void LiveDisplay::BuildDorvexPanels(QWidget* parent) {
  // The satellite widgets get the given parent but no layout around them here; whoever shows them
  // places them.
  dorvex_measurements_ = new QWidget(parent);
  c_to_n_ = MakeValuePanel("pnlTunerDorvexCToN", dorvex_measurements_);
  ber_ = MakeValuePanel("pnlTunerDorvexBER", dorvex_measurements_);
  ts_rate_ = MakeValuePanel("pnlTunerDorvexTsRate", dorvex_measurements_, 90);
  auto* row = new QHBoxLayout(dorvex_measurements_);
  row->addWidget(new QLabel(QStringLiteral("C/N"), dorvex_measurements_));
  row->addWidget(c_to_n_);
  row->addWidget(new QLabel(QStringLiteral("BER"), dorvex_measurements_));
  row->addWidget(ber_);
  row->addWidget(new QLabel(QStringLiteral("TS"), dorvex_measurements_));
  row->addWidget(ts_rate_);
  row->addStretch(1);

  dorvex_levels_ = new QWidget(parent);
  dorvex_levels_->setObjectName("pnlTunerDorvexAudioLevel");
  auto* grid = new QGridLayout(dorvex_levels_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("L"), dorvex_levels_), 0, 0, Qt::AlignTop);
  grid->addWidget(MakeBar("pbTunerDorvexAudioLeftVolume", kLevelMin, kLevelMax, {-40, -30, -20, -10, 0},
                          dorvex_levels_, &volume_left_), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("R"), dorvex_levels_), 1, 0, Qt::AlignTop);
  grid->addWidget(MakeBar("pbTunerDorvexAudioRightVolume", kLevelMin, kLevelMax, {-40, -30, -20, -10, 0},
                          dorvex_levels_, &volume_right_), 1, 1);
}

void LiveDisplay::ShowFeroloLevelView() {
  // At most one bar panel is visible; Off hides both. Poll reads only the level of the visible
  // one.
  audio_level_panel_->setVisible(view_audio_->isChecked());
  mpx_panel_->setVisible(view_mpx_->isChecked());
}

void LiveDisplay::SetEnabled(bool on) {
  if (on) {
    // QTimer::start restarts a running timer, so it is called only when stopped, keeping the
    // current countdown.
    if (!timer_->isActive()) timer_->start();
  } else {
    timer_->stop();
    // A poll still under way sees the new generation after its next reply and drops everything
    // that follows.
    ++poll_generation_;
  }
}

// The interval is given in seconds and set in milliseconds: 5 becomes 5000.
void LiveDisplay::SetIntervalSeconds(int seconds) { SetTimerInterval(timer_, seconds * 1000); }

// ---- RDS ----

void LiveDisplay::SetRdsFlag(QLabel* panel, int value) {
  // Background and text colours come from the flag's value; the background shows because value
  // panels fill it themselves.
  const FlagColors colors = RdsFlagColors(value);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, FromWinColor(colors.background));
  palette.setColor(QPalette::WindowText, FromWinColor(colors.text));
  panel->setPalette(palette);
}

void LiveDisplay::ShowRds(const TRds& rds) {
  SetRdsFlag(rds_ta_, rds.GetInt(TRds::kTA));
  SetRdsFlag(rds_tp_, rds.GetInt(TRds::kTP));
  SetRdsFlag(rds_di_, rds.GetInt(TRds::kDI));
  SetRdsFlag(rds_ms_, rds.GetInt(TRds::kMS));
  rds_pi_->setText(Q(FormatPi(rds.GetInt(TRds::kPI))));
  rds_pty_->setText(Q(rds.GetPtyName(-1)));
  rds_ps_->setText(Q(rds.GetText(TRds::kPS)));
  rds_date_->setText(Q(rds.GetText(TRds::kDate)));
  rds_time_->setText(Q(rds.GetText(TRds::kTime)));
  rds_rt_->setText(Q(rds.GetText(TRds::kRT)));
}

void LiveDisplay::EmptyRdsPanels() {
  // Flags get the colours of value 0 and texts are cleared. The stored RDS state is left as it is.
  for (QLabel* flag : {rds_ta_, rds_tp_, rds_di_, rds_ms_}) SetRdsFlag(flag, 0);
  for (QLabel* text : {rds_pi_, rds_pty_, rds_ps_, rds_date_, rds_time_, rds_rt_}) text->clear();
}

void LiveDisplay::ClearRdsDisplay() {
  EmptyRdsPanels();
  // Unlike EmptyRdsPanels, this also clears the stored RDS of the single selected tuner, if there
  // is one.
  if (const TunerPtr tuner = context_.SingleSelectedTuner()) context_.state.ClearRds(tuner->Id());
}

// ---- the shown tuner ----

void LiveDisplay::ShowTuner(const std::string& id) {
  // The same id keeps the shown values. A new id empties every measurement and RDS panel so no
  // value of the last tuner stays visible.
  if (id == shown_id_) return;
  shown_id_ = id;
  EmptyMeasurements();
  EmptyRdsPanels();
}

// An empty bar shows no level at all, not its lowest one.
void LiveDisplay::EmptyMeasurements() {
  for (QLabel* panel : {signal_strength_, pfc_}) panel->clear();
  EmptyDorvexPanels();
  // reset() puts a bar below its minimum, so it draws no fill.
  for (QProgressBar* bar : {audio_left_, audio_right_, mpx_, volume_left_, volume_right_}) bar->reset();
}

// ---- polling ----

QCoro::Task<> LiveDisplay::Poll() {
  // Nothing is polled while the client closes, while an earlier poll still runs, or when source_
  // forbids it.
  if (context_.closing || polling_) co_return;
  if (!source_.may_poll()) co_return;
  std::string id;
  bool ferolo = false;
  if (const TunerPtr tuner = context_.SingleSelectedTuner()) {
    id = tuner->Id();
    // Any tuner that is not FM is polled as satellite. If it is not a TDorvexTuner either,
    // PolledTuner yields null after the first reply and the poll ends.
    ferolo = dynamic_cast<const TFeroloTuner*>(tuner.get()) != nullptr;
  } else {
    co_return;
  }
  // polling_ stays set for the whole poll and is cleared on each return path, as long as the
  // display still exists.
  const FlowFlag polling(this, polling_);
  // Captured before the first await: if SetEnabled(false) bumps the generation from 5 to 6, every
  // later check fails.
  const uint64_t poll = poll_generation_;
  if (ferolo) {
    co_await PollFerolo(id, poll);
  } else {
    co_await PollDorvex(id, poll);
  }
}

template <typename Tuner>
Tuner* LiveDisplay::PolledTuner(const std::string& id, uint64_t poll) const {
  const TunerPtr tuner = context_.SingleSelectedTuner();
  if (poll != poll_generation_ || !tuner || tuner->Id() != id) return nullptr;
  return dynamic_cast<Tuner*>(tuner.get());
}

// After each reply the poll goes on only while the display still wants it
// and the tuner is still the selected one.
QCoro::Task<> LiveDisplay::PollFerolo(std::string id, uint64_t poll) {
  // The display may be deleted while a request is awaited, so self is checked before any member is
  // used after an await.
  QPointer<LiveDisplay> self(this);
  ServerLink& link = context_.link;
  // The two RDS ages come from the client settings and go out only with the RDS request.
  const std::string part_age = std::to_string(context_.settings.FRdsPart);
  const std::string full_age = std::to_string(context_.settings.FRdsFull);
  // Every FM request names the tuner and asks with force set. The lambda's references point into
  // this coroutine's frame and outlive each request.
  auto get = [&](std::string_view property, const ItemList* extra = nullptr) {
    return link.SendRequest(vocab::kCmdGetFerolo,
                            {vocab::kKeyTunerId, id, vocab::kKeyForce, "1", vocab::kKeyPresetId, "0",
                             vocab::kKeyProperty, property},
                            extra);
  };
  ItemList ages;
  ages.SetValue(vocab::kKeyPartAge, part_age);
  ages.SetValue(vocab::kKeyFullAge, full_age);
  const std::optional<ItemList> rds = co_await get(Name(TunerPropertyId::kFeroloRds), &ages);
  // A failed RDS request ends the whole round, so no level, strength or PFC is read this time.
  if (!self || !rds) co_return;
  if (!PolledTuner<TFeroloTuner>(id, poll)) co_return;
  // A reply is the whole RDS state: a text it leaves out is empty now, not
  // the old station's.
  if (const auto tuner = context_.state.TakeRds(id, *rds)) ShowRds(tuner->Rds());

  // Only the level of the chosen view is requested; Off requests none.
  if (view_audio_->isChecked()) {
    const std::optional<ItemList> level = co_await get(Name(TunerPropertyId::kFeroloAudioLevel));
    if (!self || !PolledTuner<TFeroloTuner>(id, poll)) co_return;
    // A failed level reply leaves the bars as they were, and the poll goes on to signal strength.
    if (level) {
      // A missing or non-numeric side parses as 0, the top of the -40..0 range.
      SetBar(audio_left_, TextToInt(level->Value(vocab::kKeyLeft), 0));
      SetBar(audio_right_, TextToInt(level->Value(vocab::kKeyRight), 0));
    }
  } else if (view_mpx_->isChecked()) {
    const std::optional<ItemList> deviation = co_await get(Name(TunerPropertyId::kFeroloDeviation));
    if (!self || !PolledTuner<TFeroloTuner>(id, poll)) co_return;
    if (deviation) SetBar(mpx_, TextToInt(deviation->Value(vocab::kKeyValue), 0));
  }
  // Signal strength and PFC are read in every round, whatever view is chosen.
  const std::optional<ItemList> strength = co_await get(Name(TunerPropertyId::kFeroloSignalStrength));
  if (!self || !PolledTuner<TFeroloTuner>(id, poll)) co_return;
  if (strength) signal_strength_->setText(Q(SignalStrengthText(strength->Value(vocab::kKeyValue))));
  const std::optional<ItemList> pfc = co_await get(Name(TunerPropertyId::kFeroloPfc));
  if (!self || !PolledTuner<TFeroloTuner>(id, poll)) co_return;
  if (pfc) pfc_->setText(Q(PfcText(TextToInt(pfc->Value(vocab::kKeyValue), 0))));
}

void LiveDisplay::EmptyDorvexPanels() {
  for (QLabel* panel : {c_to_n_, ber_, ts_rate_}) panel->clear();
}

QCoro::Task<> LiveDisplay::PollDorvex(std::string id, uint64_t poll) {
  QPointer<LiveDisplay> self(this);
  ServerLink& link = context_.link;
  auto get = [&](std::string_view property, std::string_view channel = {}) {
    return link.SendRequest(vocab::kCmdGetDorvex, {vocab::kKeyTunerId, id, vocab::kKeyForce, "1",
                                                   vocab::kKeyChannel, channel, vocab::kKeyProperty, property});
  };
  const std::optional<ItemList> c_to_n = co_await get(Name(TunerPropertyId::kDorvexCToN));
  if (!self || !PolledTuner<TDorvexTuner>(id, poll)) co_return;
  // A failed C/N reply empties all three satellite panels and ends the round, so BER and TS are
  // not asked for.
  if (!c_to_n) {
    EmptyDorvexPanels();
    co_return;
  }
  c_to_n_->setText(Q(FormatCToN(TextToInt(c_to_n->Value(vocab::kKeyValue), 0))));
  const std::optional<ItemList> ber = co_await get(Name(TunerPropertyId::kDorvexBer));
  if (!self || !PolledTuner<TDorvexTuner>(id, poll)) co_return;
  // A failed BER or TS reply empties only its own panel. BER text is shown in lower case.
  ber_->setText(ber ? Q(AsciiLower(ber->Value(vocab::kKeyValue))) : QString());
  const std::optional<ItemList> ts_rate = co_await get(Name(TunerPropertyId::kDorvexTsRate));
  if (!self || !PolledTuner<TDorvexTuner>(id, poll)) co_return;
  ts_rate_->setText(ts_rate ? Q(FormatTsRate(TextToInt(ts_rate->Value(vocab::kKeyValue), 0))) : QString());

  // The satellite level bars are read only while source_ reports the audio view on.
  if (!source_.audio_view_on()) co_return;
  // The channel is kept in 1..kChannelCount: 0 becomes 1.
  const int channel = std::clamp(source_.audio_channel(), 1, TDorvexTuner::kChannelCount);
  const std::string channel_text = std::to_string(channel);
  const std::optional<ItemList> volume = co_await get(Name(TunerPropertyId::kDorvexAudioVolume), channel_text);
  // A failed volume reply leaves both bars as they were.
  if (!self || !volume) co_return;
  const TDorvexTuner* tuner = PolledTuner<TDorvexTuner>(id, poll);
  if (!tuner) co_return;
  const int left = TextToInt(volume->Value(vocab::kKeyLeft), 0);
  // An output value below 1 counts as stereo. Otherwise the right bar repeats the left reading:
  // left -12 with output 1 shows -12 on both bars.
  const bool stereo = tuner->Audio(channel).GetValue(TDorvexAudio::kOut) < 1;
  SetBar(volume_left_, left);
  SetBar(volume_right_, stereo ? TextToInt(volume->Value(vocab::kKeyRight), 0) : left);
}

}  // namespace korvane
