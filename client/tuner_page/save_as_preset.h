#pragma once
// Saving the settings of the first selected tuner ("Als Preset
// &speichern..." on both family panels of the tuner page).
//
// The dialog "Speichern unter" (TfrmSaveAsPreset) offers two targets:
//  - "in Preset-Liste": a new preset of the tuner's family, named by the
//    operator, added on the server. An FM preset takes the values the
//    tuner page's controls show, a satellite preset the tuner's known
//    settings (Live values) with its three audio channels.
//  - "in Tuner Preset": a tuner of the same family. An FM tuner takes the
//    values into its stored tuner preset 1..63 (only tuners that have
//    stored presets are offered: a tuner without them would take the
//    values into its current settings); a satellite tuner takes them into
//    its current settings. A satellite tuner without reception control
//    ("dorvexa") gives and takes only its audio channels.
// Settings the client has not read yet are never written anywhere: the
// operator is told instead. A refused request is shown in the status bar;
// a new preset enters the preset list only when the server took it. While
// the requests await their replies the save buttons are off and the busy
// cursor shows.
#include <QDialog>

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace korvane {

class ClientContext;
class TBasePreset;
class TBaseTuner;
class TunerView;
class ValueTextCombo;

class TfrmSaveAsPreset : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSaveAsPreset(QWidget* parent = nullptr);

  // Before each showing: the tuners offered ("<id>|<name>"), the one chosen
  // first, and whether preset numbers are asked (FM). "in Tuner Preset" is
  // checked when a tuner is offered, the name is emptied.
  void Prepare(const std::vector<std::string>& tuner_entries, const std::string& chosen_id, bool preset_numbers);

  bool ToTunerPreset() const;
  std::string PresetName() const;
  std::string TargetTunerId() const;  // value part of the chosen entry
  int PresetNumber() const;

 private:
  // rbPresetListClick: each choice enables its own controls.
  void UpdateEnabling();

  QRadioButton* to_list_ = nullptr;   // rbPresetList
  QLineEdit* name_ = nullptr;         // edPresetName
  QRadioButton* to_tuner_ = nullptr;  // rbTunerPreset
  ValueTextCombo* tuners_ = nullptr;  // cbTunerList
  QLabel* preset_label_ = nullptr;    // lblPreset
  QSpinBox* preset_ = nullptr;        // udPreset (with its edit edPreset)
  QPushButton* ok_ = nullptr;         // btIOK
};

class SaveTunerAsPreset : public QObject {
  Q_OBJECT

 public:
  // Connects the two save buttons of the tuner page; the dialog is made
  // once, on `window`. A new preset goes into DeskState, which the preset
  // list follows.
  SaveTunerAsPreset(ClientContext& context, TunerView& tuners, QWidget* window);

  // btTunerSaveAsClick. Completes when the server answered the save.
  QCoro::Task<> Run();
  bool Running() const { return running_; }
  TfrmSaveAsPreset& Dialog() { return *dialog_; }

 private:
  // One value for the target tuner, from the source's Live values.
  struct Value {
    int code;
    int channel;
    std::string text;
  };

  std::vector<std::string> TargetEntries(const TBaseTuner& source) const;
  QCoro::Task<> SaveIntoTuner(std::string source_id, std::string target_id, int preset_number);
  QCoro::Task<> SaveIntoList(std::string source_id, std::string name);
  std::shared_ptr<TBasePreset> PresetOf(const TBaseTuner& source) const;
  // What goes into the target: FM the four reception values, satellite the
  // reception (when both have it) and the channels whose mode was read.
  std::vector<Value> ValuesFor(const TBaseTuner& source, bool reception) const;
  // Whether the client has read the settings the save would take from the
  // tuner's Live values (a satellite tuner's reception only when asked).
  bool LiveValuesKnown(const TBaseTuner& tuner, bool with_reception) const;
  // True when the target took the value.
  QCoro::Task<bool> Send(std::string target_id, Value value, int preset_number);

  ClientContext& context_;
  TunerView& tuners_;
  TfrmSaveAsPreset* dialog_ = nullptr;
  bool running_ = false;
};

}  // namespace korvane
