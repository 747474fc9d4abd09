#include "model/element_id_index.h"

#include <functional>
#include <utility>

namespace korvane {
namespace {

constexpr size_t kFirstSize = 16;

}  // namespace

uint64_t ElementIdIndex::HashOf(std::string_view id) {
  // std::hash of a string is well mixed in every bit, so the low bits serve
  // as the slot number.
  return std::hash<std::string_view>{}(id);
}

void ElementIdIndex::Insert(std::string id, std::shared_ptr<TElement> element) {
  if (!element) return;
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const uint64_t hash = HashOf(id);
  Place(Slot{hash, std::move(id), std::move(element)});
  ++used_;
}

void ElementIdIndex::Place(Slot slot) {
  size_t i = Home(slot.hash);
  while (slots_[i].element) i = (i + 1) & Mask();
  slots_[i] = std::move(slot);
}

size_t ElementIdIndex::SlotOf(std::string_view id, uint64_t hash, const TElement* element) const {
  if (used_ == 0) return slots_.size();
  for (size_t i = Home(hash); slots_[i].element; i = (i + 1) & Mask()) {
    if (slots_[i].element.get() == element && slots_[i].hash == hash && slots_[i].id == id) return i;
  }
  return slots_.size();
}

// Linear probing without tombstones: the slots after the freed one that
// would no longer be reached from their home move back into the gap.
void ElementIdIndex::Erase(std::string_view id, const TElement* element) {
  size_t gap = SlotOf(id, HashOf(id), element);
  if (gap == slots_.size()) return;
  for (size_t next = (gap + 1) & Mask(); slots_[next].element; next = (next + 1) & Mask()) {
    const size_t home = Home(slots_[next].hash);
    // The slot stays when its home lies cyclically in (gap, next].
    const bool stays = gap < next ? (gap < home && home <= next) : (gap < home || home <= next);
    if (stays) continue;
    slots_[gap] = std::move(slots_[next]);
    gap = next;
  }
  slots_[gap] = Slot{};
  --used_;
}

void ElementIdIndex::Clear() {
  slots_.clear();
  used_ = 0;
}

void ElementIdIndex::Grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? kFirstSize : 2 * slots_.size()));
  for (Slot& slot : old) {
    if (slot.element) Place(std::move(slot));
  }
}

}  // namespace korvane
