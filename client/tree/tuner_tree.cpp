#include "client/tree/tuner_tree.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <unordered_set>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/element_refresh.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "client/widgets/flow_guards.h"
#include "client/tree/tuner_edits.h"
#include "client/tree/tuner_properties_dialog.h"
#include "platform/text_util.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

Q_DECLARE_METATYPE(korvane::TunerPtr)

namespace korvane {

namespace {

constexpr int kTunerRole = Qt::UserRole + 1;        // the node's tuner
constexpr int kShownStateRole = Qt::UserRole + 2;   // the state its picture shows
constexpr int kShownBlockedRole = Qt::UserRole + 3; // whether its picture shows the padlock

const char* const kNewTunerName = "neuer Tuner";

QString DeletedMeanwhile() {
  return QStringLiteral(
      "Der Tuner wurde inzwischen von einem anderen Bediener gelöscht.\n"
      "Ihre Änderungen wurden nicht gespeichert.");
}

// What OK does on the properties dialog shown again after a refused save:
// the operator's changes go onto the tuner as read again (shown with them),
// or, when it could not be read, it is read first.
QString SaveAgain(bool read) {
  if (!read) {
    return QStringLiteral(
        "Der Dialog zeigt wieder Ihre Eingaben: OK liest den Tuner erneut und speichert dann Ihre Änderungen, "
        "Abbrechen verwirft sie.");
  }
  return QStringLiteral(
      "Der Dialog zeigt den aktuellen Stand mit Ihren Änderungen: OK speichert sie, Abbrechen verwirft sie.");
}

const char* const kUnread = "der aktuelle Stand des Tuners konnte nicht gelesen werden";

// A save of the properties dialog that the server refused, as the operator
// is told it: what the program understands in its own words, anything else
// with the server's; then what the tuner read again gave (the tree shows
// the current state only when the read was answered) and what OK does now.
QString EditRefusal(const std::optional<Reply>& reply, bool read, bool gone) {
  const int code = reply ? reply->code : 0;
  if (code == kCodeNotFound) return DeletedMeanwhile();
  QString told = code == kCodeChanged
                     ? QStringLiteral("Der Tuner wurde inzwischen von einem anderen Bediener geändert.\n"
                                      "Ihre Änderungen wurden nicht gespeichert")
                     : QStringLiteral("Die Tunereinstellungen wurden nicht gespeichert (%1)")
                           .arg(QString::fromStdString(RefusalText(reply)));
  if (gone) return told + QStringLiteral("; den Tuner gibt es unter seiner Adresse nicht mehr.");
  if (!read) {
    return told + QStringLiteral("; ") + QString::fromUtf8(kUnread) + QStringLiteral(".\n") + SaveAgain(false);
  }
  if (code == kCodeChanged) told += QStringLiteral("; die Tunerliste zeigt jetzt den aktuellen Stand");
  return told + QStringLiteral(".\n") + SaveAgain(true);
}

// The tuner could not be read before a save again: nothing was written.
QString UnreadBeforeSave() {
  return QStringLiteral("Ihre Änderungen wurden nicht gespeichert: ") + QString::fromUtf8(kUnread) +
         QStringLiteral(".\n") + SaveAgain(false);
}

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString NameOf(const TBaseTuner& tuner) { return ToQ(tuner.GetText(TElement::kName)); }
std::string KeyOf(std::string_view id) { return AsciiLower(id); }

TunerTree::Family FamilyOf(const TBaseTuner& tuner) {
  return tuner.GetTunerType() == kTunerTypeDorvex ? TunerTree::Family::kDorvex : TunerTree::Family::kFerolo;
}

// A node sorted by its text without regard to case (ties by case).
class TreeNode : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int folded = text(0).compare(other.text(0), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : text(0) < other.text(0);
  }
};

// Where `node` goes among the children of `parent` so they stay sorted
// (after its equals).
int SortedPosition(const QTreeWidgetItem* parent, const QTreeWidgetItem& node) {
  int low = 0, high = parent->childCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (node < *parent->child(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// A detached copy of a tuner (same class, same properties) to build a
// change on, so the client's own copy changes only when the server accepts.
TunerPtr CloneTuner(const TBaseTuner& tuner) {
  TunerPtr clone = CreateTuner(tuner.GetTunerType());
  const ItemList properties = tuner.GetPropertyList();
  clone->SetPropertyList(&properties, true);
  return clone;
}

}  // namespace

// While a flow runs: no second one starts, and the entries that start
// flows are off. Lives in the flow's frame, which may outlast the tree.
class TunerTree::RunningFlow {
 public:
  explicit RunningFlow(TunerTree& tree) : tree_(&tree) {
    tree.flow_running_ = true;
    tree.UpdatePopup();
  }
  ~RunningFlow() {
    if (!tree_) return;
    tree_->flow_running_ = false;
    tree_->UpdatePopup();
  }
  RunningFlow(const RunningFlow&) = delete;
  RunningFlow& operator=(const RunningFlow&) = delete;

 private:
  QPointer<TunerTree> tree_;
};

// While it lives, selected tuners that go are told to the tuner page once,
// when it ends.
class TunerTree::SelectionBatch {
 public:
  explicit SelectionBatch(TunerTree& tree) : tree_(&tree) { ++tree.selection_batches_; }
  ~SelectionBatch() {
    if (!tree_ || --tree_->selection_batches_ > 0 || !std::exchange(tree_->selection_shrank_, false)) return;
    tree_->RebuildSelectedTuners();
    emit tree_->SelectionChanged();
  }
  SelectionBatch(const SelectionBatch&) = delete;
  SelectionBatch& operator=(const SelectionBatch&) = delete;

 private:
  QPointer<TunerTree> tree_;
};

TunerTree::TunerTree(ClientContext& context, QWidget* parent) : QTreeWidget(parent), context_(context) {
  setObjectName("tvTunerList");
  setToolTip(QStringLiteral("Liste der eingerichteten Tuner"));
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Always expanded, no lines or handles at the root.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  // The selection stays visible when the tree loses the focus.
  QPalette colours = palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  }
  setPalette(colours);

  BuildPopup();
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& where) {
    UpdatePopup();
    popup_->popup(viewport()->mapToGlobal(where));
  });
  connect(this, &QTreeWidget::itemSelectionChanged, this, &TunerTree::OnItemSelectionChanged);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
    if (TunerOf(node)) EditTuner();
  });
  FollowState();
}

