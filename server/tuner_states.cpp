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

void TunerStateWatch::Settle() {
  for (const Watched& watched : watched_) watched.tuner->SettleFreeOrBooked(Bookings);
}

void TunerStateWatch::PushChanges(Outbox& lines) const {
  for (const Watched& watched : watched_) {
    const int32_t state = watched.tuner->GetState();
    if (state != watched.state) lines.Push(vocab::kPushTunerState, TunerStatePairs(watched.tuner->Id(), state));
  }
}

}  // namespace korvane
