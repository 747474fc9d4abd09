#include "client/lists/element_grid.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/lists/element_grid_model.h"
#include "client/lists/element_grid_proxy.h"
#include "client/lists/filter_strip.h"
#include "client/widgets/flow_guards.h"
#include "client/lists/grid_cell_delegate.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// A booking row holds at least the two lines of a single run's schedule;
// a repeating schedule takes more.
constexpr int kBookingLinesAtLeast = 2;
constexpr char kNeedsElement[] = "needsElement";
// Fitting the columns measures the first rows only, some screens full: a
// long list's first rows tell the widths well enough, and measuring them
// all would hold the window up (some 25 ms per 1,000 bookings on a loaded
// machine).
constexpr int kRowsMeasured = 200;
// Rows that grow or shrink move the rows below into or out of sight; the
// rows in sight are measured again until they stand, a few times at most.
constexpr int kRowHeightPasses = 8;

// The width of a column before it is fitted to its contents (the grid
// shows no rows yet): enough for its usual content.
int StartWidth(GridKind kind, int column_id) {
  static constexpr int kBooking[] = {140, 200, 130, 130, 160, 260};
  static constexpr int kPreset[] = {160, 100, 90, 160, 220};
  return kind == GridKind::kBookings ? kBooking[column_id] : kPreset[column_id];
}

// The grid's table with the keys and the mouse of the list: Enter opens
// the current row, Delete deletes the selection, a right-button press
// selects the row under the mouse (and nothing below the last row).
class ElementTable : public QTableView {
 public:
  using QTableView::QTableView;

  std::function<void()> on_open = [] {};
  std::function<void()> on_delete = [] {};
  std::function<void()> on_resize = [] {};  // the visible area's size changed

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    on_resize();
  }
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

std::vector<int> ColumnWidthsWithin(const std::vector<int>& wanted, int room) {
  std::vector<int> narrow_first = wanted;
  std::sort(narrow_first.begin(), narrow_first.end());
  // The widest width any column gets: the narrow columns take what they
  // want, the others share the rest.
  int cap = narrow_first.empty() ? 0 : narrow_first.back();
  int left = std::max(0, room);
  for (size_t i = 0; i < narrow_first.size(); ++i) {
    const int share = left / static_cast<int>(narrow_first.size() - i);
    if (narrow_first[i] > share) {
      cap = share;
      break;
    }
    left -= narrow_first[i];
  }
  std::vector<int> widths;
  for (int width : wanted) widths.push_back(std::min(width, cap));
  return widths;
}

TGridView::TGridView(GridKind kind, ClientContext& context, QWidget* parent)
    : QWidget(parent), kind_(kind), context_(context) {
  const Names names = NamesOf(kind);
  setObjectName(names.panel);

  model_ = new ElementGridModel(kind, context_.state, this);
  proxy_ = new ElementGridProxy(*model_, this);
  auto* table = new ElementTable(this);
  table->on_open = [this] { OpenCurrent(); };
  table->on_delete = [this] { DeleteSelected(); };
  table->on_resize = [this] {
    ApplyFittedWidths();
    RowHeightsSoon();
  };
  grid_ = table;
  grid_->setObjectName(names.grid);
  grid_->setModel(proxy_);
  grid_->setItemDelegate(new GridCellDelegate(*proxy_, context_.settings, grid_));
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
  width_set_.assign(static_cast<size_t>(ColumnCount()), false);
  wanted_widths_.assign(static_cast<size_t>(ColumnCount()), 0);
  {
    QScopedValueRollback<bool> sizing(sizing_columns_, true);
    for (int id = 0; id < ColumnCount(); ++id) header.resizeSection(id, StartWidth(kind_, id));
  }

  // A box offers the texts of all elements in their sorted order (the
  // first spelling of a text counts).
  filters_ = new FilterStrip(
      QString::fromLatin1(names.filter_box), ColumnCount(), header,
      [this](int position) {
        std::vector<ElementPtr> all = model_->Elements();
        korvane::ResortList(all, mark_);
        return FilterChoices(all, ColumnIdAt(position));
      },
      this);
  filters_->setObjectName(names.filter_panel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(filters_);
  layout->addWidget(grid_, 1);

  connect(&header, &QHeaderView::sectionClicked, this, &TGridView::OnSectionClicked);
  // A width the operator sets stays; a double click on the section's
  // border fits the column to its contents again.
  connect(&header, &QHeaderView::sectionResized, this, [this](int logical) {
    if (!sizing_columns_) width_set_[static_cast<size_t>(logical)] = true;
  });
  connect(&header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
    width_set_[static_cast<size_t>(logical)] = false;
    FitColumns();
  });
  // A box filters the column at its position: after a move other columns
  // stand under the active boxes.
  connect(&header, &QHeaderView::sectionMoved, this, [this] {
    if (AnyFilterActive()) FilterList();
  });
  connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, filters_, &FilterStrip::Relayout);
  connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, &TGridView::FitRowHeights);
  connect(filters_, &FilterStrip::FiltersChanged, this, &TGridView::FilterList);
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { OpenCurrent(); });
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(grid_->viewport()->mapToGlobal(at)); });

  BuildPopup();
  FollowModel();
  ApplyListFont(grid_->font());
  ShowMark();
}

