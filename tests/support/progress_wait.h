#pragma once
// Waits for threads that take many turns of a lock: the wait is bounded by
// their progress, not by the length of the whole run. On a loaded machine
// an honest run takes as long as the scheduler lets the threads take their
// turns, which may be minutes; a deadlock is a long time without any turn.
#include <atomic>
#include <chrono>
#include <future>

namespace korvane::test {

// True once `done` is ready; false when `turns` did not move for `stall`
// meanwhile.
template <typename Result, typename Count>
bool WaitWhileTurning(std::future<Result>& done, const std::atomic<Count>& turns,
                      std::chrono::milliseconds stall = std::chrono::seconds(60)) {
  Count seen = turns;
  auto last_turn = std::chrono::steady_clock::now();
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const auto now = std::chrono::steady_clock::now();
    if (turns != seen) {
      seen = turns;
      last_turn = now;
    } else if (now - last_turn > stall) {
      return false;
    }
  }
  return true;
}

}  // namespace korvane::test
