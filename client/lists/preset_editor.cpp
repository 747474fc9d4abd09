/*
 * Runs the preset panel beside the preset list. It holds one common part (name, comment, buttons)
 * and two type-specific parts, and ShowPreset makes visible only the part for the preset's type.
 * Opening runs ConfirmSavePreset, then ShowFromServer, which first asks about unsaved edits, then
 * ReadAndShow and ShowPreset. Saving runs Apply, Save and FillFromControls, which send an add or a
 * write and update the listed preset. Four flags are shared by every path: filling_ keeps control
 * changes made while filling from counting as edits, edited_ and is_new_ describe what is shown,
 * and busy_ is held through FlowGuard while an open, save or delete runs.
 */
#include "client/lists/preset_editor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

#include "client/widgets/audio_on_box.h"
#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/element_refresh.h"
#include "client/widgets/control_factory.h"
#include "client/core/display_helpers.h"
#include "client/core/dorvex_services.h"
#include "client/lists/element_grid.h"
#include "client/widgets/flow_guards.h"
#include "client/widgets/frequency_input.h"
#include "client/core/new_element_id.h"
#include "client/core/page_properties.h"
#include "client/lists/preset_loader.h"
#include "client/core/reply_ids.h"
#include "client/core/server_link.h"
#include "client/core/setting_entries.h"
#include "client/core/user_prompts.h"
#include "client/widgets/value_text_combo.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

namespace pc = property_code;

constexpr int kFmMin = 8750;   // 87,50 MHz
constexpr int kFmMax = 10800;  // 108,00 MHz
// Upper bound of the satellite and LO frequency inputs, which both start at 0. It is the largest
// 16-bit signed value.
constexpr int kMhzMax = 32767;
constexpr int kStereoMin = 20;
constexpr int kStereoMax = 50;
constexpr int kRateMin = 1250;
constexpr int kRateMax = 50000;
constexpr int kPidMin = 32;
constexpr int kPidMax = 8190;
constexpr int kLevelMin = -20;
constexpr int kLevelMax = 12;
// LNB value for which ShowLnbChoice shows the polarisation and hides the LO frequency.
constexpr const char* kLnbUniversal = "1";

const QString kSaveQuestion =
    QStringLiteral("Der aktuelle Datensatz wurde geändert.\nMöchten Sie die Änderungen speichern?");
const QString kSaveFailed = QStringLiteral("Ein neuer Preset konnte nicht erstellt werden!");
// Warned after a write was refused as changed meanwhile, once the current state has been read and
// shown.
const QString kChangedMeanwhile = QStringLiteral(
    "Der Preset wurde inzwischen von einem anderen Bediener geändert.\n"
    "Ihre Änderungen wurden nicht gespeichert; angezeigt wird jetzt der aktuelle Stand.");

QLabel* MakeLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(name);
  return label;
}

// The value part of the combo's selected entry as a number; an entry that
// is not chosen keeps `current`.
int32_t ComboNumber(const ValueTextCombo& combo, int32_t current) { return TextToInt(combo.Value(), current); }

// A preset of the same family with the same values and stamp.
PresetPtr CopyOf(const TBasePreset& preset) {
  // Null when CreatePreset knows no such type. Save then ends as a failed save.
  const PresetPtr copy = CreatePreset(preset.GetPresetType());
  if (!copy) return nullptr;
  const ItemList values = preset.GetPropertyList();
  copy->SetPropertyList(&values, true);
  return copy;
}

}  // namespace

// Wires the panel to the grid and the state. A list refresh may redisplay the shown preset, a
// finished booking reload drops the edited mark, opening from the grid goes through the save
// question, and a delete of the shown existing preset closes the panel. The panel starts hidden
// until a preset is shown.
PresetEditor::PresetEditor(ClientContext& context, TGridView& grid, TunerView& tuners, QWidget* parent)
    : QWidget(parent), context_(context), grid_(grid), tuners_(tuners) {
  connect(&grid_, &TGridView::ListRefreshed, this, &PresetEditor::PresetsChanged);
  connect(&context_.state, &DeskState::listReloaded, this, [this](ElementKind kind) {
    // Only the edited mark is dropped; the controls keep their values.
    if (kind == ElementKind::kBooking) Reset();  // the full reload is through
  });
  setObjectName("pnlPresetSettings");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 4, 2, 2);
  layout->addWidget(BuildCommon());
  layout->addWidget(BuildFerolo());
  layout->addWidget(BuildDorvex());
  layout->addStretch(1);

  // Escape anywhere inside the panel discards the edits, like the Cancel button.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &PresetEditor::Cancel);

  AddPopupEntries();
  connect(&grid_, &TGridView::OpenRequested, this, &PresetEditor::OpenPreset);
  connect(&grid_, &TGridView::ElementsDeleted, this, [this](const QStringList& ids) {
    // A new preset has no listed id yet, so only an existing one can be affected by a delete.
    if (!isHidden() && !is_new_ && ids.contains(QString::fromStdString(ShownId()))) Close(true);
  });
  setVisible(false);
}

