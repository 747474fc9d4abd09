#pragma once
// PresetEditor: the panel under the preset list (pnlPresetSettings) where
// an operator creates a preset of either family, changes the name, comment
// and reception values of one, and stores it on the server.
//  - It opens for a new preset (the main menu's and the list's "new"
//    entries) or for the list's current row (double click, Enter, "Preset
//    &bearbeiten"). With unsaved changes it first asks whether to save
//    them; Cancel keeps everything, and a save that fails keeps the editor
//    as it is.
//  - It keeps the id of the preset it shows and a copy of that preset as
//    it was when the editor was filled, stamp included. "Übernehmen"
//    builds the preset from that copy and the controls and sends it (`add`
//    for a new one, `write` for one the server has), so the write carries
//    the stamp of the values the operator saw: when another operator
//    changed the preset since, the server refuses it instead of losing
//    that change, even when the change already reached the list. Only a
//    successful reply changes the preset in the list (through DeskState,
//    so the lists follow). After such a refusal the operator is told and
//    the editor shows the preset as it now is, so a second save is made
//    from current values; any other refusal keeps the editor open with
//    the operator's values.
//  - Opening, saving, deleting and loading await the server without
//    holding the window: meanwhile the editor's panel (or the menu entry)
//    is disabled, the cursor shows that the program works, and a second
//    click starts nothing.
//  - A satellite preset's three audio channels are edited on tabs, in the
//    editor's own work copies; showing a channel never changes it.
//  - While it holds no changes it follows another client's change of the
//    shown preset (values and stamp together), and closes when that preset
//    is deleted. With changes it keeps them and the stamp they were made
//    on; their save is then refused as above (or creates the preset anew
//    when it was deleted).
// It also adds the list's pop-up entries: new Ferolo / Dorvex preset,
// edit, and "Preset in Tuner &laden" (preset_loader.h).
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "model/dorvex_audio.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSpinBox;
class QTabBar;

namespace korvane {

class AudioOnBox;
class ClientContext;
class FrequencyInput;
class TBasePreset;
class TGridView;
class TunerView;
class ValueTextCombo;

class PresetEditor : public QWidget {
  Q_OBJECT

 public:
  PresetEditor(ClientContext& context, TGridView& grid, TunerView& tuners, QWidget* parent = nullptr);

  // ---- opening ----
  // A new preset of a family ("ferolo" / "dorvex"): btPresetFeroloNewClick,
  // pmPresetFunctionDorvexNewClick. Starts the flow below.
  void NewPreset(std::string_view type);
  // The preset of the list with this id (sgPresetsDblClick).
  void OpenPreset(const QString& id);
  // Asks to save pending changes, then shows the preset with this id (read
  // anew from the server first), or a new preset of the type word when
  // none has it. False when the operator cancelled, the save failed (the
  // editor is as it was) or another flow of the editor runs.
  QCoro::Task<bool> ConfirmSavePreset(std::string id, std::string type);
  // Fills the editor from a preset (`exists`: the server has it).
  void ShowPreset(const TBasePreset& preset, bool exists);

  // ---- the buttons ----
  // Übernehmen: sends add or write; true on success (the editor closes).
  QCoro::Task<bool> Apply();
  // Abbrechen: closes the editor and drops its changes.
  void Cancel();
  // Löschen: deletes the shown preset through the list.
  QCoro::Task<> DeleteShown();

  // ---- what the main window tells it ----
  // The preset list changed (a push, a reload): an editor without changes
  // shows the new state of its preset, or closes when it is gone.
  void PresetsChanged();
  // The lists were reloaded: the edited mark is cleared.
  void Reset();

  bool IsEdited() const { return edited_; }
  // A flow of the editor (open, save, delete) awaits the server.
  bool IsBusy() const { return busy_; }
  bool IsLoading() const { return loading_; }
  bool IsNew() const { return is_new_; }
  // The id of the shown preset ("" for a new one).
  std::string ShownId() const;
  // The editor's work copy of an audio channel (1..3).
  const TDorvexAudio& WorkChannel(int channel) const { return audio_[static_cast<size_t>(channel - 1)]; }

