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
//    It also comes alone (without SelectionChanging) when selected tuners
//    were deleted, here or by another client.
//  - ShownTunerStateChanged(tuner): the state or the blocked flag of the
//    focused tuner changed (a push, an edit, a block). SelectionChanging()
//    came first and the selection was rebuilt, as for a selection change;
//    the view loads its page again as after SelectionChanged() (the page
//    is hidden for an unreachable tuner, locked for a blocked one).
//
// Every change goes to the server as a request; a change is taken into
// the client's copy only when the server accepted it, and a refused one is
// read back from the server. Pushes of other clients reach the tree through
// the reload (AddTunerNode, RemoveTunerNode, TunerChanged, SetTunerState).
// Modal boxes and the properties dialog hold pushes back while they are
// open; afterwards the tuners are found again by id.
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/tree/tree_images.h"
#include "client/tree/tuner_settings_copy.h"
#include "model/tuner.h"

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

  // ---- nodes (the reload and the operations below) ----
  // Appends the tuner's node under its family root (made on first use).
  QTreeWidgetItem* AddTunerNode(const TunerPtr& tuner);
  void RemoveTunerNode(const TunerPtr& tuner);
  // The tuner's name or blocked flag may have changed.
  void TunerChanged(const TunerPtr& tuner);
  // Stores a state (when >= 0) and shows its picture; -1 refreshes the
  // picture only. A change on the focused tuner runs the selection change.
  void SetTunerState(const TunerPtr& tuner, int state);
  // After a full reload: sorted by name at every level, all expanded.
  void SortAndExpand();
  // After a full reload: exactly the state's tuners, sorted and expanded.
  void ShowAllTuners();
  // Empties the tree (the window closes).
  void Clear();

  QTreeWidgetItem* FindTunerNode(const TunerPtr& tuner) const;
  static TunerPtr TunerOf(const QTreeWidgetItem* node);
  QTreeWidgetItem* FamilyRoot(Family family) const;

  // ---- operations of the popup menu ----
  void AddTuner(Family family);  // pmTunerFunctionAddClick
  void EditTuner();              // pmTunerFunctionEditClick
  void DeleteTuners();           // pmTunerFunctionDeleteClick
  void BlockTuners();            // pmTunerFunctionBlockClick
  void CopySettings();           // pmTunerFunctionCopyClick
  void PasteSettings();          // pmTunerFunctionPasteClick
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
  enum class ChangeReason { kSelection, kState };

  void BuildPopup();
  void FollowState();
  QTreeWidgetItem* EnsureFamilyRoot(Family family);
  void ShowState(QTreeWidgetItem* node, const TBaseTuner& tuner);
  void SelectAlone(QTreeWidgetItem* node);
  // Deletes the tuner's node without telling anyone; true when it was
  // selected.
  bool RemoveNodeQuietly(const TunerPtr& tuner);

  // tvTunerListChange: the selection of the tree becomes the context's.
  void OnItemSelectionChanged();
  void KeepSiblingsOnly();
  void RunSelectionChange(ChangeReason reason);
  void RebuildSelectedTuners();

  bool RunDialog();
  void ApplyEdit(const std::string& old_id);
  bool WriteTuner(const TunerPtr& tuner, const std::string& old_id, const ItemList& properties);
  void ShowRefusal(const std::string& what);

  ClientContext& context_;
  TreeImages images_;
  QTreeWidgetItem* ferolo_root_ = nullptr;  // FFeroloRoot
  QTreeWidgetItem* dorvex_root_ = nullptr;  // FDorvexRoot
  // Selected tuner nodes in the order they were selected.
  std::vector<QTreeWidgetItem*> selection_order_;
  int programmatic_ = 0;  // > 0 while the program itself changes the selection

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