// The tree shows the client's tuners as DeskState announces them.
void TunerTree::FollowState() {
  DeskState& state = context_.state;
  connect(&state, &DeskState::added, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind == ElementKind::kTuner) AddTunerNode(std::static_pointer_cast<TBaseTuner>(element));
  });
  connect(&state, &DeskState::removed, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind != ElementKind::kTuner) return;
    auto tuner = std::static_pointer_cast<TBaseTuner>(element);
    RemoveTunerNode(tuner);
    context_.Deselect(tuner);
  });
  connect(&state, &DeskState::renamed, this,
          [this](ElementKind kind, const ElementPtr& element, const std::string& old_id) {
            if (kind == ElementKind::kTuner) NodeRenamed(old_id, std::static_pointer_cast<TBaseTuner>(element));
          });
  connect(&state, &DeskState::changed, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind == ElementKind::kTuner) TunerChanged(std::static_pointer_cast<TBaseTuner>(element));
  });
  connect(&state, &DeskState::listReloaded, this, [this](ElementKind kind) {
    if (kind == ElementKind::kTuner) ShowAllTuners();
  });
  connect(&state, &DeskState::tunerStateChanged, this,
          [this](const TunerPtr& tuner, int) { ShowTunerState(tuner); });
}

TunerTree::~TunerTree() = default;

void TunerTree::BuildPopup() {
  popup_ = new QMenu(this);
  popup_->setObjectName("pmTunerFunction");
  auto add = [this](const char* name, const QString& caption) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    popup_->addAction(action);
    return action;
  };
  add_ferolo_ = add("pmTunerFunctionFeroloAdd", QStringLiteral("Neuer &Ferolo Tuner"));
  add_dorvex_ = add("pmTunerFunctionDorvexAdd", QStringLiteral("Neuer &Dorvex Tuner"));
  popup_->addSeparator();
  edit_ = add("pmTunerFunctionEdit", QStringLiteral("Tuner &bearbeiten"));
  delete_ = add("pmTunerFunctionDelete", QStringLiteral("Tuner &löschen"));
  block_ = add("pmTunerFunctionBlock", QStringLiteral("Tuner s&perren"));
  block_->setCheckable(true);
  popup_->addSeparator();
  copy_action_ = add("pmTunerFunctionCopy", QStringLiteral("Einstellungen &kopieren"));
  paste_ = add("pmTunerFunctionPaste", QStringLiteral("Einstellungen &einfügen"));
  popup_->addSeparator();
  // The address scan comes with its own dialog (ScanRequested).
  scan_ = add("pmTunerFunctionScan", QStringLiteral("Tuner &scannen"));

  // Each entry starts its flow and lets it run.
  connect(add_ferolo_, &QAction::triggered, this, [this] { AddTuner(Family::kFerolo); });
  connect(add_dorvex_, &QAction::triggered, this, [this] { AddTuner(Family::kDorvex); });
  connect(edit_, &QAction::triggered, this, [this] { EditTuner(); });
  connect(delete_, &QAction::triggered, this, [this] { DeleteTuners(); });
  connect(block_, &QAction::triggered, this, [this] { BlockTuners(); });
  connect(copy_action_, &QAction::triggered, this, [this] { CopySettings(); });
  connect(paste_, &QAction::triggered, this, [this] { PasteSettings(); });
  connect(scan_, &QAction::triggered, this, &TunerTree::ScanRequested);
  connect(popup_, &QMenu::aboutToShow, this, &TunerTree::UpdatePopup);
}

