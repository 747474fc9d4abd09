#include "model/element_id_index.h"

#include <functional>
#include <utility>

namespace korvane {
namespace {

constexpr size_t kFirstSize = 16;

}  // namespace

// std::hash of a string is well mixed in every bit, so the low bits serve
// as the slot number.
uint64_t ElementIdIndex::HashOf(std::string_view id) {
  const uint64_t hash = std::hash<std::string_view>{}(id);
  return hash == kFree ? 1 : hash;
}

void ElementIdIndex::Insert(std::string id, std::shared_ptr<TElement> element) {
  if (!element) return;
  if (2 * (used_ + 1) > hashes_.size()) Grow();
  const uint64_t hash = HashOf(id);
  Place(hash, Entry{std::move(id), std::move(element)});
  ++used_;
}

void ElementIdIndex::Place(uint64_t hash, Entry entry) {
  size_t i = Home(hash);
  while (hashes_[i] != kFree) i = (i + 1) & Mask();
  hashes_[i] = hash;
  entries_[i] = std::move(entry);
}

size_t ElementIdIndex::SlotOf(std::string_view id, uint64_t hash, const TElement* element) const {
  if (used_ == 0) return hashes_.size();
  for (size_t i = Home(hash); hashes_[i] != kFree; i = (i + 1) & Mask()) {
    if (hashes_[i] == hash && entries_[i].element.get() == element && entries_[i].id == id) return i;
  }
  return hashes_.size();
}

// Linear probing without tombstones: the slots after the freed one that
// would no longer be reached from their home move back into the gap.
void ElementIdIndex::Erase(std::string_view id, const TElement* element) {
  size_t gap = SlotOf(id, HashOf(id), element);
  if (gap == hashes_.size()) return;
  for (size_t next = (gap + 1) & Mask(); hashes_[next] != kFree; next = (next + 1) & Mask()) {
    const size_t home = Home(hashes_[next]);
    // The slot stays when its home lies cyclically in (gap, next].
    const bool stays = gap < next ? (gap < home && home <= next) : (gap < home || home <= next);
    if (stays) continue;
    hashes_[gap] = hashes_[next];
    entries_[gap] = std::move(entries_[next]);
    gap = next;
  }
  hashes_[gap] = kFree;
  entries_[gap] = Entry{};
  --used_;
}

void ElementIdIndex::Clear() {
  hashes_.clear();
  entries_.clear();
  used_ = 0;
}

void ElementIdIndex::Grow() {
  const size_t size = hashes_.empty() ? kFirstSize : 2 * hashes_.size();
  std::vector<uint64_t> old_hashes = std::exchange(hashes_, std::vector<uint64_t>(size, kFree));
  std::vector<Entry> old_entries = std::exchange(entries_, std::vector<Entry>(size));
  for (size_t i = 0; i < old_hashes.size(); ++i) {
    if (old_hashes[i] != kFree) Place(old_hashes[i], std::move(old_entries[i]));
  }
}

}  // namespace korvane
