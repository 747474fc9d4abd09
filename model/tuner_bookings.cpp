// The tuner operations that look at bookings: the free/booked state and
// whether a booking may start now.
#include <vector>

#include "model/booking.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/clock.h"

namespace korvane {

namespace {

bool IsAhead(const TBooking& booking, TDateTime now) {
  const TTimeTable table = booking.TimeTable();
  return table.computed && table.end > now && booking.IsActive();
}

// The active bookings of the tuner `id` whose next run ends after now. The
// bookings are read from a copy of the list, so no list lock is held while
// a booking's lock is taken.
std::vector<BookingPtr> BookingsAhead(ElementList& bookings, const std::string& id) {
  const TDateTime now = Now();
  std::vector<BookingPtr> ahead;
  for (const ElementPtr& element : bookings.Snapshot()) {
    auto booking = std::dynamic_pointer_cast<TBooking>(element);
    if (booking && booking->TunerId() == id && IsAhead(*booking, now)) ahead.push_back(std::move(booking));
  }
  return ahead;
}

}  // namespace

std::vector<bool> TunersBookedAhead(ElementList& bookings, const std::vector<std::string>& tuner_ids) {
  const TDateTime now = Now();
  std::vector<bool> booked(tuner_ids.size(), false);
  for (const ElementPtr& element : bookings.Snapshot()) {
    const auto* booking = dynamic_cast<const TBooking*>(element.get());
    if (booking == nullptr) continue;
    const std::string tuner_id = booking->TunerId();
    for (size_t i = 0; i < tuner_ids.size(); ++i) {
      if (!booked[i] && tuner_ids[i] == tuner_id && IsAhead(*booking, now)) booked[i] = true;
    }
  }
  return booked;
}

void TBaseTuner::UpdateState(ElementList& bookings) {
  if (!IsIdle()) return;
  const std::vector<BookingPtr> ahead = BookingsAhead(bookings, Id());
  for (const BookingPtr& booking : ahead) booking->SetState(bsWaiting);
  SetState(ahead.empty() ? kTunerFree : kTunerBooked);
}

bool TBaseTuner::SettleFreeOrBooked(bool booked_ahead) {
  if (!IsIdle() || GetState() == kTunerUnreachable) return false;
  const int32_t state = booked_ahead ? kTunerBooked : kTunerFree;
  if (state == GetState()) return false;
  SetState(state);
  return true;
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