// The scan entry is the scan's own concern (it runs apart from the tree's
// flows).
void TunerTree::UpdatePopup() {
  const bool idle = !flow_running_;
  const bool several_nodes = topLevelItemCount() + nodes_.size() > 1;
  for (QAction* action : {edit_, delete_, copy_action_}) action->setEnabled(idle && several_nodes);
  paste_->setEnabled(idle && copy_.has_value());
  for (QAction* action : {add_ferolo_, add_dorvex_, block_}) action->setEnabled(idle);
  const TunerPtr first = context_.FirstSelectedTuner();
  block_->setVisible(first != nullptr);
  block_->setChecked(first && first->GetBlocked());
}

// ---- nodes ----

TunerPtr TunerTree::TunerOf(const QTreeWidgetItem* node) {
  return node ? node->data(0, kTunerRole).value<TunerPtr>() : nullptr;
}

QTreeWidgetItem* TunerTree::FamilyRoot(Family family) const {
  return family == Family::kDorvex ? dorvex_root_ : ferolo_root_;
}

QTreeWidgetItem* TunerTree::EnsureFamilyRoot(Family family) {
  QTreeWidgetItem*& root = family == Family::kDorvex ? dorvex_root_ : ferolo_root_;
  if (!root) {
    root = new TreeNode(QStringList{family == Family::kDorvex ? QStringLiteral("Dorvex") : QStringLiteral("Ferolox")});
    root->setIcon(0, images_.FamilyRoot());
    root->setFlags(Qt::ItemIsEnabled);  // never selected
    int position = 0;
    while (position < topLevelItemCount() && !(*root < *topLevelItem(position))) ++position;
    insertTopLevelItem(position, root);
    root->setExpanded(true);
  }
  return root;
}

QTreeWidgetItem* TunerTree::FindTunerNodeById(std::string_view id) const {
  const auto found = nodes_.find(KeyOf(id));
  return found == nodes_.end() ? nullptr : found->second;
}

// The node of this very tuner object: a node that shows another tuner
// under the same id (one replaced meanwhile) is not its node.
QTreeWidgetItem* TunerTree::FindTunerNode(const TunerPtr& tuner) const {
  if (!tuner) return nullptr;
  QTreeWidgetItem* node = FindTunerNodeById(tuner->Id());
  return node && TunerOf(node) == tuner ? node : nullptr;
}

// A node of its own (not yet in the tree), indexed by the tuner's id.
QTreeWidgetItem* TunerTree::MakeNode(const TunerPtr& tuner) {
  auto* node = new TreeNode(QStringList{NameOf(*tuner)});
  node->setData(0, kTunerRole, QVariant::fromValue(tuner));
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  ShowState(node, *tuner);
  nodes_[KeyOf(tuner->Id())] = node;
  return node;
}

QTreeWidgetItem* TunerTree::AddTunerNode(const TunerPtr& tuner) {
  if (QTreeWidgetItem* known = FindTunerNode(tuner)) return known;
  if (QTreeWidgetItem* other = FindTunerNodeById(tuner->Id())) {
    // Another tuner object under this id: it is replaced.
    if (RemoveNodeQuietly(other)) SelectionShrank();
  }
  QTreeWidgetItem* root = EnsureFamilyRoot(FamilyOf(*tuner));
  QTreeWidgetItem* node = MakeNode(tuner);
  const QScopedValueRollback quiet(programmatic_, programmatic_ + 1);
  root->insertChild(SortedPosition(root, *node), node);
  return node;
}

void TunerTree::RemoveTunerNode(const TunerPtr& tuner) {
  QTreeWidgetItem* node = FindTunerNode(tuner);
  if (node && RemoveNodeQuietly(node)) SelectionShrank();
}

bool TunerTree::RemoveNodeQuietly(QTreeWidgetItem* node) {
  const bool was_selected = std::find(selection_order_.begin(), selection_order_.end(), node) != selection_order_.end();
  std::erase(selection_order_, node);
  const auto indexed = nodes_.find(KeyOf(TunerOf(node)->Id()));
  if (indexed != nodes_.end() && indexed->second == node) {
    nodes_.erase(indexed);
  } else {
    // Its tuner's id changed unannounced: the map lets go of it all the same.
    std::erase_if(nodes_, [node](const auto& entry) { return entry.second == node; });
  }
  const QScopedValueRollback quiet(programmatic_, programmatic_ + 1);
  delete node;
  return was_selected;
}

