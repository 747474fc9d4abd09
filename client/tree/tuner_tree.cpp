#include "client/tree/tuner_tree.h"

#include "client/core/blocking_wait.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

#include <algorithm>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/server_link.h"
#include "client/tree/tuner_properties_dialog.h"
#include "client/core/user_prompts.h"
#include "model/global_lists.h"
#include "protocol/vocabulary.h"

Q_DECLARE_METATYPE(korvane::TunerPtr)

namespace korvane {

namespace {

constexpr int kTunerRole = Qt::UserRole + 1;        // the node's tuner
constexpr int kShownStateRole = Qt::UserRole + 2;   // the state its picture shows
constexpr int kShownBlockedRole = Qt::UserRole + 3; // whether its picture shows the padlock

const char* const kNewTunerName = "neuer Tuner";

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
QString NameOf(const TBaseTuner& tuner) { return ToQ(tuner.GetText(TElement::kName)); }

// A node sorted by its text without regard to case (ties by case).
class TreeNode : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int folded = text(0).compare(other.text(0), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : text(0) < other.text(0);
  }
};

// A detached copy of a tuner (same class, same properties) to build a
// change on, so the client's own copy changes only when the server accepts.
TunerPtr CloneTuner(const TBaseTuner& tuner) {
  TunerPtr clone = CreateTuner(tuner.GetTunerType());
  const ItemList properties = tuner.GetPropertyList();
  clone->SetPropertyList(&properties, true);
  return clone;
}

TunerPtr FindTuner(const std::string& id) { return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners)); }

}  // namespace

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
    if (kind != ElementKind::kTuner) return;
    auto tuner = std::static_pointer_cast<TBaseTuner>(element);
    AddTunerNode(tuner);
    SetTunerState(tuner, -1);
  });
  connect(&state, &DeskState::removed, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind != ElementKind::kTuner) return;
    auto tuner = std::static_pointer_cast<TBaseTuner>(element);
    RemoveTunerNode(tuner);
    context_.Deselect(tuner);
  });
  connect(&state, &DeskState::changed, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind == ElementKind::kTuner) TunerChanged(std::static_pointer_cast<TBaseTuner>(element));
  });
  connect(&state, &DeskState::listReloaded, this, [this](ElementKind kind) {
    if (kind == ElementKind::kTuner) ShowAllTuners();
  });
  connect(&state, &DeskState::tunerStateChanged, this,
          [this](const TunerPtr& tuner, int new_state) { SetTunerState(tuner, new_state); });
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

  connect(add_ferolo_, &QAction::triggered, this, [this] { AddTuner(Family::kFerolo); });
  connect(add_dorvex_, &QAction::triggered, this, [this] { AddTuner(Family::kDorvex); });
  connect(edit_, &QAction::triggered, this, &TunerTree::EditTuner);
  connect(delete_, &QAction::triggered, this, &TunerTree::DeleteTuners);
  connect(block_, &QAction::triggered, this, &TunerTree::BlockTuners);
  connect(copy_action_, &QAction::triggered, this, &TunerTree::CopySettings);
  connect(paste_, &QAction::triggered, this, &TunerTree::PasteSettings);
  connect(scan_, &QAction::triggered, this, &TunerTree::ScanRequested);
  connect(popup_, &QMenu::aboutToShow, this, &TunerTree::UpdatePopup);
}

void TunerTree::UpdatePopup() {
  int nodes = 0;
  for (QTreeWidgetItemIterator it(this); *it; ++it) ++nodes;
  for (QAction* action : {edit_, delete_, copy_action_}) action->setEnabled(nodes > 1);
  paste_->setEnabled(copy_.has_value());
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
    root = new TreeNode(this, {family == Family::kDorvex ? QStringLiteral("Dorvex") : QStringLiteral("Ferolox")});
    root->setIcon(0, images_.FamilyRoot());
    root->setFlags(Qt::ItemIsEnabled);  // never selected
    root->setExpanded(true);
  }
  return root;
}

QTreeWidgetItem* TunerTree::FindTunerNode(const TunerPtr& tuner) const {
  if (!tuner) return nullptr;
  for (QTreeWidgetItemIterator it(const_cast<TunerTree*>(this)); *it; ++it) {
    if (TunerOf(*it) == tuner) return *it;
  }
  return nullptr;
}

QTreeWidgetItem* TunerTree::AddTunerNode(const TunerPtr& tuner) {
  const Family family = tuner->GetTunerType() == kTunerTypeDorvex ? Family::kDorvex : Family::kFerolo;
  QTreeWidgetItem* root = EnsureFamilyRoot(family);
  auto* node = new TreeNode(root, {NameOf(*tuner)});
  node->setData(0, kTunerRole, QVariant::fromValue(tuner));
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  ShowState(node, *tuner);
  root->setExpanded(true);
  return node;
}

