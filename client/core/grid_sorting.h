#pragma once
// The rules behind the two element grids, free of widgets: the cell text of
// an element in a column, its sort key, the order of elements by a column,
// which elements pass the filter boxes, and the choices of a filter box.
//
// A grid row refers to one element; the rows are the elements in the
// server's order, sorted by the column with the sort mark, with the
// filtered-out elements left out. Columns are named by their id (the
// booking or preset column of the model's GetColumnText); a filter belongs
// to a header position and filters whatever column is shown there, so the
// caller passes the column id of each active filter's position.
#include <optional>
#include <string>
#include <vector>

#include "model/element.h"

namespace korvane {

// The element's text of the column, for display or as sort key. Several
// lines are separated by carriage returns.
std::string CellText(const TElement& element, int column_id, bool sort_key = false);
// The text a filter compares: the display text with each carriage return
// replaced by a blank.
std::string FilterText(const TElement& element, int column_id);
// What a column sorts by: the element's sort key lower-cased (A to Z only),
// compared by character codes.
std::string SortKey(const TElement& element, int column_id);

// Compares the two elements' sort keys of the column; negated when
// descending.
int CompareElements(const TElement& a, const TElement& b, int column_id, bool ascending);

// Sorts the elements by the column. Elements with equal keys keep their
// order.
void SortList(std::vector<ElementPtr>& elements, int column_id, bool ascending);

// The column that carries the sort mark and its direction.
struct SortMark {
  int column_id = 0;
  bool ascending = true;
  bool operator==(const SortMark&) const = default;
};
// Sorts by the mark; without one by column 0 ascending.
void ResortList(std::vector<ElementPtr>& elements, const std::optional<SortMark>& mark);

// An active filter: the column shown at the box's position and the text
// chosen in the box.
struct ColumnFilter {
  int column_id = 0;
  std::string text;
  bool operator==(const ColumnFilter&) const = default;
};

// The active filters, ready to be asked for many elements: an element
// passes when its FilterText of every filter's column equals the filter's
// text, both lower-cased (A to Z only).
class RowFilter {
 public:
  RowFilter() = default;
  explicit RowFilter(std::vector<ColumnFilter> filters);
  bool Passes(const TElement& element) const;
  bool IsEmpty() const { return filters_.empty(); }

 private:
  std::vector<ColumnFilter> filters_;  // texts lower-cased
};

// The elements, in their order, that pass the filters.
std::vector<ElementPtr> FilterList(const std::vector<ElementPtr>& elements, const std::vector<ColumnFilter>& filters);

// The row that holds the element, or -1.
int FindGridRow(const std::vector<ElementPtr>& rows, const ElementPtr& element);

// The items of a filter box after "Aus": the distinct FilterTexts of the
// column over all the elements (duplicates found without regard to case,
// the first spelling kept), sorted alphabetically without regard to case.
std::vector<std::string> FilterChoices(const std::vector<ElementPtr>& elements, int column_id);

}  // namespace korvane
