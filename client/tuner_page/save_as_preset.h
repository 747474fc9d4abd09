#pragma once
// Saving the settings of the first selected tuner ("Als Preset
// &speichern..." on both family panels of the tuner page).
//
// The dialog "Speichern unter" (TfrmSaveAsPreset) offers two targets:
//  - "in Preset-Liste": a new preset of the tuner's family, named by the
//    operator, added on the server. An FM preset takes the values the
//    tuner page's controls show when they show that tuner alone (an edit
//    not sent yet included); with several tuners selected they may still
//    show another tuner's, and the first selected tuner's own known values
//    go in. A satellite preset takes the tuner's known settings (Live
//    values) with its three audio channels.
//  - "in Tuner Preset": a tuner of the same family. An FM tuner takes the
//    values into its stored tuner preset 1..63 (only tuners that have
//    stored presets are offered: a tuner without them would take the
//    values into its current settings); a satellite tuner takes them into
//    its current settings. A satellite tuner without reception control
//    ("dorvexa") gives and takes only its audio channels.
// A save takes the settings of the preset the page shows (a stored tuner
// preset of an FM tuner, else the current settings), and only when the
// tuner gave every value the save writes (saved_values.h): otherwise
// nothing is written anywhere and a box names the values not known. A
// refused request is shown in the status bar; a new preset enters the
// preset list only when the server took it. While the requests await
// their replies the save buttons are off and the busy cursor shows.
#include <QDialog>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace korvane {

class ClientContext;
class SavedValues;
class TBasePreset;
class TBaseTuner;
class TunerView;
class ValueTextCombo;
struct KnownValue;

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
  std::vector<std::string> TargetEntries(const TBaseTuner& source) const;
  QCoro::Task<> SaveIntoTuner(std::string source_id, std::string target_id, int preset_number);
  QCoro::Task<> SaveIntoList(std::string source_id, std::string name);
  std::shared_ptr<TBasePreset> PresetOf(const TBaseTuner& source) const;
  // The settings of the tuner that the page shows: 0 its current ones, n
  // its stored tuner preset n (chosen on the page).
  int ShownPreset(const TBaseTuner& tuner) const;
  // The tuner's Live value when it gave it for `preset`; none otherwise.
  std::optional<std::string> KnownLive(const TBaseTuner& tuner, int preset, int code, int channel) const;
  // What a save takes from the source: FM the four reception values,
  // satellite the reception (when asked) and the three audio channels.
  // `shown` holds the values as the page's controls show them when they
  // show the source: the operator's edit not yet sent is taken from there.
  SavedValues ValuesOf(const TBaseTuner& source, bool reception, const TBasePreset* shown = nullptr) const;
  // The box that names what the save would have needed.
  void TellUnknown(const TBaseTuner& source, const SavedValues& values) const;
  // True when the target took the value.
  QCoro::Task<bool> Send(std::string target_id, KnownValue value, int preset_number);

  ClientContext& context_;
  TunerView& tuners_;
  TfrmSaveAsPreset* dialog_ = nullptr;
  bool running_ = false;
};

}  // namespace korvane
