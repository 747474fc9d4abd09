#pragma once
// The free-or-booked state of the tuners a change of bookings touches. A
// booking that is added, deleted or written (another tuner, another time,
// switched off) changes what lies ahead for the tuner it named before and
// the one it names now; each that is idle and reachable takes its state
// from the bookings as the change leaves them (TBaseTuner::SettleFreeOrBooked),
// and a state that changed is pushed as "tunerstate". Runs in a stored
// change's follow-up, with the server's write lock held.
#include <string>
#include <vector>

#include "model/tuner.h"
#include "server/outbox.h"

namespace korvane {

class TunerStateWatch {
 public:
  // Notes the states of the listed tuners of `tuner_ids` (ids of tuners
  // that are not listed, or named twice, are passed over).
  explicit TunerStateWatch(const std::vector<std::string>& tuner_ids);

  // Each watched tuner takes free or booked from the bookings as they are.
  void Settle();
  // "tunerstate" for each watched tuner whose state is not the one noted.
  void PushChanges(Outbox& lines) const;

 private:
  struct Watched {
    TunerPtr tuner;
    int32_t state;
  };
  std::vector<Watched> watched_;
};

}  // namespace korvane
