#pragma once
// An ordered list of "key=value" text items: the property lists of elements
// and the items of command-service lines. The key is the text before the
// first '='; an item without '=' has no key.
//  - keys are matched without regard to (ASCII) case; a lookup finds the
//    first item with that key;
//  - SetValue with a non-empty value replaces the first item with that key
//    in place (key spelled as in the call) or appends; an empty value deletes
//    the first item with that key;
//  - Add appends an item as it comes (used by the line reader), so there a
//    key may repeat and may carry an empty value.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class ItemList {
 public:
  ItemList() = default;
  ItemList(std::initializer_list<std::string> items) : items_(items) {}

  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const std::string& operator[](size_t index) const { return items_[index]; }
  const std::vector<std::string>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  void Add(std::string item);
  void AddAll(const ItemList& other);
  void Delete(size_t index);
  void Clear() { items_.clear(); }

  // Index of the first item with that key, or -1.
  int IndexOfName(std::string_view key) const;
  bool HasKey(std::string_view key) const { return IndexOfName(key) >= 0; }
  // The value of the first item with that key; empty when missing.
  std::string Value(std::string_view key) const;
  void SetValue(std::string_view key, std::string_view value);
  // SetValue for each pair of `pairs` (key, value, key, value, ...; an
  // unpaired last text is ignored), in one pass over the list: a long
  // reply or section is built in linear time.
  void SetValues(const std::vector<std::string>& pairs);

  // Key and value of the item at index (key empty for an item without '=').
  std::string NameAt(size_t index) const;
  std::string ValueAt(size_t index) const;

  bool operator==(const ItemList& other) const = default;

 private:
  std::vector<std::string> items_;
};

}  // namespace korvane
