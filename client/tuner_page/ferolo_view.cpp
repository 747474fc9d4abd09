/*
 * Builds the FM settings panel and maps each property code to its control in both directions.
 * ShowLive and ShowValue write a tuner's Live values into the controls, ShownValue reads them back
 * as text, and FillWorkPreset copies the shown values into a preset. Each operator edit only emits
 * Edited with its code, so the page must read the value through ShownValue afterwards. The
 * frequency's lock follows the test tone; ShowValue, the test tone click and SetSettingsEnabled
 * all re-apply it. The constructor ends with ShowNoValues, so every control starts empty until the
 * tuner reports.
 */
#include "client/tuner_page/ferolo_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <utility>

#include "client/widgets/control_factory.h"
#include "client/widgets/frequency_input.h"
#include "client/core/page_properties.h"
#include "client/widgets/panel_title.h"
#include "client/core/setting_entries.h"
#include "client/widgets/setting_check_box.h"
#include "client/widgets/station_name_edit.h"
#include "client/widgets/tab_order.h"
#include "client/widgets/value_spin_box.h"
#include "client/widgets/value_text_combo.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "model/tuner.h"

namespace korvane {

namespace {

namespace pc = property_code;

// The frequency input works in hundredths of a MHz, and kFmMin is also its starting position.
constexpr int kFmMin = 8750;   // 87,50 MHz
constexpr int kFmMax = 10800;  // 108,00 MHz
// Range of the stereo threshold spin box in dBµV, as shown by its unit label.
constexpr int kStereoMin = 20;
constexpr int kStereoMax = 50;

}  // namespace

FeroloView::FeroloView(QWidget* live_panel, QWidget* parent) : TunerFamilyView(parent) {
  setObjectName("pnlTunerFeroloMeasurement");
  auto* title = new PanelTitle(QStringLiteral("  Tuner-Einstellungen"), this);
  activate_ = new QPushButton(QStringLiteral("&Aktivieren"), title);
  activate_->setObjectName("btTunerFeroloActivate");
  save_as_ = new QPushButton(QStringLiteral("Als Preset &speichern..."), title);
  save_as_->setObjectName("btTunerFeroloSaveAs");
  save_as_->setToolTip(SaveAsPresetHint());
  title->AddWidget(activate_);
  title->AddWidget(save_as_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(title);
  layout->addWidget(BuildSettings());
  // With a null live panel the view holds only the title and the settings.
  if (live_panel) layout->addWidget(live_panel);
  layout->addStretch(1);
  // The live panel was made first; Tab still goes top to bottom.
  OrderTabsByLayout(this);
  // Runs after every control exists, because ShowValue dereferences each of them.
  ShowNoValues();
}

QWidget* FeroloView::BuildSettings() {
  settings_ = new QWidget(this);
  settings_->setObjectName("pnlTunerFeroloSettingsChange");

  name_ = new StationNameEdit(settings_);
  name_->setObjectName("edTunerFeroloName");
  // The lambdas carry only the code. The value is read later from the control, so the order of
  // edit and read does not matter.
  connect(name_, &StationNameEdit::NameEdited, this, [this] { emit Edited(pc::kName); });

  frequency_ = new FrequencyInput({"udTunerFeroloFrequency", "pnlTunerFeroloFrequency", "edTunerFeroloFrequency"},
                                  FrequencyFormat::kFm, kFmMin, kFmMax, kFmMin, settings_);
  connect(frequency_, &FrequencyInput::Changing, this, [this] { emit Edited(pc::kFrequency); });

  test_tone_ = new SettingCheckBox(QStringLiteral("Testton aktivieren"), settings_);
  test_tone_->setObjectName("cbTunerFeroloTestTone");
  // After the edit is reported, the frequency is locked or freed to match the box's new state.
  connect(test_tone_, &QCheckBox::clicked, this, [this] {
    emit Edited(pc::kTestTone);
    UpdateFrequencyLock();
  });

  antenna_a_ = new QRadioButton(QStringLiteral("Antenne A"), settings_);
  antenna_a_->setObjectName("rbTunerFeroloAntenna1");
  antenna_b_ = new QRadioButton(QStringLiteral("Antenne B"), settings_);
  antenna_b_->setObjectName("rbTunerFeroloAntenna2");
  // The ids 1 and 2 are the input values the tuner reports, and the ones ShowInput and ShownInput
  // use.
  inputs_ = new QButtonGroup(this);
  inputs_->addButton(antenna_a_, 1);
  inputs_->addButton(antenna_b_, 2);
  connect(inputs_, &QButtonGroup::buttonClicked, this, [this] { emit Edited(pc::kInput); });

  if_mpx_ = new ValueTextCombo(settings_);
  if_mpx_->setObjectName("cbTunerFeroloIFMPX");
  if_mpx_->setToolTip(QStringLiteral("IF/MPX-Filter"));
  if_mpx_->SetKeySearch(true);
  if_mpx_->SetEntries(IfMpxEntries());
  connect(if_mpx_, &QComboBox::activated, this, [this] { emit Edited(pc::kIfMpx); });

  stereo_ = MakeSpin("seTunerFeroloStereoTreshhold", kStereoMin, kStereoMax, settings_);
  connect(stereo_, &ValueSpinBox::ValueEdited, this, [this] { emit Edited(pc::kStereoTreshhold); });

  auto* antennas = new QWidget(settings_);
  auto* antenna_layout = new QHBoxLayout(antennas);
  antenna_layout->setContentsMargins(0, 0, 0, 0);
  antenna_layout->addWidget(antenna_a_);
  antenna_layout->addWidget(antenna_b_);

  // Row 0 holds name, frequency and the test tone over two columns. Row 1 holds antennas, filter
  // and the threshold with its unit. Column 6 takes the spare width.
  auto* grid = new QGridLayout(settings_);
  grid->addWidget(new QLabel(QStringLiteral("interner\nName"), settings_), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Frequenz"), settings_), 0, 2);
  grid->addWidget(frequency_, 0, 3);
  grid->addWidget(test_tone_, 0, 4, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Eingang"), settings_), 1, 0);
  grid->addWidget(antennas, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Filter"), settings_), 1, 2);
  grid->addWidget(if_mpx_, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Stereo-\nSchwelle"), settings_), 1, 4);
  auto* stereo_box = new QWidget(settings_);
  auto* stereo_layout = new QHBoxLayout(stereo_box);
  stereo_layout->setContentsMargins(0, 0, 0, 0);
  stereo_layout->addWidget(stereo_);
  stereo_layout->addWidget(new QLabel(QStringLiteral("dBµV"), stereo_box));
  grid->addWidget(stereo_box, 1, 5);
  grid->setColumnStretch(6, 1);
  return settings_;
}

// Changing the panel's state can change the frequency's, so the test tone lock is applied again
// afterwards.
void FeroloView::SetSettingsEnabled(bool enabled) {
  settings_->setEnabled(enabled);
  UpdateFrequencyLock();
}

void FeroloView::UpdateFrequencyLock() { frequency_->setEnabled(!test_tone_->IsOn()); }

void FeroloView::ShowInput(int input) {
  // Neither button is checked for an input the tuner did not tell.
  inputs_->setExclusive(false);
  antenna_a_->setChecked(input == 1);
  antenna_b_->setChecked(input == 2);
  inputs_->setExclusive(true);
}

int FeroloView::ShownInput() const {
  if (antenna_a_->isChecked()) return 1;
  return antenna_b_->isChecked() ? 2 : 0;
}

// Name, input and test tone are not needed here; FillWorkPreset skips any value that is not shown.
bool FeroloView::ShowsPresetValues() const {
  return ShownValue(pc::kFrequency) && ShownValue(pc::kIfMpx) && ShownValue(pc::kStereoTreshhold);
}

void FeroloView::ShowLive(const TBaseTuner& tuner, int code, bool known) {
  const auto* fm = dynamic_cast<const TFeroloTuner*>(&tuner);
  // A tuner of another family is ignored. When known is false the control is emptied rather than
  // left stale.
  if (fm) ShowValue(code, known ? fm : nullptr);
}

void FeroloView::ShowNoValues() {
  for (const PageProperty& property : PageProperties()) {
    // Only properties marked for this family in the page's table are touched.
    if (property.ferolo) ShowValue(property.code, nullptr);
  }
}

void FeroloView::ShowValue(int code, const TFeroloTuner* fm) {
  // Stops the name edit and the antenna group from signalling while values are set in code.
  const QSignalBlocker blocks[] = {QSignalBlocker(name_), QSignalBlocker(inputs_)};
  // Reads an int32 Live field through a member pointer. Without a tuner it yields nullopt, which
  // the controls show as empty.
  auto number = [fm](int32_t TFeroloTuner::*field) { return fm ? std::optional(fm->*field) : std::nullopt; };
  switch (code) {
    // Without a tuner the name is empty text. ShownValue then returns "" rather than nullopt.
    case pc::kName: name_->setText(fm ? QString::fromStdString(fm->LiveName) : QString()); break;
    case pc::kFrequency:
      if (fm) {
        frequency_->SetPosition(fm->LiveFrequency);
      } else {
        frequency_->ShowUnknown();
      }
      break;
    case pc::kTestTone:
      // A changed test tone may lock or free the frequency, so the lock is applied at once.
      test_tone_->ShowSetting(fm ? std::optional(fm->LiveTestTone) : std::nullopt);
      UpdateFrequencyLock();
      break;
    // 0 leaves both antenna buttons unchecked.
    case pc::kInput: ShowInput(fm ? fm->LiveInput : 0); break;
    case pc::kIfMpx: ShowChoice(if_mpx_, number(&TFeroloTuner::LiveIfMpx)); break;
    case pc::kStereoTreshhold: stereo_->ShowValue(number(&TFeroloTuner::LiveStereoTreshhold)); break;
    default: break;
  }
}

// Numbers come back as decimal text, and nullopt means the control shows nothing. The name always
// yields text, even when empty.
std::optional<std::string> FeroloView::ShownValue(int code) const {
  auto number = [](std::optional<int32_t> value) {
    return value ? std::optional(std::to_string(*value)) : std::nullopt;
  };
  switch (code) {
    case pc::kName: return name_->text().toStdString();
    case pc::kFrequency: return number(frequency_->KnownPosition());
    case pc::kTestTone:
      // The partial state stands for a value not known, so it is not reported as on or off.
      if (test_tone_->checkState() == Qt::PartiallyChecked) return std::nullopt;
      return test_tone_->IsOn() ? "1" : "0";
    // Neither checked gives nullopt; B checked gives "2".
    case pc::kInput: return ShownInput() > 0 ? number(ShownInput()) : std::nullopt;
    // No current entry (-1) gives nullopt. Otherwise the entry's value text is parsed, with 0 if
    // it is not a number.
    case pc::kIfMpx: return if_mpx_->currentIndex() < 0 ? std::nullopt : number(TextToInt(if_mpx_->Value(), 0));
    case pc::kStereoTreshhold: return number(stereo_->KnownValue());
    default: return std::nullopt;
  }
}

void FeroloView::FillWorkPreset(TBasePreset& preset) const {
  // The name is always written. The other fields are written only when their control shows a
  // value.
  preset.SetText(TElement::kName, name_->text().toStdString());
  const std::pair<int, int> values[] = {{pc::kFrequency, TFeroloPreset::kRfFrequency},
                                        {pc::kInput, TFeroloPreset::kRfInput},
                                        {pc::kIfMpx, TFeroloPreset::kFilterIfMpx},
                                        {pc::kStereoTreshhold, TFeroloPreset::kFilterStereo},
                                        {pc::kTestTone, TFeroloPreset::kAudioTesttone}};
  for (const auto& [code, index] : values) {
    // Shown text goes back to int with 0 as fallback. An empty filter leaves kFilterIfMpx as the
    // preset already had it.
    if (const std::optional<std::string> shown = ShownValue(code)) preset.SetValue(index, TextToInt(*shown, 0));
  }
}

bool FeroloView::QuickFrequencyEntry(int digit) {
  const QWidget* focus = QApplication::focusWidget();
  // A digit typed into the frequency's own edit or into the stereo spin box (or a child of it)
  // belongs there, so no quick entry opens.
  if (focus && (focus == frequency_->Edit() || focus == stereo_ || stereo_->isAncestorOf(focus))) return false;
  return frequency_->OpenEdit(digit);
}

}  // namespace korvane
