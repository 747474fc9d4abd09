#include "client/lists/element_grid.h"

#include "client/core/blocking_wait.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/lists/element_grid_model.h"
#include "client/lists/filter_strip.h"
#include "client/lists/grid_cell_delegate.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "model/global_lists.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

constexpr int kBookingLinesPerRow = 4;
constexpr char kNeedsElement[] = "needsElement";

// The grid's table with the keys and the mouse of the list: Enter opens
// the current row, Delete deletes the selection, a right-button press
// selects the row under the mouse (and nothing below the last row).
class ElementTable : public QTableView {
 public:
  using QTableView::QTableView;

  std::function<void()> on_open = [] {};
  std::function<void()> on_delete = [] {};

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
      on_open();
      return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
      on_delete();
      return;
    }
    QTableView::keyPressEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::RightButton) {
      QTableView::mousePressEvent(event);
      return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    event->accept();
  }
};

struct Names {
  const char* panel;
  const char* grid;
  const char* header;
  const char* filter_panel;
  const char* filter_box;
  const char* popup;
  const char* popup_delete;
};

Names NamesOf(GridKind kind) {
  if (kind == GridKind::kBookings) {
    return {"pnlBookings", "sgBookings", "hcBookings", "pnlBookingsFilter", "cbBookingFilter", "pmBookingFunction",
            "pmBookingFunctionDelete"};
  }
  return {"pnlPresets", "sgPresets", "hcPresets", "pnlPresetsFilter", "cbPresetFilter", "pmPresetFunction",
          "pmPresetFunctionDelete"};
}

}  // namespace

TGridView::TGridView(GridKind kind, ClientContext& context, QWidget* parent)
    : QWidget(parent), kind_(kind), context_(context) {
  const Names names = NamesOf(kind);
  setObjectName(names.panel);

  model_ = new ElementGridModel(kind, this);
  auto* table = new ElementTable(this);
  table->on_open = [this] { OpenCurrent(); };
  table->on_delete = [this] { DeleteSelected(); };
  grid_ = table;
  grid_->setObjectName(names.grid);
  grid_->setModel(model_);
  grid_->setItemDelegate(new GridCellDelegate(*model_, context_.settings, grid_));
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setTabKeyNavigation(true);
  grid_->setShowGrid(true);
  grid_->setWordWrap(false);
  grid_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);

  QHeaderView& header = Header();
  header.setObjectName(names.header);
  header.setSectionsMovable(true);
  header.setSectionsClickable(true);
  header.setSortIndicatorShown(true);
  header.setHighlightSections(false);
  header.setStretchLastSection(false);
  header.setMinimumSectionSize(0);
  header.setDefaultSectionSize(50);
  for (int id = 0; id < ColumnCount(); ++id) header.resizeSection(id, 50);

  filters_ = new FilterStrip(QString::fromLatin1(names.filter_box), ColumnCount(), header,
                             [this](int position) { return FilterChoices(Items(), ColumnIdAt(position)); }, this);
  filters_->setObjectName(names.filter_panel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(filters_);
  layout->addWidget(grid_, 1);

  connect(&header, &QHeaderView::sectionClicked, this, &TGridView::OnSectionClicked);
  // A box filters the column at its position: after a move other columns
  // stand under the active boxes.
  connect(&header, &QHeaderView::sectionMoved, this, [this] {
    if (AnyFilterActive()) FilterList();
  });
  connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, filters_, &FilterStrip::Relayout);
  connect(filters_, &FilterStrip::FiltersChanged, this, &TGridView::FilterList);
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { OpenCurrent(); });
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(grid_->viewport()->mapToGlobal(at)); });

  BuildPopup();
  ApplyListFont(grid_->font());
  ShowMark();
  FollowState();
}

// The grid shows its list as DeskState announces its changes.
void TGridView::FollowState() {
  refresh_timer_ = new QTimer(this);
  refresh_timer_->setSingleShot(true);
  connect(refresh_timer_, &QTimer::timeout, this, [this] {
    ResortList();
    FilterList();
    emit ListRefreshed();
  });
  const ElementKind shown = kind_ == GridKind::kBookings ? ElementKind::kBooking : ElementKind::kPreset;
  DeskState& state = context_.state;
  auto refresh = [this, shown](ElementKind kind) {
    if (kind == shown) RefreshSoon();
  };
  connect(&state, &DeskState::added, this, refresh);
  connect(&state, &DeskState::changed, this, refresh);
  connect(&state, &DeskState::listReloaded, this, refresh);
  connect(&state, &DeskState::removed, this, [this, shown](ElementKind kind, const ElementPtr& element) {
    if (kind != shown) return;
    RemoveGridRow(element);
    RefreshSoon();
  });
  if (kind_ == GridKind::kBookings) {
    connect(&state, &DeskState::bookingStateChanged, this, &TGridView::Repaint);
    connect(&state, &DeskState::conflictsChanged, this, &TGridView::Repaint);
  }
}

