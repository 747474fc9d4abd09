#pragma once
// ManualServiceLoop: a service loop for tests whose timers run on a clock
// the test moves. Posted tasks run one after the other on a thread of the
// loop, as on tunerhub's service thread; a timer ticks only when Advance
// moves the clock past its deadline, so a test can say exactly which ticks
// come and when, without waiting for real time.
//
// Its timers behave like tunerhub's: Start on a running timer restarts the
// countdown, SwitchOn leaves a running one alone, SetInterval on a running
// timer restarts it with the new interval, and a timer that is not stopped
// ticks again one interval after its tick.
//
//   auto loop = std::make_unique<ManualServiceLoop>();
//   ManualServiceLoop& clock = *loop;
//   TSrvMain service(options, std::move(loop));
//   clock.Advance(1000);  // every tick due within the next second runs
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/service_loop.h"

namespace korvane::test {

class ManualServiceLoop : public ServiceLoop {
 public:
  ManualServiceLoop();   // starts the loop's thread
  ~ManualServiceLoop() override;  // runs what is posted, then ends the thread
  ManualServiceLoop(const ManualServiceLoop&) = delete;
  ManualServiceLoop& operator=(const ManualServiceLoop&) = delete;

  void Post(std::function<void()> task) override;
  bool IsCurrent() const override;
  std::unique_ptr<ServiceTimer> CreateTimer(std::function<void()> tick) override;

  // Moves the clock on by `ms` on the loop's thread, running every tick that
  // falls due on the way in the order of their deadlines; returns when done.
  void Advance(int64_t ms);
  int64_t NowMs();

 private:
  friend class ManualTimer;
  struct TimerState {
    std::function<void()> tick;
    bool active = false;
    int interval_ms = 0;
    int64_t deadline_ms = 0;
  };
  void Run();
  // The due timer with the earliest deadline up to `until`, or null.
  std::shared_ptr<TimerState> NextDue(int64_t until);

  std::mutex mutex_;  // guards everything below
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  int64_t now_ms_ = 0;
  std::vector<std::weak_ptr<TimerState>> timers_;
  std::thread thread_;
};

}  // namespace korvane::test
