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

int CompareElements(const TElement& a, const TElement& b, int column_id, bool ascending) {
  const int order = AsciiLower(CellText(a, column_id, true)).compare(AsciiLower(CellText(b, column_id, true)));
  const int sign = (order > 0) - (order < 0);
  return ascending ? sign : -sign;
}

void SortList(ElementList& list, int column_id, bool ascending) {
  auto items = list.Lock();
  // Each key once: the booking keys compute the next run and look up the
  // tuner and preset, too much work for every comparison.
  std::vector<std::pair<std::string, ElementPtr>> keyed;
  keyed.reserve(items->size());
  for (const ElementPtr& element : *items) {
    keyed.emplace_back(AsciiLower(CellText(*element, column_id, true)), element);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? a.first < b.first : b.first < a.first;
  });
  for (size_t i = 0; i < keyed.size(); ++i) (*items)[i] = std::move(keyed[i].second);
}

void ResortList(ElementList& list, const std::optional<SortMark>& mark) {
  const SortMark by = mark.value_or(SortMark{});
  SortList(list, by.column_id, by.ascending);
}

std::vector<ElementPtr> FilterList(ElementList& list, const std::vector<ColumnFilter>& filters) {
  std::vector<std::string> wanted;
  for (const ColumnFilter& filter : filters) wanted.push_back(AsciiLower(filter.text));
  std::vector<ElementPtr> rows;
  auto items = list.Lock();
  for (const ElementPtr& element : *items) {
    bool passes = true;
    for (size_t i = 0; i < filters.size() && passes; ++i) {
      passes = AsciiLower(FilterText(*element, filters[i].column_id)) == wanted[i];
    }
    if (passes) rows.push_back(element);
  }
  return rows;
}

int FindGridRow(const std::vector<ElementPtr>& rows, const ElementPtr& element) {
  if (!element) return -1;
  const auto it = std::find(rows.begin(), rows.end(), element);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

std::vector<std::string> FilterChoices(ElementList& list, int column_id) {
  std::vector<std::pair<std::string, std::string>> choices;  // lower-cased, as shown
  std::unordered_set<std::string> seen;
  {
    auto items = list.Lock();
    for (const ElementPtr& element : *items) {
      std::string text = FilterText(*element, column_id);
      std::string key = AsciiLower(text);
      if (seen.insert(key).second) choices.emplace_back(std::move(key), std::move(text));
    }
  }
  std::stable_sort(choices.begin(), choices.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> texts;
  for (auto& choice : choices) texts.push_back(std::move(choice.second));
  return texts;
}

}  // namespace korvane
