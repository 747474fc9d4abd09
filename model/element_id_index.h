#pragma once
// ElementIdIndex: the ids of a list's elements, for ElementList. An
// open-addressing table with linear probing: the hashes of the ids lie in
// one array of their own, so the probes of a look-up read one cache line,
// and the id and the element of a slot share one line of another array,
// read only when the hash matches. At thousands of elements a node-based
// map costs a cache miss for each node it passes, and those misses were
// most of a look-up.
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
    for (size_t i = Home(hash); hashes_[i] != kFree; i = (i + 1) & Mask()) {
      if (hashes_[i] == hash && entries_[i].id == id) visit(entries_[i].element);
    }
  }

 private:
  static constexpr uint64_t kFree = 0;  // no id hashes to it (HashOf)
  struct alignas(64) Entry {
    std::string id;
    std::shared_ptr<TElement> element;
  };

  static uint64_t HashOf(std::string_view id);
  size_t Mask() const { return hashes_.size() - 1; }
  size_t Home(uint64_t hash) const { return static_cast<size_t>(hash) & Mask(); }
  // The slot of `element` under `id`, or the table's size.
  size_t SlotOf(std::string_view id, uint64_t hash, const TElement* element) const;
  void Grow();
  void Place(uint64_t hash, Entry entry);

  // Both a power of two in size, at most half in use.
  std::vector<uint64_t> hashes_;
  std::vector<Entry> entries_;
  size_t used_ = 0;
};

}  // namespace korvane
