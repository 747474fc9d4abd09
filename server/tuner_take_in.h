#pragma once
// TunerTakeIn: the one place where what an exchange with a tuner learnt
// (tuner_findings.h) goes into the tuner, for the tuner requests, the poll
// and scan steps and the booking threads alike.
//
// A take-in runs with the read side of the server lock held, so it sees
// the lists between two stored changes: the tuner still listed, the
// bookings as they are (a state is computed from them), and it runs alone
// among the take-ins of its tuner. It takes the findings only while the
// tuner is still listed and reached through the interface the exchange
// used (TBaseTuner::TakeIn); each part is then checked against the tuner:
//  1. reachability: an unreachable tuner enters state 4 (its cache
//     emptied), one in state 4 that answered takes its state from its
//     bookings; a change is pushed as "tunerstate";
//  2. the reception follow-ups of a set (the RDS groups are read afresh,
//     ReceptionChanged);
//  3. the RDS groups the read refreshed, each while its stamp is the one
//     the copy started from (TRds::TakeBack);
//  4. values read and written, each while its cache entry is as found;
//     written ones are pushed as "changed";
//  5. a recalled tuner preset becomes the cached live settings, pushed as
//     "recalled";
//  6. a booking's preparation or start (states 2 and 3), pushed as
//     "tunerstate".
// The lines given (a request's answer) go out first, then the pushes, in
// the order of the lists' changes (line_order.h); when the findings are not
// taken, the lines go out alone.
#include <functional>
#include <memory>
#include <mutex>

#include "model/tuner.h"
#include "platform/rw_lock.h"
#include "server/line_order.h"
#include "server/tuner_findings.h"

namespace korvane {

class TunerTakeIn {
 public:
  TunerTakeIn(RwLock& server_lock, LineOrder& order) : server_lock_(server_lock), order_(order) {}
  TunerTakeIn(const TunerTakeIn&) = delete;
  TunerTakeIn& operator=(const TunerTakeIn&) = delete;

  // Takes `findings` of an exchange through `used` (null: the tuner had no
  // interface) into `tuner`, then sends `lines` and the pushes. False when
  // the findings were not taken.
  bool TakeIn(const TunerPtr& tuner, const TComInterface* used, const TunerFindings& findings, Lines lines = {});
  // The last booking let go of the tuner: a listed tuner takes its state
  // from the bookings as they are (TBaseTuner::UpdateState), pushed.
  void Released(const TunerPtr& tuner);

  // Tests: runs before a take-in takes any lock (a test holds it there).
  void SetBeforeTakeInHookForTest(std::function<void(const TBaseTuner& tuner, const TunerFindings& findings)> hook);

 private:
  RwLock& server_lock_;
  LineOrder& order_;
  std::mutex hook_mutex_;
  std::shared_ptr<const std::function<void(const TBaseTuner&, const TunerFindings&)>> hook_;
};

}  // namespace korvane