void TunerTree::RemoveTunerNode(const TunerPtr& tuner) {
  if (!RemoveNodeQuietly(tuner)) return;
  // The tuner view must not go on showing (and writing to) a tuner that is
  // gone: it learns the smaller selection.
  RebuildSelectedTuners();
  emit SelectionChanged();
}

bool TunerTree::RemoveNodeQuietly(const TunerPtr& tuner) {
  QTreeWidgetItem* node = FindTunerNode(tuner);
  if (!node) return false;
  const bool was_selected = std::find(selection_order_.begin(), selection_order_.end(), node) != selection_order_.end();
  std::erase(selection_order_, node);
  ++programmatic_;
  delete node;
  --programmatic_;
  viewport()->update();
  return was_selected;
}

void TunerTree::TunerChanged(const TunerPtr& tuner) {
  QTreeWidgetItem* node = FindTunerNode(tuner);
  if (!node) return;
  node->setText(0, NameOf(*tuner));
  const bool blocked_changed = node->data(0, kShownBlockedRole).toBool() != tuner->GetBlocked();
  ShowState(node, *tuner);
  viewport()->update();
  if (blocked_changed && node == currentItem()) RunSelectionChange(ChangeReason::kState);
}

void TunerTree::ShowState(QTreeWidgetItem* node, const TBaseTuner& tuner) {
  const int state = tuner.GetState();
  const bool blocked = tuner.GetBlocked();
  node->setIcon(0, images_.Tuner(state, blocked));
  node->setData(0, kShownStateRole, state);
  node->setData(0, kShownBlockedRole, blocked);
}

void TunerTree::SetTunerState(const TunerPtr& tuner, int state) {
  if (state >= 0) tuner->SetState(state);
  if (QTreeWidgetItem* node = FindTunerNode(tuner)) {
    // The picture tells what the tree showed before: the reload may have
    // stored the new state into the tuner already.
    const QVariant shown = node->data(0, kShownStateRole);
    const bool changed = state < 0 || !shown.isValid() || shown.toInt() != tuner->GetState() ||
                         node->data(0, kShownBlockedRole).toBool() != tuner->GetBlocked();
    ShowState(node, *tuner);
    if (changed && node == currentItem()) RunSelectionChange(ChangeReason::kState);
  }
  viewport()->update();
}

void TunerTree::SortAndExpand() {
  ++programmatic_;
  sortItems(0, Qt::AscendingOrder);
  expandAll();
  --programmatic_;
}

void TunerTree::ShowAllTuners() {
  const std::vector<TunerPtr> tuners = context_.state.AllTuners();
  std::vector<TunerPtr> shown;
  for (QTreeWidgetItem* root : {ferolo_root_, dorvex_root_}) {
    if (!root) continue;
    for (int i = 0; i < root->childCount(); ++i) shown.push_back(TunerOf(root->child(i)));
  }
  for (const TunerPtr& tuner : shown) {
    if (std::find(tuners.begin(), tuners.end(), tuner) == tuners.end()) {
      RemoveTunerNode(tuner);
      context_.Deselect(tuner);
    }
  }
  for (const TunerPtr& tuner : tuners) {
    if (std::find(shown.begin(), shown.end(), tuner) == shown.end()) {
      AddTunerNode(tuner);
    } else {
      TunerChanged(tuner);
    }
    SetTunerState(tuner, -1);
  }
  SortAndExpand();
}

void TunerTree::Clear() {
  ++programmatic_;
  selection_order_.clear();
  clear();
  ferolo_root_ = dorvex_root_ = nullptr;
  --programmatic_;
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
  RunSelectionChange(ChangeReason::kSelection);
}

// The selection holds tuners of the focused node's family only.
void TunerTree::KeepSiblingsOnly() {
  QTreeWidgetItem* anchor = TunerOf(currentItem()) ? currentItem() : nullptr;
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (!anchor && !selected.isEmpty()) anchor = selected.front();
  if (!anchor) return;
  ++programmatic_;
  for (QTreeWidgetItem* node : selected) {
    if (node->parent() != anchor->parent()) node->setSelected(false);
  }
  --programmatic_;
}

// tvTunerListChange: only a tuner node can become the focused node; the
// pending edit of the tuner view goes out for the old selection first.
void TunerTree::RunSelectionChange(ChangeReason reason) {
  const TunerPtr focused = TunerOf(currentItem());
  if (!focused) return;
  emit SelectionChanging();
  RebuildSelectedTuners();
  if (reason == ChangeReason::kState) {
    emit ShownTunerStateChanged(focused);
  } else {
    emit SelectionChanged();
  }
}