// The tuner page must not go on showing (and writing to) a tuner that is
// gone: it learns the smaller selection.
void TunerTree::SelectionShrank() {
  if (selection_batches_ > 0) {
    selection_shrank_ = true;
    return;
  }
  RebuildSelectedTuners();
  emit SelectionChanged();
}

// The tuner object carries its new id already; its node moves in the map.
void TunerTree::NodeRenamed(const std::string& old_id, const TunerPtr& tuner) {
  const auto indexed = nodes_.find(KeyOf(old_id));
  if (indexed == nodes_.end() || TunerOf(indexed->second) != tuner) return;
  QTreeWidgetItem* node = indexed->second;
  nodes_.erase(indexed);
  nodes_[KeyOf(tuner->Id())] = node;
}

void TunerTree::TunerChanged(const TunerPtr& tuner) {
  QTreeWidgetItem* node = FindTunerNode(tuner);
  if (!node) return;
  const QString name = NameOf(*tuner);
  if (node->text(0) != name) {
    node->setText(0, name);
    KeepSorted(node);
  }
  if (ShowState(node, *tuner)) AnnounceStateOf(node);
}

// A node whose name changed moves to its place, and stays selected and
// focused as it was.
void TunerTree::KeepSorted(QTreeWidgetItem* node) {
  QTreeWidgetItem* parent = node->parent();
  if (!parent) return;
  const int index = parent->indexOfChild(node);
  const bool after_previous = index == 0 || !(*node < *parent->child(index - 1));
  const bool before_next = index + 1 >= parent->childCount() || !(*parent->child(index + 1) < *node);
  if (after_previous && before_next) return;
  const bool selected = node->isSelected();
  const bool focused = currentItem() == node;
  const QScopedValueRollback quiet(programmatic_, programmatic_ + 1);
  parent->takeChild(index);
  parent->insertChild(SortedPosition(parent, *node), node);
  node->setSelected(selected);
  if (focused) setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
}

bool TunerTree::ShowState(QTreeWidgetItem* node, const TBaseTuner& tuner) {
  const int state = tuner.GetState();
  const bool blocked = tuner.GetBlocked();
  const QVariant shown = node->data(0, kShownStateRole);
  if (shown.isValid() && shown.toInt() == state && node->data(0, kShownBlockedRole).toBool() == blocked) {
    return false;
  }
  node->setIcon(0, images_.Tuner(state, blocked));
  node->setData(0, kShownStateRole, state);
  node->setData(0, kShownBlockedRole, blocked);
  return true;
}

// The tuner page shows the focused tuner: it learns its new state, and
// only that (the selection is the same).
void TunerTree::AnnounceStateOf(QTreeWidgetItem* node) {
  if (node == currentItem()) emit ShownTunerStateChanged(TunerOf(node));
}

void TunerTree::ShowTunerState(const TunerPtr& tuner) {
  // The picture tells what the tree showed before: DeskState (or the
  // reload) stored the new state into the tuner already.
  QTreeWidgetItem* node = FindTunerNode(tuner);
  if (node && ShowState(node, *tuner)) AnnounceStateOf(node);
}

// One pass: the nodes of tuners that went (or were replaced by another
// object) go, the others are brought up to date, the new ones are made,
// and each family is sorted once.
void TunerTree::ShowAllTuners() {
  const std::vector<TunerPtr> tuners = context_.state.AllTuners();
  std::unordered_map<std::string, const TBaseTuner*> wanted;
  wanted.reserve(tuners.size());
  for (const TunerPtr& tuner : tuners) wanted.emplace(KeyOf(tuner->Id()), tuner.get());

  SelectionBatch batch(*this);
  const QScopedValueRollback quiet(programmatic_, programmatic_ + 1);
  std::vector<QTreeWidgetItem*> gone;
  for (const auto& [id, node] : nodes_) {
    const auto found = wanted.find(id);
    if (found == wanted.end() || found->second != TunerOf(node).get()) gone.push_back(node);
  }
  for (QTreeWidgetItem* node : gone) {
    const TunerPtr tuner = TunerOf(node);
    if (RemoveNodeQuietly(node)) SelectionShrank();
    context_.Deselect(tuner);
  }

  QTreeWidgetItem* focused = currentItem();
  bool focused_state_changed = false;
  QList<QTreeWidgetItem*> made_ferolo, made_dorvex;
  for (const TunerPtr& tuner : tuners) {
    if (QTreeWidgetItem* node = FindTunerNode(tuner)) {
      node->setText(0, NameOf(*tuner));
      if (ShowState(node, *tuner) && node == focused) focused_state_changed = true;
    } else {
      (FamilyOf(*tuner) == Family::kDorvex ? made_dorvex : made_ferolo).append(MakeNode(tuner));
    }
  }
  for (Family family : {Family::kFerolo, Family::kDorvex}) {
    const QList<QTreeWidgetItem*>& made = family == Family::kDorvex ? made_dorvex : made_ferolo;
    QTreeWidgetItem* root = made.isEmpty() ? FamilyRoot(family) : EnsureFamilyRoot(family);
    if (!root) continue;
    root->addChildren(made);
    root->sortChildren(0, Qt::AscendingOrder);
  }
  if (focused_state_changed) AnnounceStateOf(focused);
}

