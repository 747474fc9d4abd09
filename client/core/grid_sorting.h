#pragma once
// The rules behind the two element grids, free of widgets: the cell text of
// an element in a column, sorting an element list by a column, the rows a
// grid shows through its filters, and the choices of a filter box.
//
// A grid row refers to one element; the rows are the element list in its
// order with the filtered-out elements left out. Columns are named by their
// id (the booking or preset column of the model's GetColumnText); a filter
// belongs to a header position and filters whatever column is shown there,
// so the caller passes the column id of each active filter's position.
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

// Compares the two elements' sort keys of the column, lower-cased (A to Z
// only), by character codes; negated when descending.
int CompareElements(const TElement& a, const TElement& b, int column_id, bool ascending);

// Sorts the list (under its lock) by the column. Elements with equal keys
// keep their order.
void SortList(ElementList& list, int column_id, bool ascending);

// The column that carries the sort mark and its direction.
struct SortMark {
  int column_id = 0;
  bool ascending = true;
};
// Sorts by the mark; without one by column 0 ascending.
void ResortList(ElementList& list, const std::optional<SortMark>& mark);

// An active filter: the column shown at the box's position and the text
// chosen in the box.
struct ColumnFilter {
  int column_id = 0;
  std::string text;
};
// The elements of the list, in list order, whose FilterText of every
// filter's column equals the filter's text (both lower-cased, A to Z only).
std::vector<ElementPtr> FilterList(ElementList& list, const std::vector<ColumnFilter>& filters);

// The row that holds the element, or -1.
int FindGridRow(const std::vector<ElementPtr>& rows, const ElementPtr& element);

// The items of a filter box after "Aus": the distinct FilterTexts of the
// column over the whole list (duplicates found without regard to case, the
// first spelling kept), sorted alphabetically without regard to case.
std::vector<std::string> FilterChoices(ElementList& list, int column_id);

}  // namespace korvane