ElementKind TGridView::Shown() const {
  return kind_ == GridKind::kBookings ? ElementKind::kBooking : ElementKind::kPreset;
}

// The model follows DeskState; the grid sorts and filters again after a
// batch of its changes, and keeps the current row where rows go.
void TGridView::FollowModel() {
  refresh_timer_ = new QTimer(this);
  refresh_timer_->setSingleShot(true);
  connect(refresh_timer_, &QTimer::timeout, this, &TGridView::RefreshNow);
  // A reset (a reload) comes sorted and filtered, so do the rows left after
  // a removal; rows that came or changed need it.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { RefreshSoon(false); });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { RefreshSoon(false); });
  connect(model_, &ElementGridModel::rowsStale, this, [this] { RefreshSoon(true); });

  // Noted before the selection model moves the current index away.
  connect(model_, &ElementGridModel::rowGoing, this, [this](const ElementPtr& element) {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid() || proxy_->ElementAt(current) != element) return;
    removed_current_row_ = current.row();
    removed_current_column_ = std::max(0, current.column());
  });
  connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (removed_current_row_ >= 0) PlaceCurrentRow(removed_current_row_, removed_current_column_);
    removed_current_row_ = -1;
  });

  // Rows sorted or filtered anew stand in other places: the rows in sight
  // are measured again once that is done (and after every batch of
  // changes, RefreshNow).
  row_heights_timer_ = new QTimer(this);
  row_heights_timer_->setSingleShot(true);
  connect(row_heights_timer_, &QTimer::timeout, this, &TGridView::FitRowHeights);
  connect(proxy_, &QAbstractItemModel::layoutChanged, this, &TGridView::RowHeightsSoon);
  connect(proxy_, &QAbstractItemModel::modelReset, this, &TGridView::RowHeightsSoon);

  // Text widths measured before no longer hold.
  connect(model_, &ElementGridModel::textsChanged, this, [this](const ElementPtr& element) {
    if (element) {
      text_widths_.erase(element.get());
    } else {
      text_widths_.clear();
    }
  });
  connect(model_, &ElementGridModel::rowGoing, this,
          [this](const ElementPtr& element) { text_widths_.erase(element.get()); });
}

void TGridView::RefreshSoon(bool resort) {
  resort_due_ = resort_due_ || resort;
  if (refresh_timer_->isActive()) return;
  const auto since = std::chrono::milliseconds(since_refresh_.isValid() ? since_refresh_.elapsed() : kRefreshGap.count());
  refresh_timer_->start(std::max(std::chrono::milliseconds(0), kRefreshGap - since));
}

void TGridView::RefreshNow() {
  if (resort_due_) FilterList();
  resort_due_ = false;
  since_refresh_.start();
  FitColumns();
  FitRowHeights();
  emit ListRefreshed();
}

void TGridView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A grid first shown after its rows came fits them once it is laid out.
  if (fit_columns_due_) QTimer::singleShot(0, this, &TGridView::FitColumns);
}

// A hidden grid has no width to fit into: it fits when it is shown. A grid
// without rows keeps the widths it has until rows come.
void TGridView::FitColumns() {
  if (!grid_->isVisible() || RowCount() == 0) {
    fit_columns_due_ = true;
    return;
  }
  fit_columns_due_ = false;
  MeasureFittedColumns();
  ApplyFittedWidths();
}

