#pragma once
// TunerTree: the tuner tree tvTunerList on the left of the main window and
// the tuner management of its popup menu pmTunerFunction.
//
// The tree shows every tuner of the server under the root of its family
// ("Ferolox", "Dorvex"), with a picture of its state and a padlock when it
// is blocked. It is always expanded; several tuners can be selected with
// Ctrl and Shift, but only tuners of one family (siblings), so the
// selection never mixes the families; roots cannot be selected. A right
// click selects the node under the mouse, a double click edits it.
//
// The selection is kept in context.selected_tuners (selection order). The
// tuner view follows it through three signals:
//  - SelectionChanging(): the selection is about to change (the selected
//    tuners are still the old ones): send a pending delayed edit now.
//  - SelectionChanged(): context.selected_tuners holds the new selection:
//    refill the tuner preset combo when the first selected tuner has tuner
//    presets (BookingPresetNr() > 0; a tuner without interface has none),
//    choose its first entry and load the tuner page.
//    It also comes alone (without SelectionChanging), once, when selected
//    tuners were deleted, here or by another client.
//  - ShownTunerStateChanged(tuner): the state or the blocked flag of the
//    focused tuner changed (a push, an edit, a block). It comes alone: the
//    selection is the same, and the page updates only what depends on the
//    state (hidden for an unreachable tuner, locked for a blocked one).
//
// The tree follows DeskState: it shows the client's tuners as they come,
// change, get a new id, change state and go, and is rebuilt in one pass
// after a full reload. Nodes are found by id through a map kept with them,
// and each level stays sorted by name: a tuner that arrives is put in its
// place, one whose name changed moves to its new place.
//
// Every operation of the popup menu is a flow that awaits the server: the
// window goes on meanwhile. One flow runs at a time; while it runs the
// entries that start flows are off, and a second trigger (the main menu, a
// double click) starts nothing. The operator waits with a busy cursor. A
// change is taken into the client's copy (through DeskState) only when the
// server accepted it; a refused one is shown in the status bar and the
// tuner is read back from the server. A refused save of the properties
// dialog is then told in a box as well, as the editors tell theirs, in
// German where the program knows the reason (another operator changed or
// deleted the tuner meanwhile), saying whether the tuner could be read
// again; unless the tuner is gone, the dialog then comes back: the tuner
// as read again with the operator's changes on it (only the fields the
// operator changed; the others show the other operator's values), to be
// saved with the stamp read (when the read got no answer, with what the
// operator left, and OK reads first) or dropped. Across an await, a
// message box or the properties dialog the flows keep ids and find the
// tuners again: a tuner another operator deleted meanwhile is left alone.
#include <QTreeWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/core/reply.h"
#include "client/tree/tree_images.h"
#include "client/tree/tuner_settings_copy.h"
#include "model/tuner.h"
#include "platform/item_list.h"

class QAction;
class QMenu;

namespace korvane {

class ClientContext;
class TunerPropertiesDialog;

class TunerTree : public QTreeWidget {
  Q_OBJECT

 public:
  enum class Family { kFerolo = 1, kDorvex = 2 };

  explicit TunerTree(ClientContext& context, QWidget* parent = nullptr);
  ~TunerTree() override;

  // ---- nodes (DeskState's signals and the operations below) ----
  // Puts the tuner's node in its place under its family root (made on
  // first use).
  QTreeWidgetItem* AddTunerNode(const TunerPtr& tuner);
  void RemoveTunerNode(const TunerPtr& tuner);
  // The tuner's name or blocked flag may have changed.
  void TunerChanged(const TunerPtr& tuner);
  // Shows the picture of the tuner's state (stored by DeskState); a change
  // of what the focused tuner's picture shows is told to the tuner page.
  void ShowTunerState(const TunerPtr& tuner);
  // After a full reload: exactly the state's tuners, sorted, in one pass.
  void ShowAllTuners();
  // Empties the tree (the window closes).
  void Clear();

  QTreeWidgetItem* FindTunerNode(const TunerPtr& tuner) const;
  QTreeWidgetItem* FindTunerNodeById(std::string_view id) const;
  static TunerPtr TunerOf(const QTreeWidgetItem* node);
  QTreeWidgetItem* FamilyRoot(Family family) const;

  // ---- operations of the popup menu ----
  // Each is a flow; a caller may drop the task, it runs on by itself.
  QCoro::Task<> AddTuner(Family family);  // pmTunerFunctionAddClick
  QCoro::Task<> EditTuner();              // pmTunerFunctionEditClick
  QCoro::Task<> DeleteTuners();           // pmTunerFunctionDeleteClick
  QCoro::Task<> BlockTuners();            // pmTunerFunctionBlockClick
  QCoro::Task<> CopySettings();           // pmTunerFunctionCopyClick
  QCoro::Task<> PasteSettings();          // pmTunerFunctionPasteClick
  // A flow runs (it awaits the server, a box or the dialog).
  bool FlowRunning() const { return flow_running_; }
  // pmTunerFunctionPopup: enables the menu's entries.
  void UpdatePopup();
  QMenu* Popup() const { return popup_; }
  bool HasCopy() const { return copy_.has_value(); }

