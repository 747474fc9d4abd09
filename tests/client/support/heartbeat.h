#pragma once
// Heartbeat: a timer on the GUI thread that ticks every few milliseconds
// and notes how many ticks came and the longest gap between two of them.
// A loop that is frozen (a blocking wait, an endless loop in a handler)
// gives no ticks while it is; the longest gap is the longest freeze seen.
// Tests count the ticks (those that come while a condition holds, when one
// is given); benchmarks read the longest gap.
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace korvane::test {

class Heartbeat {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Heartbeat(std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(static_cast<int>(interval.count()));
    QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    Restart();
  }

  // Starts counting anew from now.
  void Restart() {
    ticks_ = 0;
    longest_ = Clock::duration::zero();
    last_ = Clock::now();
    timer_.start();
  }
  void Stop() {
    longest_ = LongestGapIncludingNow();
    timer_.stop();
  }

  // From now on only the ticks that come while `condition` holds count.
  void CountOnlyWhile(std::function<bool()> condition) { counts_ = std::move(condition); }

  int Ticks() const { return ticks_; }
  // The longest time between two ticks (or from the start to the first),
  // the time since the last tick included while the heartbeat runs.
  std::chrono::milliseconds LongestGap() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(timer_.isActive() ? LongestGapIncludingNow()
                                                                                     : longest_);
  }

 private:
  void Beat() {
    const Clock::time_point now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
    if (!counts_ || counts_()) ++ticks_;
  }
  Clock::duration LongestGapIncludingNow() const { return std::max(longest_, Clock::now() - last_); }

  QTimer timer_;
  std::function<bool()> counts_;
  int ticks_ = 0;
  Clock::duration longest_{};
  Clock::time_point last_;
};

}  // namespace korvane::test
