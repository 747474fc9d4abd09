#include "client/lists/element_grid_proxy.h"

#include "client/lists/element_grid_model.h"

#include <algorithm>

namespace korvane {

ElementGridProxy::ElementGridProxy(ElementGridModel& source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
  // Sorting and filtering at every change of the model would sort a
  // plant's list per pushed change.
  setDynamicSortFilter(false);
  setSourceModel(&source_);
  // Keys are kept by source row: rows that come or go shift them.
  connect(&source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ForgetKeys(); });
  connect(&source_, &QAbstractItemModel::rowsInserted, this, [this] { ForgetKeys(); });
  connect(&source_, &QAbstractItemModel::rowsRemoved, this, [this] { ForgetKeys(); });
  QSortFilterProxyModel::sort(sort_.column_id, Qt::AscendingOrder);
}

ElementPtr ElementGridProxy::ElementAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return source_.ElementAt(mapToSource(index(row, 0)).row());
}

int ElementGridProxy::RowOf(const ElementPtr& element) const {
  const int source_row = source_.RowOf(element);
  if (source_row < 0) return -1;
  const QModelIndex shown = mapFromSource(source_.index(source_row, 0));
  return shown.isValid() ? shown.row() : -1;
}

std::vector<ElementPtr> ElementGridProxy::Rows() const {
  std::vector<ElementPtr> rows;
  const int count = rowCount();
  rows.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) rows.push_back(ElementAt(row));
  return rows;
}

// The direction is applied in lessThan, so that equal keys keep the
// server's order both ways; Qt always sorts "ascending".
void ElementGridProxy::Resort() {
  ForgetKeys();
  QSortFilterProxyModel::sort(sort_.column_id, Qt::AscendingOrder);
}

void ElementGridProxy::Refresh() {
  ForgetKeys();
  invalidate();  // filters and sorts anew, keeping persistent indexes
}

bool ElementGridProxy::filterAcceptsRow(int source_row, const QModelIndex& /*source_parent*/) const {
  if (filter_.IsEmpty()) return true;
  const ElementPtr element = source_.ElementAt(source_row);
  return element && filter_.Passes(*element);
}

bool ElementGridProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  int order = KeyOf(left.row()).compare(KeyOf(right.row()));
  if (!sort_.ascending) order = -order;
  if (order != 0) return order < 0;
  return left.row() < right.row();
}

const std::string& ElementGridProxy::KeyOf(int source_row) const {
  const size_t row = static_cast<size_t>(source_row);
  if (row >= keys_.size()) {
    keys_.resize(std::max(row + 1, static_cast<size_t>(source_.rowCount())));
    known_.resize(keys_.size(), false);
  }
  if (!known_[row]) {
    const ElementPtr element = source_.ElementAt(source_row);
    keys_[row] = element ? SortKey(*element, sort_.column_id) : std::string();
    known_[row] = true;
  }
  return keys_[row];
}

void ElementGridProxy::ForgetKeys() const {
  keys_.clear();
  known_.clear();
}

}  // namespace korvane
