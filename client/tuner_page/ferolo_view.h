#pragma once
// FeroloView: the FM panel of the tuner page (pnlTunerFeroloMeasurement).
// Under "  Tuner-Einstellungen" the settings of an FM tuner, each edit
// reported with its property code:
//   name (1, at most 8 characters), frequency 87,50..108,00 MHz (2), test
//   tone (3; while it is on the frequency cannot be changed), antenna A/B
//   (4), IF/MPX filter (5), stereo threshold 20..50 dBµV (6); each shows
//   nothing until the tuner gave its value;
// the buttons "&Aktivieren" (recall the chosen tuner preset; the tuner page
// runs it) and "Als Preset &speichern..."; below them the live values and
// RDS data (the live display's FM panel).
#include "client/tuner_page/tuner_family_view.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace korvane {

class FrequencyInput;
class SettingCheckBox;
class StationNameEdit;
class TFeroloTuner;
class ValueSpinBox;
class ValueTextCombo;

class FeroloView : public TunerFamilyView {
  Q_OBJECT

 public:
  // `live_panel`: the live display's FM panel, shown below the settings.
  FeroloView(QWidget* live_panel, QWidget* parent = nullptr);

  void ShowLive(const TBaseTuner& tuner, int code, bool known) override;
  void ShowNoValues() override;
  std::optional<std::string> ShownValue(int code) const override;
  void FillWorkPreset(TBasePreset& preset) const override;
  bool QuickFrequencyEntry(int digit) override;

  // pnlTunerFeroloSettingsChange with its children; the frequency follows
  // the test tone as well.
  void SetSettingsEnabled(bool enabled);
  QPushButton* ActivateButton() const { return activate_; }
  // "Als Preset &speichern..." (save_as_preset.h runs it).
  QPushButton* SaveAsButton() const { return save_as_; }
  // The antenna the buttons show: 1 (A), 2 (B), 0 when neither is checked.
  int ShownInput() const;
  // Frequency, filter and stereo threshold show a value (a preset takes
  // them as shown).
  bool ShowsPresetValues() const;
  FrequencyInput* Frequency() const { return frequency_; }

 private:
  QWidget* BuildSettings();
  // The frequency can be changed only while the test tone is off.
  void UpdateFrequencyLock();
  // The control of `code` shows the tuner's Live value; nothing without
  // a tuner.
  void ShowValue(int code, const TFeroloTuner* tuner);
  void ShowInput(int input);

  QWidget* settings_ = nullptr;  // pnlTunerFeroloSettingsChange
  StationNameEdit* name_ = nullptr;
  FrequencyInput* frequency_ = nullptr;
  SettingCheckBox* test_tone_ = nullptr;
  QButtonGroup* inputs_ = nullptr;
  QRadioButton* antenna_a_ = nullptr;
  QRadioButton* antenna_b_ = nullptr;
  ValueTextCombo* if_mpx_ = nullptr;
  ValueSpinBox* stereo_ = nullptr;
  QPushButton* activate_ = nullptr;
  QPushButton* save_as_ = nullptr;
};

}  // namespace korvane
