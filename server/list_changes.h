#pragma once
// The changes of the stored lists that the service makes by itself, through
// the commit path like a client's: the scheduler's removal of ended
// bookings and a scan's new tuner. Each is pushed once the disk holds it;
// a change the disk refuses throws IniWriteError and changes nothing.
#include <cstddef>
#include <memory>
#include <vector>

#include "model/booking.h"
#include "model/tuner.h"
#include "server/commit_path.h"

namespace korvane {

// Removes the bookings of `ended` that have ended on their values as the
// removal stages on them (HasEndedForGood) and that no change is pending
// for, pushes "deleted" for each, and says how many went. A booking a
// client changes or deletes meanwhile stays for the scheduler's next look.
size_t RemoveEndedBookings(CommitPath& commits, const std::vector<BookingPtr>& ended);

// Adds a tuner a scan found, unless a tuner has its id or address by now,
// and pushes "added"; false when it was not added.
bool AddFoundTuner(CommitPath& commits, const TunerPtr& tuner);

}  // namespace korvane