// ---- building ----

QWidget* PresetEditor::BuildCommon() {
  auto* common = new QWidget(this);
  name_ = new QLineEdit(common);
  name_->setObjectName("edPresetName");
  name_->setToolTip(QStringLiteral("Name des Presets"));
  comment_ = new QLineEdit(common);
  comment_->setObjectName("edPresetComment");
  comment_->setToolTip(QStringLiteral("Kommentar zum Preset"));
  id_ = new QLineEdit(common);
  id_->setObjectName("edPresetId");
  id_->setVisible(false);
  type_ = new QLineEdit(common);
  type_->setObjectName("edPresetType");
  type_->setVisible(false);
  for (QLineEdit* edit : {name_, comment_}) {
    connect(edit, &QLineEdit::textEdited, this, &PresetEditor::MarkEdited);
    // Enter applies, as the default button of the panel.
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (apply_->isEnabled()) Apply();
    });
  }

  apply_ = new QPushButton(QStringLiteral("Ü&bernehmen"), common);
  apply_->setObjectName("btPresetApply");
  apply_->setToolTip(QStringLiteral("Änderungen übernehmen"));
  // It is the default button but starts disabled. Only MarkEdited enables it; showing, closing and
  // saving disable it again.
  apply_->setDefault(true);
  apply_->setEnabled(false);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  delete_ = new QPushButton(QStringLiteral("&Löschen"), common);
  delete_->setObjectName("btPresetDelete");
  delete_->setToolTip(QStringLiteral("diesen Preset löschen"));
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteShown(); });
  cancel_ = new QPushButton(QStringLiteral("&Abbrechen"), common);
  cancel_->setObjectName("btPresetCancel");
  cancel_->setToolTip(QStringLiteral("Änderungen verwerfen"));
  connect(cancel_, &QPushButton::clicked, this, &PresetEditor::Cancel);

  auto* grid = new QGridLayout(common);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Name"), common), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Bemerkungen"), common), 1, 0);
  grid->addWidget(comment_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(apply_);
  buttons->addWidget(delete_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, 0, 2);
  grid->setColumnStretch(1, 1);
  return common;
}

