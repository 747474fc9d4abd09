#pragma once
// The server's booking threads: InstallBookingThreads registers the starter
// behind TBooking's StartAsync, PrepareAsync and StopAsync, so each of them
// runs its action (booking_thread.h) on a thread of its own. The threads are
// tracked: finished ones are joined when the next one starts, and the
// service joins the rest at its stop (WaitForBookingThreads) before it frees
// its lists.
#include <cstddef>

#include "model/booking.h"
#include "server/tuner_take_in.h"

namespace korvane {

// Registers the starter and accepts new threads again (after a stop). The
// threads take what they learnt of a tuner in through `take_in`, which
// outlives them (WaitForBookingThreads comes first).
void InstallBookingThreads(TunerTakeIn& take_in);
// Refuses new threads (their booking's Running flag is cleared at once),
// then joins every thread that still runs. The starter stays registered;
// InstallBookingThreads accepts threads again.
void WaitForBookingThreads();
// Threads started and not yet joined.
size_t RunningBookingThreads();

// Starts one action for `booking`, whose Running flag the caller has set.
// Throws when threads are refused (the caller clears the flag).
void StartBookingThread(const BookingPtr& booking, BookingAction action, TunerTakeIn& take_in);

}  // namespace korvane
