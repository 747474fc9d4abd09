#pragma once
// TunerView: the content of the tuner page ("Tunerdesk"). It shows and
// edits the settings of the tuners selected in the tree.
//  - Loading: with exactly one tuner selected the page reads that tuner's
//    settings (for the item chosen in cbTunerPreset: its current settings
//    or one of its stored tuner presets) into the tuner's Live values and
//    the controls of its family panel. The window goes on meanwhile; the
//    panel is off until the replies are in, and a load whose tuner is no
//    longer the selected one when its replies come is dropped. With several
//    tuners selected the controls keep what they showed and an edit goes to
//    all of them.
//  - Transmitting: an edit is sent `transmit_delay` seconds after the last
//    change of its property (an edit of another property sends the pending
//    one first), one request per selected tuner whose Live value differs
//    or is not known. What goes out is the value the control shows, which
//    the operator or the tuner gave: a control that shows none sends
//    nothing, and no control takes an edit while its value is loading or
//    not known (typing a whole value excepted).
//    Edits go out one after another, in the order they were made, each to
//    the tuners selected when it was made. A change of the current settings
//    of a blocked tuner is refused, one of a tuner in a booking is asked
//    for. A refused change restores the control and shows the server's
//    error in the status bar; the Live value changes only when the server
//    took the new value.
//  - Tuner presets (FM tuners on the bus): cbTunerPreset chooses the
//    current settings or tuner preset 1..63; their names are read one per
//    second; "&Aktivieren" recalls the chosen one into the current settings
//    (the settings take no edit meanwhile) and the page shows them. So it
//    does when another program or a booking recalls a preset into the
//    shown tuner's current settings.
//  - Pushed live values of a tuner update its Live values, and the controls
//    when the page shows that tuner, also while it loads: a push that comes
//    after a read was asked wins over the read's reply. From the moment a
//    tuner is selected its page shows only what it gave: a value it never
//    gave shows as an empty control (also while its read is on its way),
//    nothing of a tuner shown before, and the live display likewise.
//  - A changed state of the shown tuner hides the page (unreachable) or
//    locks it (blocked); its values are read again only when the page
//    could not show them before.
// The tree connects its three signals to TransmitPending (the selection is
// about to change), SelectionChanged (it changed) and
// ShownTunerStateChanged (the state of the shown tuner changed).
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/page_properties.h"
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
  // The tuner page became the active page through the view menu (F4): its
  // content shows, also for an unreachable tuner, and the selected tuner is
  // loaded as when the tab is picked (unless the page shows it already).
  void ShowByMenu();
  bool ContentVisible() const { return content_visible_; }
  // The timer intervals from the settings (display, transmit_delay).
  void ApplyTimings();
  // Closing: no timer runs any more, a pending edit is not sent.
  void StopTimers();
  // Keypad digit on the tuner page: opens the frequency edit with it. True
  // when it opened (the key is then the quick entry's alone).
  bool QuickFrequencyEntry(int digit);
  // A Live value of `tuner` changed (DeskState's liveValueTaken): the
  // shown tuner's control follows, also while the page loads, unless an
  // edit of it waits to go out.
  void LiveValueTaken(const TunerPtr& tuner, int code, int channel);

  // ---- the page's operations ----
  // cbTunerPresetChange: loads the page for the one selected tuner and the
  // chosen cbTunerPreset item. Completes when the page is loaded or the
  // load was dropped (a newer load took over).
  QCoro::Task<> LoadPage();
  // A load awaits its replies.
  bool LoadRunning() const { return load_running_; }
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
  // Which settings of `tuner` the page shows and edits: the chosen item of
  // cbTunerPreset for an FM tuner with presets of its own, else 0 (its
  // current settings).
  int PresetIdFor(const TBaseTuner& tuner) const;

 public slots:
  // The tree's selection is about to change: a pending edit goes out now
  // (tDisplayCacheTimerTimer, also the delayed transmit itself).
  void TransmitPending();
  // The tree's selection changed (context.selected_tuners is new): the
  // tuner preset chooser is refilled and the page loaded.
  void SelectionChanged();
  // The state or the blocked flag of the shown tuner changed (a push, a
  // block): the page hides or locks; it reads the tuner's values only when
  // it could not show them before.
  void ShownTunerStateChanged();
  // A stored preset of `tuner` was recalled into its current settings by
  // another program or a booking (DeskState's presetRecalled): a page that
  // shows them loads them again.
  void PresetRecalled(const TunerPtr& tuner);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A tuner an edit goes to, and the preset of it that the edit changes.
  struct Target {
    std::string id;
    int preset = 0;
  };
  // An edit as it was when it left the controls: the value its control
  // showed, which the operator or the tuner gave.
  struct Edit {
    int code = 0;
    std::string family;  // of the first selected tuner, whose controls showed it
    std::string value;
    // A new PID: the channel's mode as the box shows it, which goes first
    // when it differs (none: a grayed box, which never goes out).
    std::optional<std::string> mode;
    int channel = 1;  // the audio channel shown
    std::vector<Target> targets;
    bool stored_preset = false;  // a stored tuner preset: no check
  };
  // One change of the outgoing queue (an edit, a recall).
  using Change = std::function<QCoro::Task<>()>;

  void BuildPresetPanel();
  void FillPresetChooser(const TBaseTuner& tuner);
  void StopNameReading();
  QCoro::Task<> ReadNextPresetName();
  void ActivateClicked();
  QCoro::Task<> Recall(std::vector<std::string> ids, int chosen);
  int ChosenPreset() const;
  TunerFamilyView* FamilyViewOf(const TBaseTuner& tuner) const;
  void ShowFamilyPanel(const TBaseTuner* tuner);
  void SetContentVisible(bool visible);
  // What the state of the one shown tuner decides: the enabling of its
  // panel (blocked) and the satellite notice.
  void ApplyTunerState(const TBaseTuner& tuner);
  void UpdateActivateButton(const TBaseTuner& tuner);
  bool MayPoll() const;
  // The one selected tuner when it is `id`; null when the selection moved.
  TunerPtr ShownTuner(const std::string& id) const;

  // Loading, step by step. Each step is false when the load was dropped.
  QCoro::Task<> Load(bool keep_content);
  bool IsCurrentLoad(uint64_t load) const { return load == load_generation_; }
  QCoro::Task<bool> ReadLive(std::string id, int code, int preset, int channel, uint64_t load);
  QCoro::Task<bool> LoadDorvex(std::string id, bool reception, uint64_t load);
  void SetLoadRunning(bool running);
  void FinishLoad(const TBaseTuner* tuner);
  // A load under way comes to nothing (its tuner went out of reach).
  void DropLoad();

  // Transmitting.
  // None when the control of `code` shows no value: nothing to send.
  std::optional<Edit> TakeEdit(int code) const;
  void Enqueue(Change change);
  QCoro::Task<> SendQueued();
  QCoro::Task<> SendEdit(Edit edit);
  QCoro::Task<> SendChange(std::string id, Edit edit, int preset_id);
  // One value to one tuner; a refusal restores the control.
  QCoro::Task<> SendValue(std::string id, int code, int preset_id, int channel, std::string value);
  void RunFollowUp(const TBaseTuner& tuner, int code, int preset_id);
  void RestoreControl(const std::string& tuner_id, int code);
  // The control of `code` shows the tuner's Live value, or nothing when the
  // tuner never gave it.
  void ShowLiveValue(const TBaseTuner& tuner, int code);
  // Every control of the tuner's family panel so (a load begins).
  void ShowKnownValues(const TBaseTuner& tuner);
  // Whether sending the value could change the tuner: its Live value
  // differs or is unknown for that preset.
  bool WouldChange(const TBaseTuner& tuner, int preset_id, const PageValue& value) const;
  bool AnyChange(const TBaseTuner& tuner, int preset_id, const std::vector<PageValue>& values) const;
  // CheckTunersBeforeChange for the tuners of a change (each with the
  // preset the change goes to) and the values it sends to a tuner of
  // `family`.
  struct Checked {
    TunerPtr tuner;
    int preset = 0;
  };
  bool CheckTuners(const std::vector<Checked>& tuners, const std::string& family,
                   const std::vector<PageValue>& values);
  // The family panels take edits: not while a load or a recall runs.
  void UpdateEditable();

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
  // FUpdating of the page: edits are not sent. Set from the start of a load
  // until the page is loaded (a load that stops because the page is not in
  // front leaves it set).
  bool loading_ = false;
  bool load_running_ = false;    // a load awaits replies
  uint64_t load_generation_ = 0;  // the newest load; older ones drop their replies
  std::string loaded_id_;         // the tuner whose values the page shows
  std::deque<Change> changes_;    // edits and recalls waiting to go out
  bool sending_ = false;          // the queue is being sent
  bool recalling_ = false;
  bool content_visible_ = true;
};

}  // namespace korvane
