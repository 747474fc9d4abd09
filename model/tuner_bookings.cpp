// The tuner operations that look at bookings: the free/booked state and
// whether a booking may start now.
#include "model/booking.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/clock.h"

namespace korvane {

// The bookings are read from copies of the lists, so no list lock is held
// while a booking's or preset's lock is taken.
void TBaseTuner::UpdateState(ElementList& bookings) {
  if (!IsIdle()) return;
  const TDateTime now = Now();
  const std::string id = Id();
  bool found = false;
  for (const ElementPtr& element : bookings.Snapshot()) {
    const auto booking = std::dynamic_pointer_cast<TBooking>(element);
    if (!booking || booking->TunerId() != id) continue;
    const TTimeTable table = booking->TimeTable();
    if (!table.computed || !(table.end > now)) continue;
    if (booking->IsActive()) {
      booking->SetState(bsWaiting);
      found = true;
    }
  }
  SetState(found ? kTunerBooked : kTunerFree);
}

bool TBaseTuner::CanStartBooking(const TBooking& booking) const {
  const TTimeTable mine = booking.TimeTable();
  const std::shared_ptr<TBasePreset> preset = booking.GetPreset();
  if (!mine.computed || !preset) return false;
  std::vector<BookingPtr> linked;
  {
    auto links = LockBookings();
    linked = *links;
  }
  const TDateTime now = Now();
  for (const BookingPtr& other : linked) {
    if (!other) continue;
    const std::shared_ptr<TBasePreset> other_preset = other->GetPreset();
    if (!other_preset || !preset->ConflictsWith(*other_preset)) continue;
    const TTimeTable theirs = other->TimeTable();
    if (!theirs.computed || theirs.begin > mine.begin) continue;
    if (theirs.end > now) return false;
  }
  return true;
}

}  // namespace korvane