 private:
  QWidget* BuildCommon();
  QWidget* BuildFerolo();
  QWidget* BuildDorvex();
  QWidget* BuildAudio();
  void AddPopupEntries();

  QCoro::Task<bool> ShowFromServer(std::string id, std::string type);
  // Reads the listed preset anew and shows it; false when it could not be
  // read (the editor keeps what it showed).
  QCoro::Task<bool> ReadAndShow(std::string id);
  // Sends the editor's preset; the body of Apply.
  QCoro::Task<bool> Save();
  // The server refused the write of the preset `id` as made from an older
  // state of it: the operator is told, and the editor shows it as it is.
  QCoro::Task<> ShowChangedMeanwhile(std::string id);
  // The shown preset is in the list, of the family the editor shows.
  bool ShownIsListed() const;
  // The first edit field takes the keyboard.
  void FocusName();

  // MarkPresetEdited: the editor holds changes.
  void MarkEdited();
  void Close(bool focus_grid);
  void FillFromControls(TBasePreset& preset) const;
  std::string ShownType() const;

  // The LNB rule: "Universal" shows the polarisation, every other supply
  // the LO frequency.
  void ShowLnbChoice();
  // The channel of the shown tab into the audio controls (no edit).
  void ShowChannel();
  // OnPresetDorvexAudioChange: the operator changed an audio control.
  void OnAudioEdit(int code);
  void EnableAudioValues();
  void UpdateAudioTabCaptions();
  int ShownChannel() const;

  void LoadCurrentIntoTuners();
  QCoro::Task<> LoadIntoTuners(std::string preset_id);

  ClientContext& context_;
  TGridView& grid_;
  TunerView& tuners_;

  // Common part.
  QLineEdit* name_ = nullptr;     // edPresetName
  QLineEdit* comment_ = nullptr;  // edPresetComment
  QLineEdit* id_ = nullptr;       // edPresetId (hidden)
  QLineEdit* type_ = nullptr;     // edPresetType (hidden)
  QPushButton* apply_ = nullptr;  // btPresetApply
  QPushButton* delete_ = nullptr; // btPresetDelete
  QPushButton* cancel_ = nullptr; // btPresetCancel

  // Ferolo part.
  QWidget* ferolo_ = nullptr;  // PnlPresetFeroloSubSettings
  FrequencyInput* fm_frequency_ = nullptr;
  QButtonGroup* inputs_ = nullptr;
  QRadioButton* antenna_a_ = nullptr;
  QRadioButton* antenna_b_ = nullptr;
  ValueTextCombo* if_mpx_ = nullptr;
  QSpinBox* stereo_ = nullptr;

  // Dorvex part.
  QWidget* dorvex_ = nullptr;  // pnlPresetDorvexSubSettings
  FrequencyInput* sat_frequency_ = nullptr;
  ValueTextCombo* lnb_ = nullptr;
  QLabel* polarisation_label_ = nullptr;
  ValueTextCombo* polarisation_ = nullptr;
  QLabel* lo_label_ = nullptr;
  FrequencyInput* lo_frequency_ = nullptr;
  ValueTextCombo* demod_mode_ = nullptr;
  QSpinBox* demod_rate_ = nullptr;
  ValueTextCombo* puncture_rate_ = nullptr;
  QTabBar* tabs_ = nullptr;
  AudioOnBox* audio_on_ = nullptr;
  QSpinBox* pid_ = nullptr;
  ValueTextCombo* out_ = nullptr;
  QSpinBox* level_ = nullptr;

  QAction* load_action_ = nullptr;  // pmPresetFunctionLoad

  bool edited_ = false;  // FPresetEdited
  bool is_new_ = false;  // FPresetIsNew
  bool filling_ = false; // the program fills the controls: no edit
  bool busy_ = false;    // opening, saving or deleting awaits the server
  bool loading_ = false; // a preset goes into the tuners
  // The shown preset as the editor was filled from it, with its stamp: a
  // write is made from it, never from the listed preset, which pushes may
  // have changed meanwhile.
  std::shared_ptr<const TBasePreset> shown_;
  std::array<TDorvexAudio, 3> audio_;  // FAudio[1..3]
};

}  // namespace korvane