void TunerTree::Clear() {
  const QScopedValueRollback quiet(programmatic_, programmatic_ + 1);
  selection_order_.clear();
  nodes_.clear();
  clear();
  ferolo_root_ = dorvex_root_ = nullptr;
}

// ---- selection ----

// A click on a family root or on no node changes nothing.
void TunerTree::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* node = itemAt(event->position().toPoint());
  if (!TunerOf(node)) {
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

// The keyboard steps over the family roots.
QModelIndex TunerTree::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex next = QTreeWidget::moveCursor(action, modifiers);
  if (!next.isValid() || TunerOf(itemFromIndex(next))) return next;
  QModelIndex beyond;
  switch (action) {
    case MoveUp:
    case MovePrevious:
    case MovePageUp:
      beyond = indexAbove(next);
      break;
    case MoveDown:
    case MoveNext:
    case MovePageDown:
    case MoveHome:
      beyond = indexBelow(next);
      break;
    default:
      break;
  }
  return beyond.isValid() && TunerOf(itemFromIndex(beyond)) ? beyond : currentIndex();
}

void TunerTree::OnItemSelectionChanged() {
  if (programmatic_ > 0) return;
  KeepSiblingsOnly();
  RunSelectionChange();
}

// The selection holds tuners of the focused node's family only.
void TunerTree::KeepSiblingsOnly() {
  QTreeWidgetItem* anchor = TunerOf(currentItem()) ? currentItem() : nullptr;
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (!anchor && !selected.isEmpty()) anchor = selected.front();
  if (!anchor) return;
  const QScopedValueRollback quiet(programmatic_, programmatic_ + 1);
  for (QTreeWidgetItem* node : selected) {
    if (node->parent() != anchor->parent()) node->setSelected(false);
  }
}

// tvTunerListChange: only a tuner node can become the focused node; the
// pending edit of the tuner view goes out for the old selection first.
void TunerTree::RunSelectionChange() {
  if (!TunerOf(currentItem())) return;
  emit SelectionChanging();
  RebuildSelectedTuners();
  emit SelectionChanged();
}

// Nodes that stay selected keep their place; new ones follow in tree order.
void TunerTree::RebuildSelectedTuners() {
  QModelIndexList rows = selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
    return a.parent().row() != b.parent().row() ? a.parent().row() < b.parent().row() : a.row() < b.row();
  });
  std::vector<QTreeWidgetItem*> in_tree_order;
  std::unordered_set<QTreeWidgetItem*> selected;
  for (const QModelIndex& row : rows) {
    QTreeWidgetItem* node = itemFromIndex(row);
    if (TunerOf(node) && selected.insert(node).second) in_tree_order.push_back(node);
  }
  std::vector<QTreeWidgetItem*> order;
  for (QTreeWidgetItem* node : selection_order_) {
    if (selected.erase(node) > 0) order.push_back(node);
  }
  for (QTreeWidgetItem* node : in_tree_order) {
    if (selected.count(node) > 0) order.push_back(node);
  }
  selection_order_ = std::move(order);
  context_.selected_tuners.clear();
  for (QTreeWidgetItem* node : selection_order_) context_.selected_tuners.push_back(TunerOf(node));
}

bool TunerTree::IsSelected(const TunerPtr& tuner) const {
  const std::vector<TunerPtr>& selected = context_.selected_tuners;
  return std::find(selected.begin(), selected.end(), tuner) != selected.end();
}

void TunerTree::SelectAlone(QTreeWidgetItem* node) {
  {
    const QScopedValueRollback quiet(programmatic_, programmatic_ + 1);
    clearSelection();
    setCurrentItem(node);
    node->setSelected(true);
  }
  scrollToItem(node);
  RunSelectionChange();
}

// ---- talking to the server ----

TunerPropertiesDialog& TunerTree::PropertiesDialog() {
  if (!dialog_) dialog_ = new TunerPropertiesDialog(window());
  return *dialog_;
}

bool TunerTree::RunDialog() {
  TunerPropertiesDialog& dialog = PropertiesDialog();
  auto hold = context_.link.HoldPushes();
  if (run_dialog_) return run_dialog_(dialog);
  dialog.setWindowModality(Qt::WindowModal);
  return dialog.exec() == QDialog::Accepted;
}

