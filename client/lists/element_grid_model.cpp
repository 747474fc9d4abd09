#include "client/lists/element_grid_model.h"

#include "client/core/grid_sorting.h"

namespace korvane {

QStringList ColumnTitles(GridKind kind) {
  if (kind == GridKind::kBookings) {
    return {QStringLiteral("Name"), QStringLiteral("Beginn/Ende"), QStringLiteral("Tuner"),
            QStringLiteral("Preset"), QStringLiteral("Bemerkung"), QStringLiteral("Nächste Ausführung")};
  }
  return {QStringLiteral("Name"), QStringLiteral("Frequenz"), QStringLiteral("Antenne"), QStringLiteral("IF/MPX"),
          QStringLiteral("Bemerkung")};
}

ElementGridModel::ElementGridModel(GridKind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), titles_(ColumnTitles(kind)) {}

int ElementGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max<int>(1, static_cast<int>(rows_.size()));
}

int ElementGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ElementGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != kLinesRole && role != Qt::ToolTipRole)) return {};
  QString text = QString::fromStdString(CellTextOf(index.row(), index.column()));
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

std::string ElementGridModel::CellTextOf(int row, int column_id) const {
  const ElementPtr element = ElementAt(row);
  return element ? CellText(*element, column_id) : std::string();
}

bool ElementGridModel::SetRows(std::vector<ElementPtr> rows) {
  if (rows == rows_) {
    RefreshAll();
    return false;
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  return true;
}

void ElementGridModel::RefreshAll() {
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

}  // namespace korvane
