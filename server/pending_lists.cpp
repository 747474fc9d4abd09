#include "server/pending_lists.h"

#include "model/global_lists.h"
#include "protocol/vocabulary.h"

namespace korvane {
namespace {

void CopyList(ElementList& from, ElementList& to) {
  to.Clear();
  for (ElementPtr& element : from.Snapshot()) to.Add(std::move(element));
}

}  // namespace

ElementList* PendingLists::Of(std::string_view object_word) {
  if (object_word == vocab::kObjectTuner) return &tuners_;
  if (object_word == vocab::kObjectPreset) return &presets_;
  if (object_word == vocab::kObjectBooking) return &bookings_;
  return nullptr;
}

void PendingLists::Reset() {
  live_of_.clear();
  CopyList(korvane::Tuners, tuners_);
  CopyList(korvane::Presets, presets_);
  CopyList(korvane::Bookings, bookings_);
}

void PendingLists::Clear() {
  live_of_.clear();
  tuners_.Clear();
  presets_.Clear();
  bookings_.Clear();
}

ElementPtr PendingLists::LiveOf(const ElementPtr& element) const {
  const auto it = live_of_.find(element.get());
  return it == live_of_.end() ? element : it->second;
}

void PendingLists::Replace(ElementList& list, const ElementPtr& element, const ElementPtr& copy) {
  ElementPtr live = LiveOf(element);
  list.Replace(element, copy);
  live_of_.erase(element.get());
  live_of_[copy.get()] = std::move(live);
}

void PendingLists::Stored(ElementList& list, const ElementPtr& copy) {
  const auto it = live_of_.find(copy.get());
  if (it == live_of_.end()) return;
  const ElementPtr live = it->second;
  live_of_.erase(it);
  list.Replace(copy, live);
}

}  // namespace korvane