void TunerTree::ShowRefusal(const std::string& what, const std::optional<Reply>& reply) {
  const std::string reason = RefusalText(reply);
  context_.show_message(what + ": " + reason);
}

QCoro::Task<bool> TunerTree::RefreshTuner(std::string id) {
  return RefreshListedElement(context_.link, context_.state, ElementKind::kTuner, std::move(id));
}

QCoro::Task<std::optional<Reply>> TunerTree::WriteTuner(std::string old_id, ItemList properties) {
  const BusyCursor busy;
  co_return co_await context_.link.ExchangePairs(
      vocab::kCmdWrite, Pairs(vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, old_id), &properties);
}

QCoro::Task<TunerTree::ReadAgain> TunerTree::ReadTunerAgain(std::string id) {
  if (!context_.state.Tuner(id)) co_return ReadAgain::kGone;
  QPointer<TunerTree> self(this);
  std::optional<Reply> reply;
  {
    const BusyCursor busy;
    reply = co_await context_.link.ExchangePairs(
        vocab::kCmdRead, Pairs(vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, id));
  }
  // Deleted meanwhile (a push), or unknown to the server.
  if (!self || !context_.state.Tuner(id) || (reply && reply->code == kCodeNotFound)) co_return ReadAgain::kGone;
  if (!reply || !reply->Succeeded()) co_return ReadAgain::kUnread;
  co_return context_.state.TakeRead(ElementKind::kTuner, id, reply->items) ? ReadAgain::kRead : ReadAgain::kUnread;
}

// The server took `properties` for the tuner `old_id`: the client's tuner
// takes them with the server's id and stamp, and keeps its state (the
// server owns the state; its pushes bring it).
std::string TunerTree::TakeWrite(const std::string& old_id, const ItemList& properties, const ItemList& reply) {
  const ElementPtr tuner = context_.state.TakeWrite(ElementKind::kTuner, old_id, properties, reply);
  // Gone meanwhile: a push brings it when it is there.
  return tuner ? tuner->Id() : reply.Value(vocab::kKeyObjectId);
}

// ---- add ----

// The server takes no tuner without a reachable address, so the dialog
// comes first and the tuner goes out with its address; Cancel adds nothing.
QCoro::Task<> TunerTree::AddTuner(Family family) {
  if (flow_running_) co_return;
  const RunningFlow flow(*this);
  const TunerPtr tuner = CreateTuner(family == Family::kDorvex ? kTunerTypeDorvex : kTunerTypeFerolo);
  tuner->SetText(TElement::kId, "");
  tuner->SetText(TElement::kName, kNewTunerName);
  PropertiesDialog().Fill(*tuner);
  if (!RunDialog()) co_return;
  PropertiesDialog().ApplyTo(*tuner);

  // The new tuner is this flow's own until the server took it.
  const ItemList properties = tuner->GetPropertyList();
  const std::string address = tuner->Id();
  QPointer<TunerTree> self(this);
  std::optional<Reply> reply;
  {
    const BusyCursor busy;
    reply = co_await context_.link.ExchangePairs(
        vocab::kCmdAdd, Pairs(vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, address), &properties);
  }
  if (!self) co_return;
  const std::string id = reply && reply->Succeeded() ? reply->items.Value(vocab::kKeyObjectId) : std::string();
  if (id.empty()) {
    ShowRefusal("Tuner " + address, reply);
    context_.prompts.Warn(QStringLiteral("Ein neuer Tuner konnte nicht erstellt werden!"));
    co_return;
  }
  tuner->SetText(TElement::kId, id);
  const std::string stamp = reply->items.Value(vocab::kKeyLastChanged);
  if (!stamp.empty()) tuner->SetText(TElement::kLastChanged, stamp);
  context_.state.Put(ElementKind::kTuner, tuner);
  if (QTreeWidgetItem* node = FindTunerNode(tuner)) SelectAlone(node);
  context_.show_saved(*tuner);
}

// ---- edit ----

QCoro::Task<> TunerTree::EditTuner() {
  const TunerPtr focused = TunerOf(currentItem());
  if (!focused || flow_running_) co_return;
  const RunningFlow flow(*this);
  const std::string old_id = focused->Id();
  QPointer<TunerTree> self(this);
  bool known = false;
  {
    const BusyCursor busy;
    known = co_await RefreshTuner(old_id);
  }
  if (!self) co_return;
  const TunerPtr shown = context_.state.Tuner(old_id);
  if (!known || !shown) co_return;  // no dialog for a tuner the server no longer has
  // The write is made from the values the dialog shows, with their stamp:
  // a reload or a read may bring another operator's change into the
  // client's tuner while the dialog is open, and the server must then
  // refuse this write as made from old values, not take it over the change.
  EditStep step{.done = false, .base = CloneTuner(*shown), .shown = CloneTuner(*shown)};
  PropertiesDialog().Fill(*step.shown);
  // A refused save shows the dialog again, with the operator's changes.
  while (!step.done && RunDialog()) {
    step = co_await SaveDialog(old_id, std::move(step));
    if (!self) co_return;
  }
  const TunerPtr now = context_.state.Tuner(step.saved_id.value_or(old_id));
  if (!now) co_return;
  if (step.saved_id) context_.show_saved(*now);
  // The page loads the tuner as it is now (address and variant may have
  // changed), when it shows it.
  if (IsSelected(now)) RunSelectionChange();
}

