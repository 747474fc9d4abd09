/*
 * Keeps each pending list as an element list plus a map from each staged copy to the live element
 * it will alter; each staged step changes the pending list at once and is logged in the ListEdit,
 * which TakeIntoLive later replays onto the live lists in order.
 */
#include "server/pending_lists.h"

#include "model/global_lists.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "server/element_list_check.h"

namespace korvane {

// ---- PendingList -------------------------------------------------------------

ElementPtr PendingList::LiveOf(const ElementPtr& element) const {
  // An element that is not a copy, whether live or newly added, is its own live element.
  const auto it = live_of_.find(element.get());
  return it == live_of_.end() ? element : it->second;
}

std::string PendingList::ListError(const TElement& element, const ItemList& params) {
  return ElementListError(element, params, elements_);
}

void PendingList::Add(const ElementPtr& element, ListEdit& edit) {
  elements_.Add(element);
  edit.steps.push_back({ListEdit::Kind::kAdd, this, element, nullptr});
}

void PendingList::Remove(const ElementPtr& element, ListEdit& edit) {
  // The live element is looked up before the copy's entry is erased, so the remove step names the
  // live element, not the copy.
  ElementPtr live = LiveOf(element);
  elements_.Remove(element);
  live_of_.erase(element.get());
  edit.steps.push_back({ListEdit::Kind::kRemove, this, std::move(live), nullptr});
}

void PendingList::Replace(const ElementPtr& element, const ElementPtr& copy, ListEdit& edit) {
  ElementPtr live = LiveOf(element);
  elements_.Replace(element, copy);
  live_of_.erase(element.get());
  // Replacing a copy leads back to the original: with live L and copy C1 mapped to L, a C2
  // replacing C1 erases C1's entry, maps C2 to L, and the step alters L with C2.
  live_of_[copy.get()] = live;
  edit.steps.push_back({ListEdit::Kind::kAlter, this, std::move(live), copy});
}

void PendingList::TakeIntoLive(const ListEdit::Step& step) {
  switch (step.kind) {
    case ListEdit::Kind::kAdd:
      live_.Add(step.element);
      break;
    case ListEdit::Kind::kRemove:
      // A tuner leaves in one step against a request that talked to it, so
      // that request tells nothing of a tuner that is gone.
      if (auto* tuner = dynamic_cast<TBaseTuner*>(step.element.get())) {
        tuner->RemoveFrom(live_);
      } else {
        live_.Remove(step.element);
      }
      break;
    case ListEdit::Kind::kAlter:
      step.element->TakeStored(*step.copy);
      // The live element returns to the pending list only while its copy still stands there; a
      // later Replace or Remove already erased the copy's entry, so erase gives zero.
      if (live_of_.erase(step.copy.get()) > 0) elements_.Replace(step.copy, step.element);
      break;
  }
}

void PendingList::Reset() {
  live_of_.clear();
  elements_.Clear();
  for (ElementPtr& element : live_.Snapshot()) elements_.Add(std::move(element));
}

void PendingList::Clear() {
  live_of_.clear();
  elements_.Clear();
}

// ---- PendingLists ------------------------------------------------------------

PendingLists::PendingLists()
    : tuners_("Tuner", korvane::Tuners), presets_("Preset", korvane::Presets), bookings_("Booking", korvane::Bookings) {}

PendingList* PendingLists::Of(std::string_view object_word) {
  if (object_word == vocab::kObjectTuner) return &tuners_;
  if (object_word == vocab::kObjectPreset) return &presets_;
  if (object_word == vocab::kObjectBooking) return &bookings_;
  return nullptr;
}

void PendingLists::Reset() {
  tuners_.Reset();
  presets_.Reset();
  bookings_.Reset();
}

void PendingLists::Clear() {
  tuners_.Clear();
  presets_.Clear();
  bookings_.Clear();
}

void PendingLists::TakeIntoLive(const ListEdit& edit) {
  for (const ListEdit::Step& step : edit.steps) step.list->TakeIntoLive(step);
}

}  // namespace korvane
