#pragma once
// ElementIdIndex: the ids of a list's elements, for ElementList. An
// open-addressing table with linear probing whose slots hold the id, its
// hash and the element itself, so a look-up reads the slot's cache line and
// nothing else of the index: at thousands of elements a node-based map costs
// a cache miss for each of its nodes, and those misses were most of a look-up.
//
// One id may stand for several elements (a list briefly holds two elements
// with one id while a rename is under way); each is a slot of its own.
// Not thread-safe: the list's lock guards it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TElement;

class ElementIdIndex {
 public:
  void Insert(std::string id, std::shared_ptr<TElement> element);
  // Removes the slot of `element` under `id`; nothing when there is none.
  void Erase(std::string_view id, const TElement* element);
  void Clear();

  // Calls `visit` with each element indexed under `id`, in no set order.
  template <typename Visit>
  void ForEach(std::string_view id, Visit visit) const {
    if (used_ == 0) return;
    const uint64_t hash = HashOf(id);
    for (size_t i = Home(hash); slots_[i].element; i = (i + 1) & Mask()) {
      if (slots_[i].hash == hash && slots_[i].id == id) visit(slots_[i].element);
    }
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    std::string id;
    std::shared_ptr<TElement> element;  // null: the slot is free
  };

  static uint64_t HashOf(std::string_view id);
  size_t Mask() const { return slots_.size() - 1; }
  size_t Home(uint64_t hash) const { return static_cast<size_t>(hash) & Mask(); }
  // The slot of `element` under `id`, or slots_.size().
  size_t SlotOf(std::string_view id, uint64_t hash, const TElement* element) const;
  void Grow();
  void Place(Slot slot);

  std::vector<Slot> slots_;  // a power of two in size, at most half in use
  size_t used_ = 0;
};

}  // namespace korvane