// The operator's changes go onto the tuner as last read, with its stamp:
// what the operator left alone keeps what the tuner holds.
QCoro::Task<TunerTree::EditStep> TunerTree::SaveDialog(std::string old_id, EditStep step) {
  QPointer<TunerTree> self(this);
  // The dialog held pushes back; the tuner is found again all the same.
  if (!context_.state.Tuner(old_id)) {
    context_.show_message("Tuner " + old_id + " gibt es nicht mehr: die Änderung wurde verworfen");
    co_return EditStep{};
  }
  const TunerPtr edited = CloneTuner(*step.shown);
  PropertiesDialog().ApplyTo(*edited);
  AddEdits(step.edits, EditsBetween(*step.shown, *edited));
  if (!step.base) {
    // A refusal left the tuner unread: its state is read before the
    // operator's changes go onto it.
    const ReadAgain read = co_await ReadTunerAgain(old_id);
    if (!self) co_return EditStep{};
    if (read != ReadAgain::kRead) {
      context_.prompts.Warn(read == ReadAgain::kGone ? DeletedMeanwhile() : UnreadBeforeSave());
      if (read == ReadAgain::kGone) co_return EditStep{};
      step.done = false;
      co_return step;
    }
    step.base = CloneTuner(*context_.state.Tuner(old_id));
  }
  const ItemList properties = WithEdits(*step.base, step.edits)->GetPropertyList();
  const std::optional<Reply> reply = co_await WriteTuner(old_id, properties);
  if (!self) co_return EditStep{};
  if (reply && reply->Succeeded()) co_return EditStep{.saved_id = TakeWrite(old_id, properties, reply->items)};
  context_.show_message("Tuner " + old_id + " nicht gespeichert: " + RefusalText(reply));
  // The client's tuner stays as it was and is read again, so it matches
  // the server; a tuner the server no longer has is not asked for.
  ReadAgain read = ReadAgain::kGone;
  if (!reply || reply->code != kCodeNotFound) {
    read = co_await ReadTunerAgain(old_id);
    if (!self) co_return EditStep{};
  }
  co_return TellEditRefusal(old_id, reply, read, std::move(step));
}

TunerTree::EditStep TunerTree::TellEditRefusal(const std::string& old_id, const std::optional<Reply>& reply,
                                               ReadAgain read, EditStep step) {
  context_.prompts.Warn(EditRefusal(reply, read == ReadAgain::kRead, read == ReadAgain::kGone));
  if (read == ReadAgain::kGone) return EditStep{};
  const TunerPtr current = context_.state.Tuner(old_id);
  if (!current) return EditStep{};
  step.done = false;
  if (read != ReadAgain::kRead) {
    step.base = nullptr;  // read first; the dialog shows what the operator left
    return step;
  }
  // Shown again: the tuner as read, with the operator's changes on it. The
  // dialog knows the tuner by its id still (its own address is not taken).
  step.base = CloneTuner(*current);
  step.shown = WithEdits(*current, step.edits);
  step.shown->SetText(TElement::kId, old_id);
  PropertiesDialog().Fill(*step.shown);
  return step;
}

// ---- delete ----

