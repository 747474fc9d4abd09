/*
 * Reads a reply's numbered items in one pass: NumberAfter turns a key such as "ID12" into 12, and
 * NumberedValues puts each item's text into slot 12-1 of a vector sized by the capped count.
 */
#include "client/core/numbered_items.h"

#include <algorithm>

#include "model/text_helpers.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// The number after `prefix` in `key` (1 or more), or 0 when the key is not
// <prefix><digits>.
size_t NumberAfter(std::string_view key, std::string_view prefix) {
  // A key needs one to nine digits after the prefix, so the number stays below 10^9 and cannot
  // overflow; "ID" alone and "ID0" both give 0.
  if (key.size() <= prefix.size() || key.size() > prefix.size() + 9) return 0;
  if (!EqualsIgnoreCase(key.substr(0, prefix.size()), prefix)) return 0;
  size_t number = 0;
  for (char c : key.substr(prefix.size())) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<size_t>(c - '0');
  }
  return number;
}

}  // namespace

std::vector<std::string> NumberedValues(const ItemList& list, std::string_view prefix) {
  const int32_t announced = TextToInt(list.Value(vocab::kKeyCount), 0);
  // With "Count=1000000" on a five-item list only five slots are made, so a bogus count never
  // sizes the vector.
  const size_t count = std::min(static_cast<size_t>(std::max(announced, 0)), list.Count());
  std::vector<std::string> values(count);
  std::vector<bool> seen(count, false);
  for (const std::string& item : list) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    const size_t number = NumberAfter(std::string_view(item).substr(0, equals), prefix);
    // A number above the count or a repeated number is skipped, so the first value of a duplicate
    // stays.
    if (number == 0 || number > count || seen[number - 1]) continue;
    seen[number - 1] = true;
    values[number - 1] = item.substr(equals + 1);
  }
  return values;
}

}  // namespace korvane
