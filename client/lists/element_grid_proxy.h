#pragma once
// ElementGridProxy: the rows of a grid as shown: the model's elements
// (in the server's order) through the active filters, sorted by the column
// with the sort mark. Both follow the rules of grid_sorting: the same sort
// keys and filter texts, and elements with equal keys in the server's
// order, so the rows are what FilterList(SortList(...)) gives.
//
// The rows are sorted and filtered when asked (Resort, Refresh), not at
// every change of the model: a row that comes meanwhile is shown at the
// end, a changed one stays where it is. The grid asks once after a batch of
// changes. Each sort computes an element's key once.
#include <QSortFilterProxyModel>

#include <string>
#include <vector>

#include "client/core/grid_sorting.h"
#include "model/element.h"

namespace korvane {

class ElementGridModel;

class ElementGridProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  ElementGridProxy(ElementGridModel& source, QObject* parent);

  ElementGridModel& Source() const { return source_; }
  // The element of a shown row; null past the end.
  ElementPtr ElementAt(int row) const;
  ElementPtr ElementAt(const QModelIndex& index) const { return ElementAt(index.row()); }
  int RowOf(const ElementPtr& element) const;  // -1 when not shown
  // The elements of the rows, in row order.
  std::vector<ElementPtr> Rows() const;

  // What the next Resort or Refresh sorts by and filters with.
  const SortMark& Sort() const { return sort_; }
  void SetSort(const SortMark& sort) { sort_ = sort; }
  void SetFilters(std::vector<ColumnFilter> filters) { filter_ = RowFilter(std::move(filters)); }
  // Sorts the rows again (keys may have changed).
  void Resort();
  // Filters and sorts the rows again.
  void Refresh();

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  const std::string& KeyOf(int source_row) const;
  void ForgetKeys() const;

  ElementGridModel& source_;
  SortMark sort_;
  RowFilter filter_;
  // The sort keys of the source rows, computed on demand, for one sort.
  mutable std::vector<std::string> keys_;
  mutable std::vector<bool> known_;
};

}  // namespace korvane
