/*
 * Keeps a table model of one element kind in step with DeskState. The constructor copies
 * DeskState's list once, and FollowState routes each DeskState signal to a row-level step (Reload,
 * AddRow, RemoveRow, ElementChanged) when it concerns the shown kind; in a bookings grid, a change
 * to any other kind goes to OthersChanged instead. Cell texts are not stored: data() asks CellText
 * through CellTextOf on every call. Whole-grid repaints go through RefreshAllSoon, whose
 * single-shot timer and elapsed clock keep them at least 200 ms apart. The signals rowsStale,
 * rowGoing and textsChanged tell listeners when to sort again, drop state for a row, or re-read
 * texts.
 */
#include "client/lists/element_grid_model.h"

#include <algorithm>

#include "client/core/desk_state.h"
#include "client/core/grid_sorting.h"

namespace korvane {

QStringList ColumnTitles(GridKind kind) {
  if (kind == GridKind::kBookings) {
    return {QStringLiteral("Name"), QStringLiteral("Beginn/Ende"), QStringLiteral("Tuner"),
            QStringLiteral("Preset"), QStringLiteral("Bemerkung"), QStringLiteral("Nächste Ausführung")};
  }
  // Any GridKind other than kBookings gets these five columns, so column ids run 0..4 here and
  // 0..5 for bookings; columnCount is the list's size.
  return {QStringLiteral("Name"), QStringLiteral("Frequenz"), QStringLiteral("Antenne"), QStringLiteral("IF/MPX"),
          QStringLiteral("Bemerkung")};
}

ElementGridModel::ElementGridModel(GridKind kind, DeskState& state, QObject* parent)
    : QAbstractTableModel(parent),
      kind_(kind),
      shown_(kind == GridKind::kBookings ? ElementKind::kBooking : ElementKind::kPreset),
      state_(state),
      titles_(ColumnTitles(kind)),
      rows_(state.All(shown_)) {
  // Single-shot, so each RefreshAllSoon that starts it yields exactly one RefreshAll.
  refresh_all_timer_.setSingleShot(true);
  connect(&refresh_all_timer_, &QTimer::timeout, this, &ElementGridModel::RefreshAll);
  FollowState();
}

void ElementGridModel::FollowState() {
  connect(&state_, &DeskState::listReloaded, this, [this](ElementKind kind) {
    if (kind == shown_) {
      Reload();
    } else if (kind_ == GridKind::kBookings) {
      OthersChanged();  // the tuner and preset names of the bookings
    }
  });
  connect(&state_, &DeskState::added, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind == shown_) {
      AddRow(element);
    } else if (kind_ == GridKind::kBookings) {
      OthersChanged();  // a booking's tuner or preset may have come
    }
  });
  connect(&state_, &DeskState::removed, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind == shown_) {
      RemoveRow(element);
    } else if (kind_ == GridKind::kBookings) {
      OthersChanged();
    }
  });
  connect(&state_, &DeskState::changed, this, [this](ElementKind kind, const ElementPtr& element) {
    if (kind == shown_) {
      ElementChanged(element);
    } else if (kind_ == GridKind::kBookings) {
      // A renamed tuner or preset changes the bookings' texts, and perhaps
      // their order.
      OthersChanged();
      // Only a change, not an add or removal, of a tuner or preset asks for a new sort, since a
      // renamed one can move bookings that sort by its name.
      emit rowsStale();
    }
  });
  if (kind_ == GridKind::kBookings) {
    // RowOf gives -1 for a booking without a row, and RowChanged ignores it.
    connect(&state_, &DeskState::bookingStateChanged, this,
            [this](const BookingPtr& booking) { RowChanged(RowOf(booking)); });
    // Conflicts recolour any number of rows, so they share the throttled whole-grid refresh.
    connect(&state_, &DeskState::conflictsChanged, this, &ElementGridModel::RefreshAllSoon);
  }
}

int ElementGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ElementGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ElementGridModel::data(const QModelIndex& index, int role) const {
  // Roles other than these three get an empty QVariant, so edit, decoration and similar roles show
  // nothing.
  if (!index.isValid() || (role != Qt::DisplayRole && role != kLinesRole && role != Qt::ToolTipRole)) return {};
  QString text = QString::fromStdString(CellTextOf(index.row(), index.column()));
  // Display and tooltip text "A\rB" becomes "A\nB"; kLinesRole keeps the carriage returns that the
  // delegate splits on.
  if (role != kLinesRole) text.replace(QChar('\r'), QChar('\n'));
  return text;
}

QVariant ElementGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size()) return {};
  return titles_[section];
}

ElementPtr ElementGridModel::ElementAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[static_cast<size_t>(row)];
}

int ElementGridModel::RowOf(const ElementPtr& element) const { return FindGridRow(rows_, element); }

std::string ElementGridModel::CellTextOf(int row, int column_id) const {
  const ElementPtr element = ElementAt(row);
  return element ? CellText(*element, column_id) : std::string();
}

// ---- changes ----

// The whole list anew: one reset, whatever its size.
void ElementGridModel::Reload() {
  beginResetModel();
  // The vector is swapped between begin and end of the reset, so views never hold indexes into the
  // old rows.
  rows_ = state_.All(shown_);
  endResetModel();
  emit textsChanged(nullptr);
}

// A tuner or preset came, went or changed: the bookings' texts name them.
void ElementGridModel::OthersChanged() {
  RefreshAllSoon();
  emit textsChanged(nullptr);
}

void ElementGridModel::AddRow(const ElementPtr& element) {
  if (!element) return;
  // A duplicate add becomes a change of the existing row, never a second row for the same element.
  const int known = RowOf(element);
  if (known >= 0) {
    RowChanged(known);
    emit textsChanged(element);
  } else {
    // New rows are appended; with the proxy's dynamic sorting off, they show at the end until the
    // next Resort or Refresh.
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    rows_.push_back(element);
    endInsertRows();
  }
  emit rowsStale();
}

void ElementGridModel::RemoveRow(const ElementPtr& element) {
  const int row = RowOf(element);
  if (row < 0) return;
  // Emitted before beginRemoveRows, so listeners can still find the element's row.
  emit rowGoing(element);
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

// An element changed in place. One that has no row yet (put into the list
// before it was announced) gets one.
void ElementGridModel::ElementChanged(const ElementPtr& element) {
  const int row = RowOf(element);
  if (row < 0) {
    AddRow(element);
    return;
  }
  RowChanged(row);
  emit textsChanged(element);
  emit rowsStale();
}

void ElementGridModel::RowChanged(int row) {
  if (row < 0) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ElementGridModel::RefreshAll() {
  refresh_all_timer_.stop();
  // Restarting the clock here makes the next RefreshAllSoon wait a full gap, also after a direct
  // RefreshAll.
  since_refresh_all_.start();
  // With no rows, index(rowCount() - 1, ...) would be invalid, so nothing is emitted.
  if (rows_.empty()) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Many changes in a row (a flood of pushes) touch every row once.
void ElementGridModel::RefreshAllSoon() {
  constexpr qint64 kGap = 200;  // ms
  // A pending timer already covers this call; further calls merge into it.
  if (refresh_all_timer_.isActive()) return;
  // Worked numbers: 50 ms since the last refresh waits 150 ms; 500 ms since waits max(0, -300) =
  // 0; no refresh yet counts as a full gap, so it fires at once.
  const qint64 since = since_refresh_all_.isValid() ? since_refresh_all_.elapsed() : kGap;
  refresh_all_timer_.start(static_cast<int>(std::max<qint64>(0, kGap - since)));
}

}  // namespace korvane
