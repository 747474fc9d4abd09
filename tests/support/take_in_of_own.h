#pragma once
// A take-in of tuner findings (server/tuner_take_in.h) for tests that run
// booking actions, polls or scan steps without a service: a server lock
// and a line order of its own, which no change of the lists takes, so what
// it sends is queued at once.
#include "platform/rw_lock.h"
#include "server/line_order.h"
#include "server/tuner_take_in.h"

namespace korvane::test {

class TakeInOfOwn {
 public:
  TunerTakeIn& Get() { return take_in_; }
  operator TunerTakeIn&() { return take_in_; }

 private:
  RwLock server_lock_;
  LineOrder order_;
  TunerTakeIn take_in_{server_lock_, order_};
};

}  // namespace korvane::test