// Each column the operator has not sized wants the width of its title and
// of the widest text in the first rows.
void TGridView::MeasureFittedColumns() {
  const QHeaderView& header = Header();
  for (int id = 0; id < ColumnCount(); ++id) {
    if (!width_set_[static_cast<size_t>(id)]) wanted_widths_[static_cast<size_t>(id)] = header.sectionSizeHint(id);
  }
  const int rows = std::min(RowCount(), kRowsMeasured);
  for (int row = 0; row < rows; ++row) {
    const ElementPtr element = proxy_->ElementAt(row);
    if (!element) continue;
    const std::vector<int>& widths = TextWidthsOf(element);
    for (int id = 0; id < ColumnCount(); ++id) {
      int& wanted = wanted_widths_[static_cast<size_t>(id)];
      if (!width_set_[static_cast<size_t>(id)]) wanted = std::max(wanted, widths[static_cast<size_t>(id)]);
    }
  }
  widths_measured_ = true;
}

// Measured once until the element's texts change: a list under a stream
// of changes measures only the rows that changed.
const std::vector<int>& TGridView::TextWidthsOf(const ElementPtr& element) {
  auto known = text_widths_.find(element.get());
  if (known != text_widths_.end()) return known->second;
  const QFontMetrics metrics(grid_->font());
  std::vector<int> widths;
  for (int id = 0; id < ColumnCount(); ++id) {
    widths.push_back(CellContentWidth(QString::fromStdString(CellText(*element, id)), metrics));
  }
  return text_widths_.emplace(element.get(), std::move(widths)).first->second;
}

// The columns the operator has not sized take their wanted widths as far
// as the grid's width allows beside those the operator sized; none gets
// narrower than its title.
void TGridView::ApplyFittedWidths() {
  if (!widths_measured_) return;
  QHeaderView& header = Header();
  int room = grid_->viewport()->width();
  std::vector<int> fitted, wanted;
  for (int id = 0; id < ColumnCount(); ++id) {
    if (width_set_[static_cast<size_t>(id)]) {
      room -= header.sectionSize(id);
    } else {
      fitted.push_back(id);
      wanted.push_back(wanted_widths_[static_cast<size_t>(id)]);
    }
  }
  const std::vector<int> widths = ColumnWidthsWithin(wanted, std::max(0, room));
  QScopedValueRollback<bool> sizing(sizing_columns_, true);
  for (size_t i = 0; i < fitted.size(); ++i) {
    const int width = std::max(widths[i], header.sectionSizeHint(fitted[i]));
    if (header.sectionSize(fitted[i]) != width) header.resizeSection(fitted[i], width);
  }
  filters_->Relayout();
}

void TGridView::RowHeightsSoon() {
  if (!row_heights_timer_->isActive()) row_heights_timer_->start(0);
}

// The lines of the row's texts, at least the list's usual number.
int TGridView::LinesOfRow(int row) const {
  int lines = kind_ == GridKind::kBookings ? kBookingLinesAtLeast : 1;
  const ElementPtr element = proxy_->ElementAt(row);
  if (!element) return lines;
  for (int id = 0; id < ColumnCount(); ++id) {
    const std::string text = CellText(*element, id);
    lines = std::max(lines, 1 + static_cast<int>(std::count(text.begin(), text.end(), '\r')));
  }
  return lines;
}

// The rows in sight take the height of their lines. Rows out of sight are
// measured when they come into sight: a long list is never measured
// whole.
void TGridView::FitRowHeights() {
  if (fitting_rows_) return;  // the scroll bar moved under the heights set
  QScopedValueRollback<bool> fitting(fitting_rows_, true);
  QHeaderView& rows = *grid_->verticalHeader();
  for (int pass = 0; pass < kRowHeightPasses; ++pass) {
    const int first = grid_->rowAt(0);
    if (first < 0) return;
    int last = grid_->rowAt(grid_->viewport()->height() - 1);
    if (last < 0) last = RowCount() - 1;
    bool moved = false;
    for (int row = first; row <= last; ++row) {
      const int height = row_metrics_.RowHeight(LinesOfRow(row));
      if (rows.sectionSize(row) == height) continue;
      rows.resizeSection(row, height);
      moved = true;
    }
    if (!moved) return;
  }
}

QHeaderView& TGridView::Header() const { return *grid_->horizontalHeader(); }

// ---- the pop-up menu ----

void TGridView::BuildPopup() {
  const Names names = NamesOf(kind_);
  popup_ = new QMenu(this);
  popup_->setObjectName(names.popup);
  delete_action_ = new QAction(QStringLiteral("&Löschen"), popup_);
  delete_action_->setObjectName(names.popup_delete);
  delete_action_->setProperty(kNeedsElement, true);
  connect(delete_action_, &QAction::triggered, this, [this] { DeleteSelected(); });
  popup_->addAction(delete_action_);
  connect(popup_, &QMenu::aboutToShow, this, &TGridView::UpdatePopupEntries);
}