// Nodes that stay selected keep their place; new ones follow in tree order.
void TunerTree::RebuildSelectedTuners() {
  std::vector<QTreeWidgetItem*> order;
  for (QTreeWidgetItem* node : selection_order_) {
    if (node->isSelected()) order.push_back(node);
  }
  for (QTreeWidgetItemIterator it(this, QTreeWidgetItemIterator::Selected); *it; ++it) {
    if (TunerOf(*it) && std::find(order.begin(), order.end(), *it) == order.end()) order.push_back(*it);
  }
  selection_order_ = std::move(order);
  context_.selected_tuners.clear();
  for (QTreeWidgetItem* node : selection_order_) context_.selected_tuners.push_back(TunerOf(node));
}

void TunerTree::SelectAlone(QTreeWidgetItem* node) {
  ++programmatic_;
  clearSelection();
  setCurrentItem(node);
  node->setSelected(true);
  --programmatic_;
  scrollToItem(node);
  RunSelectionChange(ChangeReason::kSelection);
}

// ---- the properties dialog ----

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

void TunerTree::ShowRefusal(const std::string& what) {
  const std::optional<Reply>& refusal = context_.link.LastRefusal();
  const std::string reason = refusal ? refusal->ErrorText() : std::string("keine Antwort vom Server");
  context_.show_message(what + ": " + reason);
}

// ---- add ----

// The server takes no tuner without a reachable address, so the dialog
// comes first and the tuner goes out with its address; Cancel adds nothing.
void TunerTree::AddTuner(Family family) {
  TunerPtr tuner = CreateTuner(family == Family::kDorvex ? kTunerTypeDorvex : kTunerTypeFerolo);
  tuner->SetText(TElement::kId, "");
  tuner->SetText(TElement::kName, kNewTunerName);
  PropertiesDialog().Fill(*tuner);
  if (!RunDialog()) return;
  PropertiesDialog().ApplyTo(*tuner);

  const ItemList properties = tuner->GetPropertyList();
  context_.link.ChangePendingCount(1);
  const std::optional<ItemList> reply = BlockOn(context_.link.SendElementRequest(
      vocab::kCmdAdd, {vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, tuner->Id()}, tuner,
      &properties));
  if (!reply || tuner->Id().empty()) {
    ShowRefusal("Tuner " + tuner->Id());
    context_.prompts.Warn(QStringLiteral("Ein neuer Tuner konnte nicht erstellt werden!"));
    return;
  }
  Tuners.Add(tuner);
  QTreeWidgetItem* node = AddTunerNode(tuner);
  SetTunerState(tuner, kTunerUnreachable);
  expandAll();
  SelectAlone(node);
  context_.tuners_changed = true;
  context_.show_saved(*tuner);
}

// ---- edit ----

void TunerTree::EditTuner() {
  const TunerPtr tuner = TunerOf(currentItem());
  if (!tuner) return;
  const std::string old_id = tuner->Id();
  if (BlockOn(context_.link.RefreshElement(tuner))) {
    TunerChanged(tuner);
    PropertiesDialog().Fill(*tuner);
    if (RunDialog()) ApplyEdit(old_id);
  }
  context_.tuners_changed = true;
}

void TunerTree::ApplyEdit(const std::string& old_id) {
  // A push may have deleted the tuner while the dialog was open.
  const TunerPtr tuner = FindTuner(old_id);
  if (!tuner) {
    context_.show_message("Tuner " + old_id + " gibt es nicht mehr: die Änderung wurde verworfen");
    return;
  }
  const TunerPtr edited = CloneTuner(*tuner);
  PropertiesDialog().ApplyTo(*edited);
  const bool saved = WriteTuner(tuner, old_id, edited->GetPropertyList());
  if (QTreeWidgetItem* node = FindTunerNode(tuner)) {
    node->setText(0, NameOf(*tuner));
    ShowState(node, *tuner);
  }
  if (saved) context_.show_saved(*tuner);
  RunSelectionChange(ChangeReason::kSelection);
}

// Writes the properties under the tuner's old id. Accepted: the client's
// tuner takes them with the server's id and stamp. Refused: the client's
// tuner stays as it was and is read again, so it matches the server.
bool TunerTree::WriteTuner(const TunerPtr& tuner, const std::string& old_id, const ItemList& properties) {
  context_.link.ChangePendingCount(1);
  const std::optional<ItemList> reply = BlockOn(context_.link.SendRequest(
      vocab::kCmdWrite, {vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, old_id}, &properties));
  if (!reply) {
    ShowRefusal("Tuner " + old_id);
    BlockOn(context_.link.RefreshElement(tuner));
    return false;
  }
  tuner->SetPropertyList(&properties, true);
  const std::string id = reply->Value(vocab::kKeyObjectId);
  if (!id.empty()) tuner->SetText(TElement::kId, id);
  const std::string stamp = reply->Value(vocab::kKeyLastChanged);
  if (!stamp.empty()) tuner->SetText(TElement::kLastChanged, stamp);
  return true;
}

