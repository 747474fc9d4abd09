#include "platform/item_list.h"

#include <unordered_map>

#include "platform/text_util.h"

namespace korvane {

namespace {

// Position of the '=' that ends the key, or npos for an item without key.
size_t KeyEnd(const std::string& item) { return item.find('='); }

}  // namespace

void ItemList::Add(std::string item) { items_.push_back(std::move(item)); }

void ItemList::AddAll(const ItemList& other) {
  if (&other == this) {
    std::vector<std::string> copy = other.items_;
    items_.insert(items_.end(), copy.begin(), copy.end());
    return;
  }
  items_.insert(items_.end(), other.items_.begin(), other.items_.end());
}

void ItemList::Delete(size_t index) {
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

// The item's key is `key` when its first '=' stands right behind as many
// characters; most items fail the first, cheapest test.
int ItemList::IndexOfName(std::string_view key) const {
  // An item's key ends at its first '=': no key holds one.
  if (key.find('=') != std::string_view::npos) return -1;
  const size_t n = key.size();
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string_view item = items_[i];
    if (item.size() > n && item[n] == '=' && EqualsIgnoreCase(item.substr(0, n), key)) return static_cast<int>(i);
  }
  return -1;
}

std::string ItemList::Value(std::string_view key) const {
  int index = IndexOfName(key);
  return index < 0 ? std::string() : ValueAt(static_cast<size_t>(index));
}

void ItemList::SetValue(std::string_view key, std::string_view value) {
  int index = IndexOfName(key);
  if (value.empty()) {
    if (index >= 0) Delete(static_cast<size_t>(index));
    return;
  }
  std::string item;
  item.reserve(key.size() + 1 + value.size());
  item.append(key).append("=").append(value);
  if (index >= 0) {
    items_[static_cast<size_t>(index)] = std::move(item);
  } else {
    items_.push_back(std::move(item));
  }
}

void ItemList::SetValues(const std::vector<std::string>& pairs) {
  constexpr size_t kFewPairs = 8;  // a few look-ups cost less than an index
  size_t next = 0;
  if (pairs.size() / 2 > kFewPairs) {
    // Folded key -> its first item. A deletion shifts the items behind it:
    // the rest then goes the plain way.
    std::unordered_map<std::string, size_t> first;
    first.reserve(items_.size() + pairs.size() / 2);
    for (size_t i = 0; i < items_.size(); ++i) {
      const size_t end = KeyEnd(items_[i]);
      if (end != std::string::npos) first.try_emplace(AsciiLower(std::string_view(items_[i]).substr(0, end)), i);
    }
    for (; next + 1 < pairs.size(); next += 2) {
      const std::string& key = pairs[next];
      const std::string& value = pairs[next + 1];
      const auto found = first.find(AsciiLower(key));
      if (value.empty()) {
        if (found != first.end()) break;
        continue;
      }
      std::string item;
      item.reserve(key.size() + 1 + value.size());
      item.append(key).append("=").append(value);
      if (found != first.end()) {
        items_[found->second] = std::move(item);
      } else if (key.find('=') == std::string::npos) {
        first.emplace(AsciiLower(key), items_.size());
        items_.push_back(std::move(item));
      } else {
        break;  // a key with '=' is found by its text before the first '='
      }
    }
  }
  for (; next + 1 < pairs.size(); next += 2) SetValue(pairs[next], pairs[next + 1]);
}

std::string ItemList::NameAt(size_t index) const {
  if (index >= items_.size()) return {};
  size_t end = KeyEnd(items_[index]);
  return end == std::string::npos ? std::string() : items_[index].substr(0, end);
}

std::string ItemList::ValueAt(size_t index) const {
  if (index >= items_.size()) return {};
  size_t end = KeyEnd(items_[index]);
  return end == std::string::npos ? std::string() : items_[index].substr(end + 1);
}

}  // namespace korvane