  // The properties dialog (made on first use, parent: the main window).
  TunerPropertiesDialog& PropertiesDialog();
  // How the dialog is shown: modal to the window, true for OK. Tests fill
  // the dialog and answer in place of an operator.
  using DialogRunner = std::function<bool(TunerPropertiesDialog&)>;
  void SetDialogRunner(DialogRunner runner) { run_dialog_ = std::move(runner); }

 signals:
  void SelectionChanging();
  void SelectionChanged();
  void ShownTunerStateChanged(const TunerPtr& tuner);
  // "Tuner &scannen": the main window runs the address-range scan.
  void ScanRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  class RunningFlow;
  class SelectionBatch;

  void BuildPopup();
  void FollowState();
  QTreeWidgetItem* EnsureFamilyRoot(Family family);
  QTreeWidgetItem* MakeNode(const TunerPtr& tuner);
  void NodeRenamed(const std::string& old_id, const TunerPtr& tuner);
  // Shows the tuner's state and padlock; true when the picture changed.
  bool ShowState(QTreeWidgetItem* node, const TBaseTuner& tuner);
  void AnnounceStateOf(QTreeWidgetItem* node);
  void KeepSorted(QTreeWidgetItem* node);
  void SelectAlone(QTreeWidgetItem* node);
  // Deletes the node without telling anyone; true when it was selected.
  bool RemoveNodeQuietly(QTreeWidgetItem* node);
  // Selected tuners went: the tuner page learns it (once per batch).
  void SelectionShrank();

  // tvTunerListChange: the selection of the tree becomes the context's.
  void OnItemSelectionChanged();
  void KeepSiblingsOnly();
  void RunSelectionChange();
  void RebuildSelectedTuners();
  bool IsSelected(const TunerPtr& tuner) const;

  bool RunDialog();
  // "get timestamp", and "read" when the stamp differs; false when the
  // server or this client no longer has the tuner.
  QCoro::Task<bool> RefreshTuner(std::string id);
  // "write" of `properties` under `old_id`: the server's reply, none
  // without one.
  QCoro::Task<std::optional<Reply>> WriteTuner(std::string old_id, ItemList properties);
  std::string TakeWrite(const std::string& old_id, const ItemList& properties, const ItemList& reply);
  // The tuner read again from the server ("read"), as after a refused save.
  enum class ReadAgain { kRead, kGone, kUnread };
  QCoro::Task<ReadAgain> ReadTunerAgain(std::string id);
  // What one OK of the properties dialog came to: the edit is done (saved
  // under `saved_id`, or dropped), or the dialog is shown again. Its
  // changes (`edits`, what the operator changed against what the dialog
  // showed, `shown`, over every showing) go onto `base`, the tuner as last
  // read, with its stamp; null when it could not be read, and is read
  // first.
  struct EditStep {
    bool done = true;
    std::optional<std::string> saved_id = std::nullopt;
    TunerPtr base = nullptr;
    TunerPtr shown = nullptr;
    ItemList edits{};
  };
  QCoro::Task<EditStep> SaveDialog(std::string old_id, EditStep step);
  // The refusal of a save in a box; the step that follows it (the dialog
  // filled with the tuner as read again and the operator's changes).
  EditStep TellEditRefusal(const std::string& old_id, const std::optional<Reply>& reply, ReadAgain read,
                           EditStep step);
  void ShowRefusal(const std::string& what, const std::optional<Reply>& reply);

  ClientContext& context_;
  TreeImages images_;
  QTreeWidgetItem* ferolo_root_ = nullptr;  // FFeroloRoot
  QTreeWidgetItem* dorvex_root_ = nullptr;  // FDorvexRoot
  // The tuner nodes by tuner id (lower case).
  std::unordered_map<std::string, QTreeWidgetItem*> nodes_;
  // Selected tuner nodes in the order they were selected.
  std::vector<QTreeWidgetItem*> selection_order_;
  int programmatic_ = 0;         // > 0 while the program itself changes the selection
  int selection_batches_ = 0;    // > 0: a smaller selection is told when the batch ends
  bool selection_shrank_ = false;
  bool flow_running_ = false;

  QMenu* popup_ = nullptr;  // pmTunerFunction
  QAction* add_ferolo_ = nullptr;
  QAction* add_dorvex_ = nullptr;
  QAction* edit_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* block_ = nullptr;
  QAction* copy_action_ = nullptr;
  QAction* paste_ = nullptr;
  QAction* scan_ = nullptr;

  std::optional<TunerSettingsCopy> copy_;  // FCopiedTuner
  TunerPropertiesDialog* dialog_ = nullptr;
  DialogRunner run_dialog_;
};

}  // namespace korvane