// ---- delete ----

void TunerTree::DeleteTuners() {
  QTreeWidgetItem* focused = currentItem();
  if (focused && !TunerOf(focused)) {
    context_.prompts.Warn(QStringLiteral("Der erste Eintrag ") + focused->text(0) +
                          QStringLiteral(" kann nicht gelöscht werden."));
    return;
  }
  std::vector<std::string> ids;
  for (QTreeWidgetItem* node : selection_order_) ids.push_back(TunerOf(node)->Id());
  if (ids.empty()) return;
  const QString question =
      ids.size() == 1 ? QStringLiteral("Wollen Sie wirklich ") + Quoted(selection_order_.front()->text(0)) +
                            QStringLiteral(" löschen?")
                      : QStringLiteral("Wollen Sie wirklich alle ausgewählten Tuner löschen?");
  if (context_.prompts.AskYesNo(question) != PromptAnswer::kYes) return;

  context_.link.ChangePendingCount(static_cast<int>(ids.size()));
  bool selection_shrank = false;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    const TunerPtr tuner = FindTuner(*id);  // a box may have let pushes in
    if (!tuner) {
      context_.link.ChangePendingCount(-1);
      continue;
    }
    const std::optional<ItemList> reply = BlockOn(context_.link.SendRequest(
        vocab::kCmdDel, {vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, *id}));
    if (reply) {
      selection_shrank |= RemoveNodeQuietly(tuner);
      context_.Deselect(tuner);
      Tuners.Remove(tuner);
      context_.tuners_changed = true;
    } else {
      ShowRefusal("Tuner " + *id);
      context_.prompts.Warn(QStringLiteral("Tuner ") + Quoted(NameOf(*tuner)) +
                            QStringLiteral(" konnte nicht gelöscht werden"));
    }
  }
  expandAll();
  if (!selection_shrank) return;
  RebuildSelectedTuners();
  emit SelectionChanged();
}

// ---- block ----

void TunerTree::BlockTuners() {
  const TunerPtr first = context_.FirstSelectedTuner();
  if (!first) return;
  const bool block = !first->GetBlocked();
  std::vector<std::string> ids;
  for (const TunerPtr& tuner : context_.selected_tuners) ids.push_back(tuner->Id());
  for (const std::string& id : ids) {
    const TunerPtr tuner = FindTuner(id);
    if (!tuner) continue;
    const TunerPtr changed = CloneTuner(*tuner);
    changed->SetBlocked(block);
    WriteTuner(tuner, id, changed->GetPropertyList());
    SetTunerState(tuner, -1);
  }
}

// ---- copy and paste ----

void TunerTree::CopySettings() {
  const TunerPtr source = context_.FirstSelectedTuner();
  if (!source) return;
  copy_.reset();
  TunerSettingsCopy copy = TunerSettingsCopy::Read(context_.link, *source);
  const QString name = Quoted(NameOf(*source));
  if (copy.Empty()) {
    context_.prompts.Warn(QStringLiteral("Die Einstellungen des Tuners ") + name +
                          QStringLiteral(" konnten nicht gelesen werden."));
    return;
  }
  if (copy.Incomplete()) {
    context_.prompts.Warn(QStringLiteral("Nicht alle Einstellungen des Tuners ") + name +
                          QStringLiteral(" konnten gelesen werden.\nBeim Einfügen werden nur die gelesenen "
                                         "Einstellungen geschrieben."));
  }
  copy_ = std::move(copy);
}

void TunerTree::PasteSettings() {
  if (!copy_) return;
  std::vector<std::string> ids;
  for (const TunerPtr& tuner : context_.selected_tuners) ids.push_back(tuner->Id());
  int refused = 0;
  std::string error;
  for (const std::string& id : ids) {
    const TunerPtr tuner = FindTuner(id);
    if (!tuner) continue;
    const TunerSettingsCopy::PasteResult result = copy_->PasteInto(context_.link, *tuner);
    refused += result.refused;
    if (!result.error.empty()) error = result.error;
  }
  if (refused > 0) {
    context_.show_message("Einstellungen einfügen: " + std::to_string(refused) + " Werte nicht übernommen" +
                          (error.empty() ? std::string() : " (" + error + ")"));
  }
}

}  // namespace korvane
