/*
 * Grid rules without widgets. Cell text comes from the element's GetColumnText. Filter text turns
 * carriage returns into blanks, and sort keys are ASCII-lower-cased and compared byte by byte.
 * SortList works out each key once and then stable-sorts. FilterList keeps the elements that pass
 * a RowFilter, whose texts are lower-cased once when it is built. FilterChoices gathers the
 * distinct texts of a column, ignoring case.
 */
#include "client/core/grid_sorting.h"

#include <algorithm>
#include <unordered_set>

#include "platform/text_util.h"

namespace korvane {

std::string CellText(const TElement& element, int column_id, bool sort_key) {
  return element.GetColumnText(column_id, sort_key);
}

std::string FilterText(const TElement& element, int column_id) {
  std::string text = CellText(element, column_id);
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

std::string SortKey(const TElement& element, int column_id) {
  return AsciiLower(CellText(element, column_id, true));
}

int CompareElements(const TElement& a, const TElement& b, int column_id, bool ascending) {
  const int order = SortKey(a, column_id).compare(SortKey(b, column_id));
  // Reduces the compare result to -1, 0 or 1: "abc" against "abd" gives -1, and 1 when descending.
  const int sign = (order > 0) - (order < 0);
  return ascending ? sign : -sign;
}

void SortList(std::vector<ElementPtr>& elements, int column_id, bool ascending) {
  // Each key once: the booking keys compute the next run and look up the
  // tuner and preset, too much work for every comparison.
  std::vector<std::pair<std::string, ElementPtr>> keyed;
  keyed.reserve(elements.size());
  // The elements are moved into the pairs and moved back in sorted order afterwards.
  for (ElementPtr& element : elements) keyed.emplace_back(SortKey(*element, column_id), std::move(element));
  // Descending swaps the operands instead of negating the test, so elements with equal keys still
  // keep their server order.
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? a.first < b.first : b.first < a.first;
  });
  for (size_t i = 0; i < keyed.size(); ++i) elements[i] = std::move(keyed[i].second);
}

void ResortList(std::vector<ElementPtr>& elements, const std::optional<SortMark>& mark) {
  // Without a mark the list is sorted by column 0, ascending.
  const SortMark by = mark.value_or(SortMark{});
  SortList(elements, by.column_id, by.ascending);
}

RowFilter::RowFilter(std::vector<ColumnFilter> filters) : filters_(std::move(filters)) {
  // The filter texts are lower-cased once here, so each Passes call lower-cases only the element's
  // side.
  for (ColumnFilter& filter : filters_) filter.text = AsciiLower(filter.text);
}

bool RowFilter::Passes(const TElement& element) const {
  return std::all_of(filters_.begin(), filters_.end(), [&element](const ColumnFilter& filter) {
    // The whole text must match, not just part of it. With no filters, all_of is true and every
    // element passes.
    return AsciiLower(FilterText(element, filter.column_id)) == filter.text;
  });
}

std::vector<ElementPtr> FilterList(const std::vector<ElementPtr>& elements, const std::vector<ColumnFilter>& filters) {
  const RowFilter filter(filters);
  std::vector<ElementPtr> rows;
  std::copy_if(elements.begin(), elements.end(), std::back_inserter(rows),
               [&filter](const ElementPtr& element) { return filter.Passes(*element); });
  return rows;
}

int FindGridRow(const std::vector<ElementPtr>& rows, const ElementPtr& element) {
  // A null element gives -1 without a search.
  if (!element) return -1;
  const auto it = std::find(rows.begin(), rows.end(), element);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

std::vector<std::string> FilterChoices(const std::vector<ElementPtr>& elements, int column_id) {
  std::vector<std::pair<std::string, std::string>> choices;  // lower-cased, as shown
  std::unordered_set<std::string> seen;
  for (const ElementPtr& element : elements) {
    std::string text = FilterText(*element, column_id);
    std::string key = AsciiLower(text);
    // The first spelling seen is kept: "Nord" and then "NORD" give only "Nord".
    if (seen.insert(key).second) choices.emplace_back(std::move(key), std::move(text));
  }
  std::stable_sort(choices.begin(), choices.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> texts;
  for (auto& choice : choices) texts.push_back(std::move(choice.second));
  return texts;
}

}  // namespace korvane
