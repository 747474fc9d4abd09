// TBooking's links to its tuner and preset: looked up by id, cached as weak
// references.
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"

namespace korvane {

namespace {

// The cached element when it still carries the id and is still in its
// list (a deleted element may live on in a thread that uses it); otherwise
// the element of the list with that id.
template <typename T>
std::shared_ptr<T> Resolve(const std::weak_ptr<T>& cached, const std::string& id, ElementList& list) {
  if (std::shared_ptr<T> element = cached.lock()) {
    if (element->Id() == id && list.Contains(element)) return element;
  }
  return std::dynamic_pointer_cast<T>(FindElement(id, list));
}

}  // namespace

// The look-ups run without the booking's lock held, so the booking's lock
// is never held while a list or another element is locked.
std::shared_ptr<TBaseTuner> TBooking::GetTuner() const {
  std::string id;
  std::weak_ptr<TBaseTuner> cached;
  {
    ReadGuard guard(Sync());
    id = tuner_id_;
    cached = linked_tuner_;
  }
  if (id == kAlertTunerId) return nullptr;
  std::shared_ptr<TBaseTuner> tuner = Resolve(cached, id, Tuners);
  WriteGuard guard(Sync());
  if (tuner_id_ == id) linked_tuner_ = tuner;
  return tuner;
}

std::shared_ptr<TBasePreset> TBooking::GetPreset() const {
  std::string id;
  std::weak_ptr<TBasePreset> cached;
  {
    ReadGuard guard(Sync());
    id = preset_id_;
    cached = linked_preset_;
  }
  std::shared_ptr<TBasePreset> preset = Resolve(cached, id, Presets);
  WriteGuard guard(Sync());
  if (preset_id_ == id) linked_preset_ = preset;
  return preset;
}

bool TBooking::CanStart() const {
  const std::shared_ptr<TBaseTuner> tuner = GetTuner();
  return tuner && tuner->CanStartBooking(*this);
}

}  // namespace korvane
