#pragma once
// TBookingScheduler: once a second it looks at every booking's next run and
// decides whether its tuner is prepared, started or stopped, whether an
// alert booking falls due, whether an ended run is rescheduled and whether
// an ended booking is deleted. The work on the tuner is done by the booking
// threads (TBooking::StartAsync, PrepareAsync, StopAsync); the scheduler
// only decides and starts them.
//
// A pass holds the Bookings list's own lock during its start and prepare
// passes and no server lock; the bookings it works on are held by shared_ptr,
// so one deleted meanwhile stays valid until the pass lets it go.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "protocol/line_format.h"
#include "platform/date_time.h"

namespace korvane {

class TBooking;

class TBookingScheduler {
 public:
  // Removes ended bookings from the stored lists (list_changes.h) and says
  // how many went; a booking changed meanwhile stays.
  using Remover = std::function<size_t(const std::vector<std::shared_ptr<TBooking>>& ended)>;

  TBookingScheduler() = default;

  // How long before a run's begin its tuner is prepared, in days.
  double PrepareTime() const { return prepare_time_.load(); }
  void SetPrepareTime(double days) { prepare_time_.store(days); }
  // Begin of the last alert booking announced; 0 at program start, kept
  // when the service stops and starts again.
  TDateTime LastSchupoStart() const { return last_schupo_start_.load(); }

  // Computes every booking's next run, in list order, then pushes the
  // conflict list.
  void InitBookings();
  // One pass at the clock's present time. Ended bookings marked
  // DeleteExpired are removed through `remove`.
  void Pass(const Remover& remove);

 private:
  // Start pass and prepare pass; true when a booking was stopped.
  bool StartAndPrepare(const std::vector<std::shared_ptr<TBooking>>& bookings, TDateTime now);
  bool ShouldRemove(const std::shared_ptr<TBooking>& booking, TDateTime now) const;
  void AnnounceAlert(const TBooking& booking, TDateTime begin, TDateTime now);

  std::atomic<double> prepare_time_{0.0007};
  std::atomic<double> last_schupo_start_{0};
};

// Whether the stored values of `booking` say that it goes at `now`: it is
// marked DeleteExpired and has no run left. The removal decides it again on
// the booking as it stages the removal (list_changes.h).
bool HasEndedForGood(const TBooking& booking, TDateTime now);

// The conflict list: "Count", n, then "Conflict<i>", "<earlier id>,<later id>"
// for every pair of active bookings (alerts excluded) whose next runs
// conflict, in list order of the pairs.
TStringArray GetConflicts();
// Queues the "conflicts" push for every client.
void PushConflicts();

}  // namespace korvane