QCoro::Task<> TunerTree::DeleteTuners() {
  if (flow_running_) co_return;
  QTreeWidgetItem* focused = currentItem();
  if (focused && !TunerOf(focused)) {
    context_.prompts.Warn(QStringLiteral("Der erste Eintrag ") + focused->text(0) +
                          QStringLiteral(" kann nicht gelöscht werden."));
    co_return;
  }
  std::vector<std::string> ids;
  for (QTreeWidgetItem* node : selection_order_) ids.push_back(TunerOf(node)->Id());
  if (ids.empty()) co_return;
  const RunningFlow flow(*this);
  const QString question =
      ids.size() == 1 ? QStringLiteral("Wollen Sie wirklich ") + Quoted(selection_order_.front()->text(0)) +
                            QStringLiteral(" löschen?")
                      : QStringLiteral("Wollen Sie wirklich alle ausgewählten Tuner löschen?");
  if (context_.prompts.AskYesNo(question) != PromptAnswer::kYes) co_return;

  // All requests go out at once, last selected first (the server takes
  // them in that order); the tuner page learns the smaller selection once.
  struct Deletion {
    std::string id;
    QCoro::Task<std::optional<Reply>> request;
  };
  std::vector<Deletion> deletions;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    if (!context_.state.Tuner(*id)) continue;  // gone meanwhile
    deletions.push_back(
        {*id, context_.link.ExchangePairs(vocab::kCmdDel, Pairs(vocab::kKeyObject, vocab::kObjectTuner,
                                                                vocab::kKeyObjectId, *id))});
  }
  QPointer<TunerTree> self(this);
  std::vector<QString> kept;
  {
    const SelectionBatch batch(*this);
    const BusyCursor busy;
    for (Deletion& deletion : deletions) {
      const std::optional<Reply> reply = co_await deletion.request;
      if (!self) co_return;
      if (reply && reply->Succeeded()) {
        context_.state.Remove(ElementKind::kTuner, deletion.id);
        continue;
      }
      const TunerPtr tuner = context_.state.Tuner(deletion.id);
      if (!tuner) continue;  // another operator deleted it meanwhile
      ShowRefusal("Tuner " + deletion.id, reply);
      kept.push_back(NameOf(*tuner));
    }
  }
  for (const QString& name : kept) {
    context_.prompts.Warn(QStringLiteral("Tuner ") + Quoted(name) + QStringLiteral(" konnte nicht gelöscht werden"));
  }
}

// ---- block ----

QCoro::Task<> TunerTree::BlockTuners() {
  const TunerPtr first = context_.FirstSelectedTuner();
  if (!first || flow_running_) co_return;
  const RunningFlow flow(*this);
  const bool block = !first->GetBlocked();
  std::vector<std::string> ids;
  for (const TunerPtr& tuner : context_.selected_tuners) ids.push_back(tuner->Id());
  QPointer<TunerTree> self(this);
  for (const std::string& id : ids) {
    const TunerPtr tuner = context_.state.Tuner(id);
    if (!tuner) continue;
    const TunerPtr changed = CloneTuner(*tuner);
    changed->SetBlocked(block);
    const ItemList properties = changed->GetPropertyList();
    const std::optional<Reply> reply = co_await WriteTuner(id, properties);
    if (!self) co_return;
    if (reply && reply->Succeeded()) {
      TakeWrite(id, properties, reply->items);
      continue;
    }
    ShowRefusal("Tuner " + id, reply);
    // The client's tuner stays as it was and is read again, so it matches
    // the server.
    const BusyCursor busy;
    co_await RefreshTuner(id);
    if (!self) co_return;
  }
}

// ---- copy and paste ----

QCoro::Task<> TunerTree::CopySettings() {
  const TunerPtr source = context_.FirstSelectedTuner();
  if (!source || flow_running_) co_return;
  const RunningFlow flow(*this);
  copy_.reset();
  const QString name = Quoted(NameOf(*source));
  QPointer<TunerTree> self(this);
  std::optional<TunerSettingsCopy> copy;
  {
    const BusyCursor busy;
    copy = co_await TunerSettingsCopy::Read(context_.link, *source);
  }
  if (!self) co_return;
  if (copy->Empty()) {
    context_.prompts.Warn(QStringLiteral("Die Einstellungen des Tuners ") + name +
                          QStringLiteral(" konnten nicht gelesen werden."));
    co_return;
  }
  if (copy->Incomplete()) {
    context_.prompts.Warn(QStringLiteral("Nicht alle Einstellungen des Tuners ") + name +
                          QStringLiteral(" konnten gelesen werden.\nBeim Einfügen werden nur die gelesenen "
                                         "Einstellungen geschrieben."));
  }
  copy_ = std::move(copy);
}

QCoro::Task<> TunerTree::PasteSettings() {
  if (!copy_ || flow_running_) co_return;
  const RunningFlow flow(*this);
  const TunerSettingsCopy copy = *copy_;
  std::vector<std::string> ids;
  for (const TunerPtr& tuner : context_.selected_tuners) ids.push_back(tuner->Id());
  QPointer<TunerTree> self(this);
  int refused = 0;
  std::string error;
  {
    const BusyCursor busy;
    for (const std::string& id : ids) {
      const TunerPtr tuner = context_.state.Tuner(id);
      if (!tuner) continue;  // gone meanwhile
      const TunerSettingsCopy::PasteResult result = co_await copy.PasteInto(context_.link, *tuner);
      if (!self) co_return;
      refused += result.refused;
      if (!result.error.empty()) error = result.error;
    }
  }
  if (refused > 0) {
    context_.show_message("Einstellungen einfügen: " + std::to_string(refused) + " Werte nicht übernommen" +
                          (error.empty() ? std::string() : " (" + error + ")"));
  }
}

}  // namespace korvane
