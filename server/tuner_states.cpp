#include "server/tuner_states.h"

#include <algorithm>

#include "model/global_lists.h"
#include "protocol/vocabulary.h"
#include "server/tcp_answer.h"

namespace korvane {

TunerStateWatch::TunerStateWatch(const std::vector<std::string>& tuner_ids) {
  for (const std::string& id : tuner_ids) {
    auto tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
    if (!tuner) continue;
    const bool known = std::any_of(watched_.begin(), watched_.end(),
                                   [&](const Watched& watched) { return watched.tuner == tuner; });
    if (!known) watched_.push_back({tuner, tuner->GetState()});
  }
}

// One look at the bookings for all watched tuners: it runs under the
// server's write lock, so readers wait for it.
// A tuner that holds a booking or cannot be reached keeps its state: the
// bookings need no look for it.
void TunerStateWatch::Settle() {
  std::vector<TunerPtr> settling;
  std::vector<std::string> ids;
  for (const Watched& watched : watched_) {
    if (!watched.tuner->IsIdle() || watched.tuner->GetState() == kTunerUnreachable) continue;
    settling.push_back(watched.tuner);
    ids.push_back(watched.tuner->Id());
  }
  if (settling.empty()) return;
  const std::vector<bool> booked = TunersBookedAhead(Bookings, ids);
  for (size_t i = 0; i < settling.size(); ++i) settling[i]->SettleFreeOrBooked(booked[i]);
}

void TunerStateWatch::PushChanges(Outbox& lines) const {
  for (const Watched& watched : watched_) {
    const int32_t state = watched.tuner->GetState();
    if (state != watched.state) lines.Push(vocab::kPushTunerState, TunerStatePairs(watched.tuner->Id(), state));
  }
}

}  // namespace korvane