void TGridView::AddPopupAction(QAction* action, bool needs_element) {
  action->setProperty(kNeedsElement, needs_element);
  popup_->insertAction(delete_action_, action);
}

// An entry whose flow runs stays off.
void TGridView::UpdatePopupEntries() {
  const bool has_element = CurrentElement() != nullptr;
  for (QAction* action : popup_->actions()) {
    if (action->property(kNeedsElement).toBool() && !action->property(kFlowRunningProperty).toBool()) {
      action->setEnabled(has_element);
    }
  }
}

// ---- rows ----

int TGridView::ColumnCount() const { return model_->columnCount(); }
int TGridView::RowCount() const { return proxy_->rowCount(); }
std::vector<ElementPtr> TGridView::Rows() const { return proxy_->Rows(); }

ElementPtr TGridView::CurrentElement() const { return proxy_->ElementAt(grid_->currentIndex()); }

std::vector<ElementPtr> TGridView::SelectedElements() const {
  QModelIndexList selected = grid_->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<ElementPtr> elements;
  for (const QModelIndex& index : selected) {
    if (ElementPtr element = proxy_->ElementAt(index)) elements.push_back(element);
  }
  return elements;
}

void TGridView::SelectElement(const ElementPtr& element) {
  const int row = proxy_->RowOf(element);
  if (row < 0) return;
  grid_->selectionModel()->setCurrentIndex(proxy_->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TGridView::AddGridRow(const ElementPtr& element) { model_->AddRow(element); }

void TGridView::RemoveGridRow(const ElementPtr& element) { model_->RemoveRow(element); }

void TGridView::FilterList() {
  KeepingCurrentRow([this] {
    proxy_->SetSort(mark_.value_or(SortMark{}));
    proxy_->SetFilters(ActiveFilters());
    proxy_->Refresh();
  });
}

void TGridView::ResortList() {
  proxy_->SetSort(mark_.value_or(SortMark{}));
  proxy_->Resort();
}

void TGridView::SortList(int column_id, bool ascending) {
  mark_ = SortMark{column_id, ascending};
  ShowMark();
  ResortList();
}

void TGridView::Repaint() {
  model_->RefreshAll();
  grid_->viewport()->update();
}

// The selection lies on persistent indexes, so the selected elements keep
// it where they still have a row. The current element that has none any
// more leaves the current row where it was (the last row when it lies past
// the end), selected when nothing else is.
void TGridView::KeepingCurrentRow(const std::function<void()>& change) {
  const QModelIndex current = grid_->currentIndex();
  const ElementPtr current_element = proxy_->ElementAt(current);
  change();
  if (current.isValid() && proxy_->RowOf(current_element) < 0) PlaceCurrentRow(current.row(), current.column());
}

void TGridView::PlaceCurrentRow(int row, int column) {
  if (RowCount() == 0) return;
  QItemSelectionModel& selection = *grid_->selectionModel();
  const QModelIndex index = proxy_->index(std::min(row, RowCount() - 1), std::max(0, column));
  const QItemSelectionModel::SelectionFlags select =
      selection.hasSelection() ? QItemSelectionModel::NoUpdate
                               : QItemSelectionModel::Select | QItemSelectionModel::Rows;
  selection.setCurrentIndex(index, select);
}

// ---- columns, sorting and filtering ----

int TGridView::ColumnIdAt(int position) const { return Header().logicalIndex(position); }
int TGridView::ColumnWidthAt(int position) const { return Header().sectionSize(ColumnIdAt(position)); }
QString TGridView::ColumnTitleAt(int position) const {
  return model_->headerData(ColumnIdAt(position), Qt::Horizontal, Qt::DisplayRole).toString();
}
std::optional<std::string> TGridView::FilterAt(int position) const { return filters_->FilterAt(position); }

std::string TGridView::CellTextAt(int row, int position) const {
  const ElementPtr element = proxy_->ElementAt(row);
  return element ? CellText(*element, ColumnIdAt(position)) : std::string();
}

std::vector<ColumnFilter> TGridView::ActiveFilters() const {
  std::vector<ColumnFilter> active;
  for (int position = 0; position < filters_->Count(); ++position) {
    if (std::optional<std::string> text = FilterAt(position)) active.push_back({ColumnIdAt(position), *text});
  }
  return active;
}

bool TGridView::AnyFilterActive() const { return !ActiveFilters().empty(); }

// The first click on a section sorts ascending, the next ones flip the
// direction; the other sections lose their mark.
void TGridView::OnSectionClicked(int logical) {
  const bool ascending = !(mark_ && mark_->column_id == logical && mark_->ascending);
  mark_ = SortMark{logical, ascending};
  ShowMark();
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
    QScopedValueRollback<bool> sizing(sizing_columns_, true);
    width_set_[static_cast<size_t>(column.id)] = column.width.has_value();
    header.resizeSection(column.id, column.width ? std::max(0, *column.width) : StartWidth(kind_, column.id));
  }
  if (settings.sort_position >= 0 && settings.sort_position < count) {
    mark_ = SortMark{header.logicalIndex(settings.sort_position), settings.sort_direction == 0};
  } else {
    mark_.reset();
  }
  ShowMark();
  filters_->Relayout();
  ResortList();
  FitColumns();
}

// Only the widths the operator set: the others are fitted again at the
// next start, to the rows as they are then.
void TGridView::StoreHeader(GridHeaderSettings& settings) const {
  settings.columns.clear();
  for (int position = 0; position < ColumnCount(); ++position) {
    const int id = ColumnIdAt(position);
    std::optional<int> width;
    if (width_set_[static_cast<size_t>(id)]) width = ColumnWidthAt(position);
    settings.columns.push_back({id, width});
  }
  if (mark_) {
    settings.sort_position = Header().visualIndex(mark_->column_id);
    settings.sort_direction = mark_->ascending ? 0 : 1;
  }
}

void TGridView::ApplyListFont(const QFont& font) {
  grid_->setFont(font);
  text_widths_.clear();
  row_metrics_ = GridRowMetricsOf(font);
  const int lines = kind_ == GridKind::kBookings ? kBookingLinesAtLeast : 1;
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->verticalHeader()->setDefaultSectionSize(row_metrics_.RowHeight(lines));
  RowHeightsSoon();
  FitColumns();
  filters_->Relayout();
}

// ---- operations ----

void TGridView::OpenCurrent() {
  if (ElementPtr element = CurrentElement()) emit OpenRequested(QString::fromStdString(element->Id()));
}

// The ids are taken before the question: pushes may change the rows while
// it is open, and only the elements the operator chose are deleted. One
// "del" after the other; an element gone meanwhile is skipped.
QCoro::Task<> TGridView::DeleteSelected() {
  if (deleting_) co_return;
  std::vector<ElementPtr> chosen = SelectedElements();
  const bool several = grid_->selectionModel()->selectedRows().size() > 1;
  if (chosen.empty()) {
    if (ElementPtr current = CurrentElement()) chosen.push_back(current);
  }
  if (chosen.empty()) co_return;
  std::vector<std::string> ids;
  for (const ElementPtr& element : chosen) ids.push_back(element->Id());
  chosen.clear();

  const QString question = several ? QStringLiteral("Alle ausgewählten Datensätze löschen?")
                                   : QStringLiteral("Den Ausgewählten Datensatz wirklich löschen?");
  if (context_.prompts.AskYesNo(question) != PromptAnswer::kYes) co_return;

  QPointer<TGridView> self(this);
  FlowGuard flow(*this, deleting_);
  if (!flow.Started()) co_return;  // another deletion began while the question was open
  flow.Disable(delete_action_);
  BusyCursor busy;
  const ElementKind kind = Shown();
  const std::string kind_word(KindWord(kind));
  QStringList deleted;
  bool failed = false;
  for (const std::string& id : ids) {
    if (!context_.state.Find(kind, id)) continue;  // gone meanwhile
    const std::optional<Reply> reply = co_await context_.link.ExchangePairs(
        vocab::kCmdDel, Pairs(vocab::kKeyObject, kind_word, vocab::kKeyObjectId, id));
    if (!self) co_return;
    if (reply && reply->Succeeded()) {
      context_.state.Remove(kind, id);
      deleted << QString::fromStdString(id);
    } else {
      failed = true;
      if (reply) context_.show_message(reply->ErrorText());
    }
  }
  busy.Release();
  if (failed) context_.prompts.Warn(QStringLiteral("Nicht alle Elemente konnten gelöscht werden!"));
  if (!deleted.isEmpty()) emit ElementsDeleted(deleted);
}

}  // namespace korvane