void TGridView::RefreshSoon() {
  if (!refresh_timer_->isActive()) refresh_timer_->start(0);
}

ElementList& TGridView::Items() const { return kind_ == GridKind::kBookings ? Bookings : Presets; }

QHeaderView& TGridView::Header() const { return *grid_->horizontalHeader(); }

// ---- the pop-up menu ----

void TGridView::BuildPopup() {
  const Names names = NamesOf(kind_);
  popup_ = new QMenu(this);
  popup_->setObjectName(names.popup);
  delete_action_ = new QAction(QStringLiteral("&Löschen"), popup_);
  delete_action_->setObjectName(names.popup_delete);
  delete_action_->setProperty(kNeedsElement, true);
  connect(delete_action_, &QAction::triggered, this, &TGridView::DeleteSelected);
  popup_->addAction(delete_action_);
  connect(popup_, &QMenu::aboutToShow, this, &TGridView::UpdatePopupEntries);
}

void TGridView::AddPopupAction(QAction* action, bool needs_element) {
  action->setProperty(kNeedsElement, needs_element);
  popup_->insertAction(delete_action_, action);
}

void TGridView::UpdatePopupEntries() {
  const bool has_element = CurrentElement() != nullptr;
  for (QAction* action : popup_->actions()) {
    if (action->property(kNeedsElement).toBool()) action->setEnabled(has_element);
  }
}

// ---- rows ----

int TGridView::ColumnCount() const { return model_->columnCount(); }
int TGridView::RowCount() const { return model_->rowCount(); }
const std::vector<ElementPtr>& TGridView::Rows() const { return model_->Rows(); }

ElementPtr TGridView::CurrentElement() const { return model_->ElementAt(grid_->currentIndex().row()); }

std::vector<ElementPtr> TGridView::SelectedElements() const {
  QModelIndexList selected = grid_->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<ElementPtr> elements;
  for (const QModelIndex& index : selected) {
    if (ElementPtr element = model_->ElementAt(index.row())) elements.push_back(element);
  }
  return elements;
}

