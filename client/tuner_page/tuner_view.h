#pragma once
// TunerView: the content of the tuner page ("Tunerdesk"). It shows and
// edits the settings of the tuners selected in the tree.
//  - Loading: with exactly one tuner selected the page reads that tuner's
//    settings (for the item chosen in cbTunerPreset: its current settings
//    or one of its stored tuner presets) into the tuner's Live values and
//    the controls of its family panel. With several tuners selected the
//    controls keep what they showed and an edit goes to all of them.
//  - Transmitting: an edit is sent `transmit_delay` seconds after the last
//    change of its property (an edit of another property sends the pending
//    one first), one request per selected tuner whose Live value differs.
//    A change of the current settings of a blocked tuner is refused, one of
//    a tuner in a booking is asked for. A refused change restores the
//    control and shows the server's error in the status bar; the Live
//    value changes only when the server took the new value.
//  - Tuner presets (FM tuners on the bus): cbTunerPreset chooses the
//    current settings or tuner preset 1..63; their names are read one per
//    second; "&Aktivieren" recalls the chosen one into the current settings.
//  - Pushed live values of a tuner update its Live values, and the controls
//    when the page shows that tuner.
// The tree connects its three signals to TransmitPending (the selection is
// about to change), SelectionChanged (it changed) and
// ShownTunerStateChanged (the state of the shown tuner changed).
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/tuner.h"
#include "platform/item_list.h"

class QLabel;
class QPushButton;
class QTimer;

namespace korvane {

class ClientContext;
class DorvexView;
class FeroloView;
class LiveDisplay;
class TBasePreset;
class TunerFamilyView;
class ValueTextCombo;

class TunerView : public QWidget {
  Q_OBJECT

 public:
  explicit TunerView(ClientContext& context, QWidget* parent = nullptr);
  ~TunerView() override;

  // ---- the main window's side ----
  // Whether the tuner page is the active page (default: always).
  void SetActivePageTest(std::function<bool()> test) { is_active_page_ = std::move(test); }
  // The operator picked a page on the page control (pcViewsChange).
  void PagePicked(bool tuner_page_active);
  // The tuner page became the active page through the view menu: its
  // content shows, nothing is loaded.
  void ShowContent();
  bool ContentVisible() const { return content_visible_; }
  // The timer intervals from the settings (display, transmit_delay).
  void ApplyTimings();
  // Closing: no timer runs any more, a pending edit is not sent.
  void StopTimers();
  // Keypad digit on the tuner page: opens the frequency edit with it.
  bool QuickFrequencyEntry(int digit);
  // A pushed live value of `tuner` ("changed" with Object "tuner state").
  void LiveValueChanged(const TunerPtr& tuner, const ItemList& push);

  // ---- the page's operations ----
  // cbTunerPresetChange: loads the page for the one selected tuner and the
  // chosen cbTunerPreset item.
  void LoadPage();
  // An edit of property `code`; 0 sends a pending edit now.
  void ScheduleTransmit(int code);
  // Whether a change of `preset`'s values (property `code`, -1 all) may go
  // to the selected tuners: false after the "blocked" warning or a No to
  // the "in a booking" question. Used by the preset editor too.
  bool CheckTunersBeforeChange(const TBasePreset& preset, int code);

  LiveDisplay& Live() { return *live_; }
  FeroloView& Ferolo() { return *ferolo_; }
  DorvexView& Dorvex() { return *dorvex_; }
  int PendingCode() const { return pending_code_; }
  // Which of the tuner's presets its Live values mirror (0: the current
  // settings); none while they are unknown (the tuner was never loaded).
  // Unknown Live values never count as equal to a value to be sent.
  std::optional<int> MirroredPreset(const TBaseTuner& tuner) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public slots:
  // The tree's selection is about to change: a pending edit goes out now
  // (tDisplayCacheTimerTimer, also the delayed transmit itself).
  void TransmitPending();
  // The tree's selection changed (context.selected_tuners is new): the
  // tuner preset chooser is refilled and the page loaded.
  void SelectionChanged();
  // The state of the shown tuner changed: as a selection change.
  void ShownTunerStateChanged();

 private:
  struct Mirror;

  void BuildPresetPanel();
  void FillPresetChooser(const TBaseTuner& tuner);
  void StopNameReading();
  void ReadNextPresetName();
  void ActivatePreset();
  int ChosenPreset() const;
  int PresetIdFor(const TBaseTuner& tuner) const;
  TunerFamilyView* FamilyViewOf(const TBaseTuner& tuner) const;
  void ShowFamilyPanel(const TBaseTuner* tuner);
  void SetContentVisible(bool visible);
  bool MayPoll() const;

  // Loading, step by step.
  bool LoadName(TBaseTuner& tuner, int preset);
  void LoadFerolo(TFeroloTuner& tuner, int preset);
  void LoadDorvex(TDorvexTuner& tuner);
  bool ReadLive(TBaseTuner& tuner, int code, int preset, int channel);
  void FinishLoad(const TBaseTuner* tuner);

  // Transmitting.
  void SendChange(const TunerPtr& tuner, const TBasePreset& work, int code, int preset_id, int channel);
  bool SendProperty(const TunerPtr& tuner, int code, int preset_id, int channel, const std::string& value);
  void RunFollowUp(const TBaseTuner& tuner, int code);
  void RestoreControl(const std::string& tuner_id, int code);
  // Whether sending `value` could change the tuner: its Live value differs
  // or is unknown for that preset.
  bool WouldChange(const TBaseTuner& tuner, int preset_id, int code, int channel, const std::string& value) const;
  bool AnyChange(const TBaseTuner& tuner, const TBasePreset& preset, int code) const;
  void ShowRefusal(const TBaseTuner& tuner, std::string_view what);

  void SetMirroredPreset(const TunerPtr& tuner, int preset);

  ClientContext& context_;
  std::function<bool()> is_active_page_ = [] { return true; };

  QWidget* content_ = nullptr;
  QWidget* preset_panel_ = nullptr;  // pnlTunerSettingsTunerPresets
  ValueTextCombo* preset_chooser_ = nullptr;  // cbTunerPreset
  QPushButton* read_names_ = nullptr;         // btTunerReadPresetNames
  LiveDisplay* live_ = nullptr;
  FeroloView* ferolo_ = nullptr;
  DorvexView* dorvex_ = nullptr;

  QTimer* transmit_timer_ = nullptr;   // tDisplayCacheTimer
  QTimer* name_timer_ = nullptr;       // tPresetNameReadTimer
  int pending_code_ = 0;               // its Tag: the property of the pending edit
  int next_name_ = 0;                  // its Tag: the next preset name, -1 while one is read
  bool loading_ = false;               // FUpdating of the page: edits are not sent
  bool transmitting_ = false;
  bool content_visible_ = true;
  std::vector<Mirror> mirrors_;
};

}  // namespace korvane
