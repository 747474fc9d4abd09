#pragma once
// ElementGridModel: the rows of one element grid, one per element of its
// kind in DeskState, in the server's order. Every cell is the element's
// column text for the column id of the model column (the header's logical
// index is the column id; the header decides where each column is shown).
// Sorting and filtering lie in front of it (ElementGridProxy); an empty
// list has no rows.
//
// The model follows DeskState in batches as a Qt model should: a reload is
// one reset, an added element one row insert, a removed one one row
// removal, a changed element, a new run state or new conflict marks a
// dataChanged of the rows concerned. It never copies the whole list for
// one element. `rowsStale` says that the rows must be sorted and filtered
// again (an element came or changed its texts).
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <string>
#include <vector>

#include "client/core/element_kind.h"
#include "client/lists/grid_kind.h"
#include "model/element.h"

namespace korvane {

class DeskState;

// The column titles of a grid, by column id.
QStringList ColumnTitles(GridKind kind);

class ElementGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Starts with the elements DeskState holds and follows its signals.
  ElementGridModel(GridKind kind, DeskState& state, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // Display: the cell text with its lines separated by "\n"; kLinesRole:
  // the text as the element gives it (lines separated by carriage returns).
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  static constexpr int kLinesRole = Qt::UserRole + 1;

  GridKind Kind() const { return kind_; }
  // Every element of the grid's kind, in the server's order.
  const std::vector<ElementPtr>& Elements() const { return rows_; }
  // The row's element; null for rows past the end.
  ElementPtr ElementAt(int row) const;
  int RowOf(const ElementPtr& element) const;  // -1 without a row
  // The cell text of a row for a column id ("" past the end).
  std::string CellTextOf(int row, int column_id) const;

  // A row for an element put into the list without DeskState (nothing
  // when it has one), and the removal of one taken out that way.
  void AddRow(const ElementPtr& element);
  void RemoveRow(const ElementPtr& element);
  // Every cell may have changed its text or colour: now, or once after
  // the changes under way.
  void RefreshAll();
  void RefreshAllSoon();

 signals:
  // Rows came or changed their texts: the order and the filters may no
  // longer hold.
  void rowsStale();
  // The element's row is about to be removed.
  void rowGoing(const korvane::ElementPtr& element);
  // The texts of the element's row may have changed; null: of any row (a
  // reload, or a tuner or preset that the bookings name changed).
  void textsChanged(const korvane::ElementPtr& element);

 private:
  void FollowState();
  void Reload();
  void ElementChanged(const ElementPtr& element);
  void OthersChanged();
  void RowChanged(int row);

  GridKind kind_;
  ElementKind shown_;
  DeskState& state_;
  QStringList titles_;
  std::vector<ElementPtr> rows_;
  // Every row's texts and colours again, at most every few tenths of a
  // second while changes keep coming (a conflict list follows each booking
  // write, and each would repaint the whole grid).
  QTimer refresh_all_timer_;
  QElapsedTimer since_refresh_all_;
};

}  // namespace korvane