QWidget* PresetEditor::BuildFerolo() {
  ferolo_ = new QWidget(this);
  ferolo_->setObjectName("PnlPresetFeroloSubSettings");
  // FM frequency in hundredths of a MHz, held within 8750..10800.
  fm_frequency_ = new FrequencyInput({"udPresetFeroloFrequency", "pnlPresetFeroloFrequency", "edPresetFeroloFrequency"},
                                     FrequencyFormat::kFm, kFmMin, kFmMax, kFmMin, ferolo_);
  fm_frequency_->Panel()->setToolTip(QStringLiteral("zu ladende Frequenz"));
  connect(fm_frequency_, &FrequencyInput::Changing, this, &PresetEditor::MarkEdited);

  antenna_a_ = new QRadioButton(QStringLiteral("A"), ferolo_);
  antenna_a_->setObjectName("rbPresetFeroloAntenna1");
  antenna_b_ = new QRadioButton(QStringLiteral("B"), ferolo_);
  antenna_b_->setObjectName("rbPresetFeroloAntenna2");
  // Ids 1 and 2 match the input values that ShowPreset checks and FillFromControls stores.
  inputs_ = new QButtonGroup(this);
  inputs_->addButton(antenna_a_, 1);
  inputs_->addButton(antenna_b_, 2);
  for (QRadioButton* button : {antenna_a_, antenna_b_}) {
    button->setToolTip(QStringLiteral("zu verwendender Eingang"));
  }
  // buttonClicked comes only from a click, not from setChecked, so filling never marks an edit
  // through this connection.
  connect(inputs_, &QButtonGroup::buttonClicked, this, &PresetEditor::MarkEdited);

  if_mpx_ = MakeCombo("cbPresetFeroloIFMPX", IfMpxEntries(),
                      ferolo_);
  if_mpx_->setToolTip(QStringLiteral("IF/MPX-Filter"));
  if_mpx_->SetKeySearch(true);
  // activated, unlike a change of index, comes only from the operator's choice, so selecting a
  // value in code is not an edit.
  connect(if_mpx_, &QComboBox::activated, this, &PresetEditor::MarkEdited);
  stereo_ = MakeSpin("sePresetFeroloStereoTreshhold", kStereoMin, kStereoMax, ferolo_);
  // valueChanged also fires when ShowPreset sets the value; MarkEdited ignores it while filling_
  // is set.
  connect(stereo_, &QSpinBox::valueChanged, this, &PresetEditor::MarkEdited);

  auto* antennas = new QWidget(ferolo_);
  auto* antenna_layout = new QHBoxLayout(antennas);
  antenna_layout->setContentsMargins(0, 0, 0, 0);
  antenna_layout->addWidget(antenna_a_);
  antenna_layout->addWidget(antenna_b_);
  antenna_layout->addStretch(1);

  auto* grid = new QGridLayout(ferolo_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Frequenz"), ferolo_), 0, 0);
  grid->addWidget(fm_frequency_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Eingang"), ferolo_), 0, 2);
  grid->addWidget(antennas, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Filter"), ferolo_), 1, 0);
  grid->addWidget(if_mpx_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Stereo-Schwelle"), ferolo_), 1, 2);
  grid->addWidget(WithUnit(stereo_, QStringLiteral("dBµV"), ferolo_), 1, 3);
  grid->setColumnStretch(4, 1);
  return ferolo_;
}

QWidget* PresetEditor::BuildDorvex() {
  dorvex_ = new QWidget(this);
  dorvex_->setObjectName("pnlPresetDorvexSubSettings");
  sat_frequency_ =
      new FrequencyInput({"udPresetDorvexFrequency", "pnlPresetDorvexFrequency", "edPresetDorvexFrequency"},
                         FrequencyFormat::kMhz, 0, kMhzMax, 0, dorvex_);
  connect(sat_frequency_, &FrequencyInput::Changing, this, &PresetEditor::MarkEdited);
  lo_frequency_ = new FrequencyInput({"udPresetDorvexLoFreq", "pnlPresetDorvexLoFreq", "edPresetDorvexLoFreq"},
                                     FrequencyFormat::kMhz, 0, kMhzMax, 0, dorvex_);
  connect(lo_frequency_, &FrequencyInput::Changing, this, &PresetEditor::MarkEdited);
  lo_label_ = MakeLabel(QStringLiteral("LO Frequenz"), "lblPresetDorvexLoFreq", dorvex_);

  lnb_ = MakeCombo("cbPresetDorvexLNB", LnbEntries(), dorvex_);
  // A new LNB supply swaps the polarisation and LO controls before the change is marked as an
  // edit.
  connect(lnb_, &QComboBox::activated, this, [this] {
    ShowLnbChoice();
    MarkEdited();
  });
  polarisation_ = MakeCombo("cbPresetDorvexPolarisation", PolarisationEntries(), dorvex_);
  polarisation_label_ = MakeLabel(QStringLiteral("Polarisation"), "lblPresetDorvexPolarisation", dorvex_);
  demod_mode_ = MakeCombo("cbPresetDorvexDemodMode", DemodModeEntries(), dorvex_);
  demod_rate_ = MakeSpin("sePresetDorvexDemodRate", kRateMin, kRateMax, dorvex_);
  connect(demod_rate_, &QSpinBox::valueChanged, this, &PresetEditor::MarkEdited);
  puncture_rate_ = MakeCombo("cbPresetDorvexDemodPunctureRate",
                             PunctureRateEntries(), dorvex_);
  for (ValueTextCombo* combo : {polarisation_, demod_mode_, puncture_rate_}) {
    connect(combo, &QComboBox::activated, this, &PresetEditor::MarkEdited);
  }

  auto* grid = new QGridLayout(dorvex_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Frequenz"), dorvex_), 0, 0);
  grid->addWidget(sat_frequency_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("LNB Supply"), dorvex_), 0, 2);
  grid->addWidget(lnb_, 0, 3);
  // Polarisation and LO frequency share the same cells; ShowLnbChoice keeps only one of the two
  // pairs visible.
  grid->addWidget(polarisation_label_, 0, 4);
  grid->addWidget(polarisation_, 0, 5);
  grid->addWidget(lo_label_, 0, 4);
  grid->addWidget(lo_frequency_, 0, 5);
  grid->addWidget(new QLabel(QStringLiteral("Demod"), dorvex_), 1, 0);
  grid->addWidget(demod_mode_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Rate"), dorvex_), 1, 2);
  grid->addWidget(WithUnit(demod_rate_, QStringLiteral("kBaud"), dorvex_), 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Puncture Rate"), dorvex_), 1, 4);
  grid->addWidget(puncture_rate_, 1, 5);
  grid->addWidget(BuildAudio(), 2, 0, 1, 7);
  grid->setColumnStretch(6, 1);
  // Sets the first visibility from the combo's initial value, before any preset has been shown.
  ShowLnbChoice();
  return dorvex_;
}

QWidget* PresetEditor::BuildAudio() {
  auto* group = new QGroupBox(QStringLiteral("Audio"), dorvex_);
  tabs_ = new QTabBar(group);
  tabs_->setObjectName("tcPresetDorvexAudio");
  // Captions start as the channel number alone. UpdateAudioTabCaptions completes them once a
  // Dorvex preset is shown.
  for (int n = 1; n <= TDorvexPreset::kChannelCount; ++n) tabs_->addTab(QString::number(n) + ": ");
  tabs_->setExpanding(false);
  // Switching tabs only redisplays that channel's work values (see ShowChannel).
  connect(tabs_, &QTabBar::currentChanged, this, &PresetEditor::ShowChannel);

  audio_on_ = new AudioOnBox(QStringLiteral("An"), group);
  audio_on_->setObjectName("cbPresetDorvexAudioOn");
  // Each audio control writes into the shown channel's work copy through OnAudioEdit, keyed by the
  // property code.
  connect(audio_on_, &QCheckBox::clicked, this, [this] { OnAudioEdit(pc::kAudioMode); });
  pid_ = MakeSpin("sePresetDorvexAudioPid", kPidMin, kPidMax, group);
  connect(pid_, &QSpinBox::valueChanged, this, [this] { OnAudioEdit(pc::kAudioPidmodePid); });
  // The outputs under the names the tuner page shows.
  out_ = MakeCombo("cbPresetDorvexAudioOut", AudioOutEntries(), group);
  connect(out_, &QComboBox::activated, this, [this] { OnAudioEdit(pc::kAudioOut); });
  level_ = MakeSpin("sePresetDorvexAudioLevel", kLevelMin, kLevelMax, group);
  connect(level_, &QSpinBox::valueChanged, this, [this] { OnAudioEdit(pc::kAudioLevel); });

  auto* row = new QHBoxLayout;
  row->addWidget(audio_on_);
  row->addSpacing(12);
  row->addWidget(new QLabel(QStringLiteral("PID"), group));
  row->addWidget(pid_);
  row->addWidget(new QLabel(QStringLiteral("Mode"), group));
  row->addWidget(out_);
  row->addWidget(new QLabel(QStringLiteral("Level"), group));
  row->addWidget(WithUnit(level_, QStringLiteral("dBm"), group));
  row->addStretch(1);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(tabs_);
  layout->addLayout(row);
  return group;
}

// Adds four actions to the grid's context menu. needs_element is handed to the grid with each one:
// true for editing and loading, which act on the current row, and false for the two new-preset
// entries.
void PresetEditor::AddPopupEntries() {
  struct Entry {
    const char* name;
    QString caption;
    bool needs_element;
    std::function<void()> run;
  };
  const Entry entries[] = {
      {"pmPresetFunctionFeroloNew", QStringLiteral("Neues &Ferolo Preset"), false,
       [this] { NewPreset(kPresetTypeFerolo); }},
      {"pmPresetFunctionDorvexNew", QStringLiteral("Neues &Dorvex Preset"), false,
       [this] { NewPreset(kPresetTypeDorvex); }},
      {"pmPresetFunctionEdit", QStringLiteral("Preset &bearbeiten"), true,
       [this] {
         if (ElementPtr current = grid_.CurrentElement()) OpenPreset(QString::fromStdString(current->Id()));
       }},
      {"pmPresetFunctionLoad", QStringLiteral("Preset in Tuner &laden"), true, [this] { LoadCurrentIntoTuners(); }},
  };
  for (const Entry& entry : entries) {
    auto* action = new QAction(entry.caption, this);
    action->setObjectName(entry.name);
    connect(action, &QAction::triggered, this, entry.run);
    grid_.AddPopupAction(action, entry.needs_element);
    // Kept so that LoadIntoTuners can disable this entry while a load runs.
    if (QLatin1String(entry.name) == QLatin1String("pmPresetFunctionLoad")) load_action_ = action;
  }
}

// ---- opening ----

void PresetEditor::NewPreset(std::string_view type) { ConfirmSavePreset("", std::string(type)); }

// An id no longer in the state opens nothing. Otherwise the type is taken from the listed preset.
void PresetEditor::OpenPreset(const QString& id) {
  const PresetPtr preset = context_.state.Preset(id.toStdString());
  if (!preset) return;
  ConfirmSavePreset(preset->Id(), preset->GetPresetType());
}

QCoro::Task<bool> PresetEditor::ConfirmSavePreset(std::string id, std::string type) {
  // The editor may be destroyed while the task is suspended. The QPointer is then null, and
  // nothing more of the editor is touched.
  QPointer<PresetEditor> self(this);
  const bool shown = co_await ShowFromServer(std::move(id), std::move(type));
  if (self && shown) FocusName();  // the panel is enabled again only now
  co_return shown;
}

QCoro::Task<bool> PresetEditor::ShowFromServer(std::string id, std::string type) {
  QPointer<PresetEditor> self(this);
  // While another flow holds busy_ the guard does not start, and nothing is opened.
  FlowGuard flow(*this, busy_);
  if (!flow.Started()) co_return false;
  if (edited_) {
    // Cancel keeps the current preset and its edits. No drops the edits and goes on to the other
    // preset. Yes saves first and goes on only if the save succeeds.
    const PromptAnswer answer = context_.prompts.AskYesNoCancel(kSaveQuestion);
    if (answer == PromptAnswer::kCancel) co_return false;
    flow.Disable(this);
    // A save that does not succeed ends the flow here: the editor keeps the
    // operator's changes, or shows the preset as it now is when another
    // operator changed it meanwhile.
    if (answer == PromptAnswer::kYes) {
      const bool saved = co_await Save();
      if (!self || !saved) co_return false;
    }
  }
  // Only ids were kept across the box and the save: the preset is looked up
  // now.
  if (id.empty() || !context_.state.Preset(id)) {
    // A new preset, or one that left the list while the question was open, is shown blank with the
    // requested type and no delete button. A type CreatePreset does not know shows nothing, yet
    // the call still returns true.
    if (const PresetPtr blank = CreatePreset(type)) ShowPreset(*blank, false);
    co_return true;
  }
  flow.Disable(this);
  co_await ReadAndShow(id);  // one that cannot be read leaves the editor as it was
  // True whenever the editor still exists, even when the read failed.
  co_return self != nullptr;
}

QCoro::Task<bool> PresetEditor::ReadAndShow(std::string id) {
  QPointer<PresetEditor> self(this);
  BusyCursor busy;
  // The list and the booking editor's choices follow what a read brings.
  const bool read = co_await RefreshListedElement(context_.link, context_.state, ElementKind::kPreset, id);
  if (!self) co_return false;
  busy.Release();
  const PresetPtr fresh = context_.state.Preset(id);
  // A failed read and a preset missing from the state after the read are both reported as
  // unreadable.
  if (!read || !fresh) {
    context_.show_message("Preset " + id + " konnte nicht gelesen werden");
    co_return false;
  }
  ShowPreset(*fresh, true);
  co_return true;
}

// Fills every control with filling_ set, so the value signals on the way do not mark an edit. The
// rollback ends before the edit state is reset. shown_ then keeps the values and stamp the
// operator starts from.
void PresetEditor::ShowPreset(const TBasePreset& preset, bool exists) {
  {
    const QScopedValueRollback filling(filling_, true);
    const bool fm = preset.GetPresetType() == kPresetTypeFerolo;
    ferolo_->setVisible(fm);
    dorvex_->setVisible(!fm);
    id_->setText(QString::fromStdString(preset.Id()));
    name_->setText(QString::fromStdString(preset.GetText(TElement::kName)));
    comment_->setText(QString::fromStdString(preset.GetText(TElement::kComment)));
    type_->setText(QString::fromStdString(preset.GetPresetType()));
    if (fm) {
      fm_frequency_->SetPosition(preset.GetValue(TFeroloPreset::kRfFrequency));
      const int32_t input = preset.GetValue(TFeroloPreset::kRfInput);
      // Neither button for an input other than A and B.
      inputs_->setExclusive(false);
      antenna_a_->setChecked(input == 1);
      antenna_b_->setChecked(input == 2);
      inputs_->setExclusive(true);
      // Combos select by the decimal text of the value: a stored 3 selects the entry whose value
      // is "3".
      if_mpx_->SelectValue(std::to_string(preset.GetValue(TFeroloPreset::kFilterIfMpx)));
      stereo_->setValue(preset.GetValue(TFeroloPreset::kFilterStereo));
    } else if (const auto* satellite = dynamic_cast<const TDorvexPreset*>(&preset)) {
      sat_frequency_->SetPosition(preset.GetValue(TDorvexPreset::kRfFreq));
      lnb_->SelectValue(std::to_string(preset.GetValue(TDorvexPreset::kRfLnb)));
      ShowLnbChoice();
      polarisation_->SelectValue(std::to_string(preset.GetValue(TDorvexPreset::kRfPolarisation)));
      lo_frequency_->SetPosition(preset.GetValue(TDorvexPreset::kRfLoFreq));
      demod_mode_->SelectValue(std::to_string(preset.GetValue(TDorvexPreset::kDemodMode)));
      demod_rate_->setValue(preset.GetValue(TDorvexPreset::kDemodRate));
      puncture_rate_->SelectValue(std::to_string(preset.GetValue(TDorvexPreset::kDemodPunctureRate)));
      for (int n = 1; n <= TDorvexPreset::kChannelCount; ++n) {
        audio_[static_cast<size_t>(n - 1)].Assign(satellite->Audio(n));
      }
      // Tab 0 is channel 1; ShowChannel then fills the audio controls from its work copy.
      tabs_->setCurrentIndex(0);
      ShowChannel();
      UpdateAudioTabCaptions();
    }
  }
  delete_->setVisible(exists);
  is_new_ = !exists;
  edited_ = false;
  apply_->setEnabled(false);
  // A copy rather than the listed preset, so a later push to the list does not change the state a
  // save starts from.
  shown_ = CopyOf(preset);
  setVisible(true);
  FocusName();
}

void PresetEditor::FocusName() {
  // While a flow keeps the panel disabled, focus is left alone; ConfirmSavePreset focuses the name
  // once the flow has ended.
  if (isEnabled()) name_->setFocus();
}

// Id and type are read back from the hidden edits. Close clears the id, so a closed panel reports
// an empty id.
std::string PresetEditor::ShownId() const { return id_->text().toStdString(); }
std::string PresetEditor::ShownType() const { return type_->text().toStdString(); }

// ---- edits ----

void PresetEditor::MarkEdited() {
  // Changes made while the panel is being filled are not edits.
  if (filling_) return;
  edited_ = true;
  apply_->setEnabled(true);
}

void PresetEditor::ShowLnbChoice() {
  const bool universal = lnb_->Value() == kLnbUniversal;
  polarisation_label_->setVisible(universal);
  polarisation_->setVisible(universal);
  lo_label_->setVisible(!universal);
  lo_frequency_->setVisible(!universal);
}

// Tabs count from 0 and channels from 1.
int PresetEditor::ShownChannel() const { return tabs_->currentIndex() + 1; }

// Showing a channel only shows it: its values stay as they are (a mode the
// box cannot show stays), and nothing counts as edited.
void PresetEditor::ShowChannel() {
  const QScopedValueRollback filling(filling_, true);
  const auto values = WorkChannel(ShownChannel()).Values();
  audio_on_->ShowMode(values[TDorvexAudio::kMode]);
  level_->setValue(values[TDorvexAudio::kLevel]);
  out_->SelectValue(std::to_string(values[TDorvexAudio::kOut]));
  pid_->setValue(values[TDorvexAudio::kPidmodePid]);
  EnableAudioValues();
}

// Writes only the changed control's value into the shown channel's work copy. An unknown code
// changes and marks nothing. For the output, a combo with no entry chosen keeps the channel's
// current output.
void PresetEditor::OnAudioEdit(int code) {
  if (filling_) return;
  TDorvexAudio& channel = audio_[static_cast<size_t>(ShownChannel() - 1)];
  switch (code) {
    case pc::kAudioMode: channel.SetValue(TDorvexAudio::kMode, audio_on_->Mode()); break;
    case pc::kAudioLevel: channel.SetValue(TDorvexAudio::kLevel, level_->value()); break;
    case pc::kAudioOut:
      channel.SetValue(TDorvexAudio::kOut, ComboNumber(*out_, channel.GetValue(TDorvexAudio::kOut)));
      break;
    case pc::kAudioPidmodePid: channel.SetValue(TDorvexAudio::kPidmodePid, pid_->value()); break;
    default: return;
  }
  EnableAudioValues();
  UpdateAudioTabCaptions();
  MarkEdited();
}

void PresetEditor::EnableAudioValues() {
  // Level, output and PID are enabled only while the channel's mode is above 0.
  const bool on = WorkChannel(ShownChannel()).GetValue(TDorvexAudio::kMode) > 0;
  for (QWidget* control : std::initializer_list<QWidget*>{level_, out_, pid_}) control->setEnabled(on);
}

void PresetEditor::UpdateAudioTabCaptions() {
  for (int n = 1; n <= TDorvexPreset::kChannelCount; ++n) {
    const QString caption = QString::fromStdString(AudioTabCaption(n, WorkChannel(n), nullptr));
    // Only captions that differ are set again.
    if (tabs_->tabText(n - 1) != caption) tabs_->setTabText(n - 1, caption);
  }
}

// ---- applying ----

void PresetEditor::FillFromControls(TBasePreset& preset) const {
  // Controls are written into an existing preset, and values the controls cannot express stay as
  // they are. With neither antenna checked the input is kept, and a combo with nothing chosen
  // keeps the preset's value.
  preset.SetText(TElement::kName, name_->text().toStdString());
  preset.SetText(TElement::kComment, comment_->text().toStdString());
  if (preset.GetPresetType() == kPresetTypeFerolo) {
    preset.SetValue(TFeroloPreset::kRfFrequency, fm_frequency_->Position());
    if (antenna_a_->isChecked()) preset.SetValue(TFeroloPreset::kRfInput, 1);
    if (antenna_b_->isChecked()) preset.SetValue(TFeroloPreset::kRfInput, 2);
    preset.SetValue(TFeroloPreset::kFilterIfMpx,
                    ComboNumber(*if_mpx_, preset.GetValue(TFeroloPreset::kFilterIfMpx)));
    preset.SetValue(TFeroloPreset::kFilterStereo, stereo_->value());
    return;
  }
  auto* satellite = dynamic_cast<TDorvexPreset*>(&preset);
  // A preset that is neither Ferolo nor Dorvex gets only its name and comment.
  if (!satellite) return;
  // Writes a box's value into the property at index, falling back to that property's present
  // value.
  auto combo = [&](int index, const ValueTextCombo& box) {
    preset.SetValue(index, ComboNumber(box, preset.GetValue(index)));
  };
  preset.SetValue(TDorvexPreset::kRfFreq, sat_frequency_->Position());
  combo(TDorvexPreset::kRfLnb, *lnb_);
  combo(TDorvexPreset::kRfPolarisation, *polarisation_);
  preset.SetValue(TDorvexPreset::kRfLoFreq, lo_frequency_->Position());
  combo(TDorvexPreset::kDemodMode, *demod_mode_);
  preset.SetValue(TDorvexPreset::kDemodRate, demod_rate_->value());
  combo(TDorvexPreset::kDemodPunctureRate, *puncture_rate_);
  // Every channel's work copy is written back into the preset.
  for (int n = TDorvexPreset::kChannelCount; n >= 1; --n) satellite->Audio(n).Assign(WorkChannel(n));
}

QCoro::Task<bool> PresetEditor::Apply() {
  FlowGuard flow(*this, busy_);
  if (!flow.Started()) co_return false;  // a save or an opening runs
  // The panel stays disabled until the save ends, so no control changes under it.
  flow.Disable(this);
  co_return co_await Save();
}

// False also when the id is listed under another type. Save then creates a preset instead of
// writing one.
bool PresetEditor::ShownIsListed() const {
  const PresetPtr listed = context_.state.Preset(ShownId());
  return listed && listed->GetPresetType() == ShownType();
}

QCoro::Task<bool> PresetEditor::Save() {
  QPointer<PresetEditor> self(this);
  // Without a listed preset (new, or deleted by another client meanwhile)
  // the preset is created. An existing one is written from the values and
  // the stamp the editor was filled with, whatever the list holds now.
  const bool create = is_new_ || !shown_ || !ShownIsListed();
  // Starting from shown_ keeps every property the controls do not touch, which go out unchanged.
  const PresetPtr work = create ? CreatePreset(ShownType()) : CopyOf(*shown_);
  if (!work) co_return false;
  FillFromControls(*work);
  // A created preset gets a fresh id after the controls are filled. It replaces the shown id.
  if (create) work->SetText(TElement::kId, NewElementId());

  const std::string id = work->Id();
  // The same property list goes to the server and, on success, to TakeWrite, so the list takes
  // exactly what was sent.
  const ItemList items = work->GetPropertyList();
  BusyCursor busy;
  const std::optional<Reply> reply = co_await context_.link.ExchangePairs(
      create ? vocab::kCmdAdd : vocab::kCmdWrite, Pairs(vocab::kKeyObject, vocab::kObjectPreset, vocab::kKeyObjectId, id),
      &items);
  if (!self) co_return false;
  busy.Release();
  if (!reply || !reply->Succeeded()) {
    context_.show_message("Preset nicht gespeichert (" + RefusalText(reply) + ")");
    // Only a refused write of an existing preset coded as changed meanwhile reloads it. A refused
    // add, any other refusal or a missing reply keeps the editor's values and warns.
    if (!create && reply && reply->code == kCodeChanged) {
      co_await ShowChangedMeanwhile(id);
      co_return false;
    }
    context_.prompts.Warn(kSaveFailed);
    co_return false;  // the list's preset and the editor stay as they are
  }
  // The listed preset takes the stored values; one deleted meanwhile by
  // another client is listed anew.
  PresetPtr saved = create ? nullptr
                           : std::static_pointer_cast<TBasePreset>(
                                 context_.state.TakeWrite(ElementKind::kPreset, id, items, reply->items));
  if (!saved) {
    TakeReplyIds(reply->items, *work);
    saved = work;
    context_.state.Put(ElementKind::kPreset, saved);
  }
  is_new_ = false;
  id_->setText(QString::fromStdString(saved->Id()));
  // A successful save closes the panel. The list is then filtered again, and a created preset is
  // selected in it.
  Close(true);
  context_.show_saved(*saved);
  grid_.FilterList();
  if (create) grid_.SelectElement(saved);
  co_return true;
}

// The operator's values were made on an older state of the preset; they
// give way to the preset as it is now, and a save of it is the operator's
// choice on current values.
QCoro::Task<> PresetEditor::ShowChangedMeanwhile(std::string id) {
  QPointer<PresetEditor> self(this);
  const bool shown = co_await ReadAndShow(std::move(id));
  if (!self) co_return;
  // If even the reload fails, the general save failure is warned instead.
  context_.prompts.Warn(shown ? kChangedMeanwhile : kSaveFailed);
}

void PresetEditor::Cancel() { Close(true); }

// Clearing the id empties ShownId, which the delete and refresh handlers compare against. Edits
// are dropped. Focus goes back to the grid unless the panel closes because its preset vanished
// from the list.
void PresetEditor::Close(bool focus_grid) {
  id_->clear();
  setVisible(false);
  edited_ = false;
  apply_->setEnabled(false);
  if (focus_grid) grid_.Grid().setFocus();
}

QCoro::Task<> PresetEditor::DeleteShown() {
  // A preset no longer in the state only closes the panel.
  const PresetPtr shown = context_.state.Preset(ShownId());
  if (!shown) {
    Close(true);
    co_return;
  }
  // The list deletes its selection: it is made the shown preset's row, so
  // nothing else is deleted.
  grid_.SelectElement(shown);
  // Filters can keep the row out of reach of SelectElement. The delete runs only when exactly the
  // shown preset is selected.
  if (grid_.CurrentElement() != shown || grid_.SelectedElements().size() != 1) {
    context_.show_message("Preset " + shown->Id() + " steht nicht in der gefilterten Liste: nicht gelöscht");
    co_return;
  }
  FlowGuard flow(*this, busy_);
  if (!flow.Started()) co_return;
  flow.Disable(this);
  co_await grid_.DeleteSelected();  // closes the editor when the preset went
}

// ---- what the main window tells ----

void PresetEditor::PresetsChanged() {
  // A refresh leaves the panel alone while it is hidden, holds edits, shows a new preset or runs a
  // flow.
  if (isHidden() || edited_ || is_new_ || busy_) return;
  const PresetPtr preset = context_.state.Preset(ShownId());
  if (!preset) {
    Close(false);
    return;
  }
  // An unchanged last-changed stamp and type mean the listed preset is what is shown; only
  // otherwise are the controls refilled.
  if (shown_ && preset->GetText(TElement::kLastChanged) == shown_->GetText(TElement::kLastChanged) &&
      preset->GetPresetType() == ShownType()) {
    return;
  }
  QWidget* focus = QApplication::focusWidget();
  ShowPreset(*preset, true);
  if (focus) focus->setFocus();  // a push does not move the operator's focus
}

// Only the edited mark is dropped. A later list refresh may then redisplay the listed preset over
// the panel's values.
void PresetEditor::Reset() { edited_ = false; }

// ---- loading into tuners ----

void PresetEditor::LoadCurrentIntoTuners() {
  // Loads the grid's current row, not the preset shown in the panel.
  const ElementPtr current = grid_.CurrentElement();
  if (!current) return;
  LoadIntoTuners(current->Id());
}

// One load at a time: its menu entry is off while it runs.
QCoro::Task<> PresetEditor::LoadIntoTuners(std::string preset_id) {
  FlowGuard flow(*this, loading_);
  if (!flow.Started()) co_return;
  // Only the popup action is disabled during the load, and loading_ is separate from busy_, so
  // editing goes on meanwhile.
  flow.Disable(load_action_);
  co_await LoadPresetIntoTuners(context_, tuners_, std::move(preset_id));
}

}  // namespace korvane
