#include "client/core/desk_state.h"

#include <algorithm>

#include "model/global_lists.h"
#include "model/text_helpers.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

ElementList& ListOf(ElementKind kind) {
  switch (kind) {
    case ElementKind::kTuner: return Tuners;
    case ElementKind::kPreset: return Presets;
    case ElementKind::kBooking: break;
  }
  return Bookings;
}

template <typename T>
std::vector<std::shared_ptr<T>> AllOf(ElementList& list) {
  std::vector<std::shared_ptr<T>> typed;
  auto items = list.Lock();
  typed.reserve(items->size());
  for (const ElementPtr& element : *items) typed.push_back(std::static_pointer_cast<T>(element));
  return typed;
}

}  // namespace

DeskState::DeskState(QObject* parent) : QObject(parent) {}

// Quietly: the views that listen may be half gone.
DeskState::~DeskState() {
  blockSignals(true);
  Clear();
}

// ---- lookups ----

ElementPtr DeskState::Find(ElementKind kind, std::string_view id) const { return FindElement(id, ListOf(kind)); }

// The lists hold only elements of their kind, so the casts are sound.
TunerPtr DeskState::Tuner(std::string_view id) const {
  return std::static_pointer_cast<TBaseTuner>(Find(ElementKind::kTuner, id));
}
PresetPtr DeskState::Preset(std::string_view id) const {
  return std::static_pointer_cast<TBasePreset>(Find(ElementKind::kPreset, id));
}
BookingPtr DeskState::Booking(std::string_view id) const {
  return std::static_pointer_cast<TBooking>(Find(ElementKind::kBooking, id));
}

std::vector<TunerPtr> DeskState::AllTuners() const { return AllOf<TBaseTuner>(Tuners); }
std::vector<PresetPtr> DeskState::AllPresets() const { return AllOf<TBasePreset>(Presets); }
std::vector<BookingPtr> DeskState::AllBookings() const { return AllOf<TBooking>(Bookings); }
std::vector<ElementPtr> DeskState::All(ElementKind kind) const { return ListOf(kind).Snapshot(); }
size_t DeskState::Count(ElementKind kind) const { return ListOf(kind).Count(); }

// ---- changes ----

void DeskState::Put(ElementKind kind, const ElementPtr& element) {
  ElementList& list = ListOf(kind);
  const ElementPtr existing = FindElement(element->Id(), list);
  if (existing == element) {
    emit changed(kind, element);
    return;
  }
  if (existing) {
    {
      auto items = list.Lock();
      std::replace(items->begin(), items->end(), existing, element);
    }
    emit removed(kind, existing);
  } else {
    list.Add(element);
  }
  emit added(kind, element);
}

void DeskState::Remove(ElementKind kind, std::string_view id) {
  ElementList& list = ListOf(kind);
  const ElementPtr element = FindElement(id, list);
  if (!element) return;
  list.Remove(element);
  emit removed(kind, element);
}

void DeskState::Changed(ElementKind kind, const ElementPtr& element) { emit changed(kind, element); }

void DeskState::Renamed(ElementKind kind, const ElementPtr& element, std::string_view old_id) {
  ElementList& list = ListOf(kind);
  const std::string id = AsciiLower(element->Id());
  if (list.IdTakenByOther(id, element.get())) {
    for (const ElementPtr& other : list.Snapshot()) {
      if (other == element || AsciiLower(other->Id()) != id) continue;
      list.Remove(other);
      emit removed(kind, other);
      break;
    }
  }
  emit renamed(kind, element, std::string(old_id));
  emit changed(kind, element);
}

void DeskState::ReplaceAll(ElementKind kind, std::vector<ElementPtr> elements) {
  std::vector<ElementPtr> before;
  {
    auto items = ListOf(kind).Lock();
    before.swap(*items);
    *items = std::move(elements);
  }
  emit listReloaded(kind);
  // What is no longer there dies here, after the views have let go of it.
}

void DeskState::SetTunerState(std::string_view tuner_id, int state) {
  const TunerPtr tuner = Tuner(tuner_id);
  if (!tuner) return;
  tuner->SetState(state);
  emit tunerStateChanged(tuner, state);
}

void DeskState::SetBookingState(std::string_view booking_id, int state) {
  const BookingPtr booking = Booking(booking_id);
  if (!booking) return;
  booking->SetState(state);
  emit bookingStateChanged(booking);
}

void DeskState::LiveValue(const ItemList& push) {
  const TunerPtr tuner = Tuner(push.Value(vocab::kKeyTunerId));
  if (tuner) emit liveValueChanged(tuner, push);
}

std::string DeskState::ApplyConflicts(const ItemList& list) {
  std::string text = conflict_marks_.Apply(list);
  emit conflictsChanged();
  return text;
}

void DeskState::ConflictsChanged() { emit conflictsChanged(); }

void DeskState::Alert(const std::string& comment) { emit alert(QString::fromStdString(comment)); }

void DeskState::Clear() {
  for (ElementKind kind : {ElementKind::kBooking, ElementKind::kPreset, ElementKind::kTuner}) {
    if (ListOf(kind).Count() > 0) ReplaceAll(kind, {});
  }
}

}  // namespace korvane
