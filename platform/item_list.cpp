#include "platform/item_list.h"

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

int ItemList::IndexOfName(std::string_view key) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    size_t end = KeyEnd(items_[i]);
    if (end != std::string::npos && EqualsIgnoreCase(std::string_view(items_[i]).substr(0, end), key)) {
      return static_cast<int>(i);
    }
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