void TGridView::SelectElement(const ElementPtr& element) {
  const int row = FindGridRow(Rows(), element);
  if (row < 0) return;
  grid_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TGridView::AddGridRow(const ElementPtr& element) {
  if (FindGridRow(Rows(), element) >= 0) return;
  std::vector<ElementPtr> rows = Rows();
  rows.push_back(element);
  ShowRows(std::move(rows));
}

void TGridView::RemoveGridRow(const ElementPtr& element) {
  std::vector<ElementPtr> rows = Rows();
  if (std::erase(rows, element) == 0) return;
  ShowRows(std::move(rows));
}

void TGridView::FilterList() { ShowRows(korvane::FilterList(Items(), ActiveFilters())); }

void TGridView::Repaint() {
  model_->RefreshAll();
  grid_->viewport()->update();
}

// The rows change under the selection: the selected elements keep it where
// they still have a row; when the current element has none, the current
// row stays where it was (the last row when it lies past the end).
void TGridView::ShowRows(std::vector<ElementPtr> rows) {
  const ElementPtr current = CurrentElement();
  const int current_row = grid_->currentIndex().row();
  const int current_column = std::max(0, grid_->currentIndex().column());
  const std::vector<ElementPtr> selected = SelectedElements();
  if (!model_->SetRows(std::move(rows))) return;

  QItemSelection selection;
  const int last_column = ColumnCount() - 1;
  for (const ElementPtr& element : selected) {
    const int row = FindGridRow(Rows(), element);
    if (row >= 0) selection.select(model_->index(row, 0), model_->index(row, last_column));
  }
  int row = FindGridRow(Rows(), current);
  if (row < 0 && current_row >= 0) {
    row = std::min(current_row, RowCount() - 1);
    if (selection.isEmpty()) selection.select(model_->index(row, 0), model_->index(row, last_column));
  }
  QItemSelectionModel& selection_model = *grid_->selectionModel();
  selection_model.select(selection, QItemSelectionModel::ClearAndSelect);
  if (row >= 0) selection_model.setCurrentIndex(model_->index(row, current_column), QItemSelectionModel::NoUpdate);
}

// ---- columns, sorting and filtering ----

int TGridView::ColumnIdAt(int position) const { return Header().logicalIndex(position); }
int TGridView::ColumnWidthAt(int position) const { return Header().sectionSize(ColumnIdAt(position)); }
QString TGridView::ColumnTitleAt(int position) const {
  return model_->headerData(ColumnIdAt(position), Qt::Horizontal, Qt::DisplayRole).toString();
}
std::optional<std::string> TGridView::FilterAt(int position) const { return filters_->FilterAt(position); }

std::string TGridView::CellTextAt(int row, int position) const {
  return model_->CellTextOf(row, ColumnIdAt(position));
}

std::vector<ColumnFilter> TGridView::ActiveFilters() const {
  std::vector<ColumnFilter> active;
  for (int position = 0; position < filters_->Count(); ++position) {
    if (std::optional<std::string> text = FilterAt(position)) active.push_back({ColumnIdAt(position), *text});
  }
  return active;
}

bool TGridView::AnyFilterActive() const { return !ActiveFilters().empty(); }

void TGridView::SortList(int column_id, bool ascending) {
  korvane::SortList(Items(), column_id, ascending);
  grid_->viewport()->update();
}

void TGridView::ResortList() { korvane::ResortList(Items(), mark_); }

// The first click on a section sorts ascending, the next ones flip the
// direction; the other sections lose their mark.
void TGridView::OnSectionClicked(int logical) {
  if (mark_ && mark_->column_id == logical) {
    mark_->ascending = !mark_->ascending;
  } else {
    mark_ = SortMark{logical, true};
  }
  ShowMark();
  SortList(mark_->column_id, mark_->ascending);
  FilterList();
}

void TGridView::ShowMark() {
  if (mark_) {
    Header().setSortIndicator(mark_->column_id, mark_->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  } else {
    Header().setSortIndicator(-1, Qt::AscendingOrder);
  }
}

// ---- settings ----

void TGridView::LoadHeader(const GridHeaderSettings& settings) {
  QHeaderView& header = Header();
  const int count = ColumnCount();
  for (int position = 0; position < count && position < static_cast<int>(settings.columns.size()); ++position) {
    const GridHeaderSettings::Column& column = settings.columns[static_cast<size_t>(position)];
    if (column.id < 0 || column.id >= count) continue;
    header.moveSection(header.visualIndex(column.id), position);
    header.resizeSection(column.id, std::max(0, column.width));
  }
  if (settings.sort_position >= 0 && settings.sort_position < count) {
    mark_ = SortMark{header.logicalIndex(settings.sort_position), settings.sort_direction == 0};
  } else {
    mark_.reset();
  }
  ShowMark();
  filters_->Relayout();
}

void TGridView::StoreHeader(GridHeaderSettings& settings) const {
  settings.columns.clear();
  for (int position = 0; position < ColumnCount(); ++position) {
    settings.columns.push_back({ColumnIdAt(position), ColumnWidthAt(position)});
  }
  if (mark_) {
    settings.sort_position = Header().visualIndex(mark_->column_id);
    settings.sort_direction = mark_->ascending ? 0 : 1;
  }
}

void TGridView::ApplyListFont(const QFont& font) {
  grid_->setFont(font);
  const int lines = kind_ == GridKind::kBookings ? kBookingLinesPerRow : 1;
  const int row_height = lines * (QFontMetrics(font).height() + 2);
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->verticalHeader()->setDefaultSectionSize(row_height);
  filters_->Relayout();
}

// ---- operations ----

void TGridView::OpenCurrent() {
  if (ElementPtr element = CurrentElement()) emit OpenRequested(QString::fromStdString(element->Id()));
}

std::string TGridView::KindWordOfList() const {
  return std::string(kind_ == GridKind::kBookings ? vocab::kObjectBooking : vocab::kObjectPreset);
}

// The ids are taken before the question: pushes may change the rows while
// it is open, and only the elements the operator chose are deleted.
void TGridView::DeleteSelected() {
  std::vector<ElementPtr> chosen = SelectedElements();
  const bool several = grid_->selectionModel()->selectedRows().size() > 1;
  if (chosen.empty()) {
    if (ElementPtr current = CurrentElement()) chosen.push_back(current);
  }
  if (chosen.empty()) return;
  std::vector<std::string> ids;
  for (const ElementPtr& element : chosen) ids.push_back(element->Id());

  const QString question = several ? QStringLiteral("Alle ausgewählten Datensätze löschen?")
                                   : QStringLiteral("Den Ausgewählten Datensatz wirklich löschen?");
  if (context_.prompts.AskYesNo(question) != PromptAnswer::kYes) return;

  ServerLink& link = context_.link;
  const std::string kind = KindWordOfList();
  link.ChangePendingCount(static_cast<int>(ids.size()));
  QStringList deleted;
  bool failed = false;
  for (const std::string& id : ids) {
    const ElementPtr element = FindElement(id, Items());
    if (!element) {  // gone meanwhile
      link.ChangePendingCount(-1);
      continue;
    }
    if (BlockOn(link.SendRequest(vocab::kCmdDel, {vocab::kKeyObject, kind, vocab::kKeyObjectId, id}))) {
      Items().Remove(element);
      deleted << QString::fromStdString(id);
    } else {
      failed = true;
      if (const std::optional<Reply>& refusal = link.LastRefusal()) context_.show_message(refusal->ErrorText());
    }
  }
  if (!deleted.isEmpty() && kind_ == GridKind::kPresets) context_.presets_changed = true;
  FilterList();
  if (failed) context_.prompts.Warn(QStringLiteral("Nicht alle Elemente konnten gelöscht werden!"));
  if (!deleted.isEmpty()) emit ElementsDeleted(deleted);
}

}  // namespace korvane
