#pragma once
// ElementGridModel: the rows of one element grid. Each row refers to one
// element and every cell is that element's column text for the column id of
// the model column (the header's logical index is the column id; the header
// decides where each column is shown). The grid always has at least one
// row: an empty list shows one row without element.
#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

#include "client/lists/grid_kind.h"
#include "model/element.h"

namespace korvane {

// The column titles of a grid, by column id.
QStringList ColumnTitles(GridKind kind);

class ElementGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  ElementGridModel(GridKind kind, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // Display: the cell text with its lines separated by "\n"; kLinesRole:
  // the text as the element gives it (lines separated by carriage returns).
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  static constexpr int kLinesRole = Qt::UserRole + 1;

  GridKind Kind() const { return kind_; }
  const std::vector<ElementPtr>& Rows() const { return rows_; }
  // The row's element; null for the empty row and rows past the end.
  ElementPtr ElementAt(int row) const;
  // The cell text of a row for a column id ("" for a row without element).
  std::string CellTextOf(int row, int column_id) const;

  // New rows. Returns false (and only repaints) when they are the rows
  // shown already, so the view keeps its selection.
  bool SetRows(std::vector<ElementPtr> rows);
  // Every cell may have changed its text or colour.
  void RefreshAll();

 private:
  GridKind kind_;
  QStringList titles_;
  std::vector<ElementPtr> rows_;
};

}  // namespace korvane
