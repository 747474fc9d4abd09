#pragma once
// The injectable clock: every module that asks for "now" asks Now(), so tests
// can fix time. Protocol time-outs use std::chrono::steady_clock instead.
#include <atomic>
#include <memory>

#include "platform/date_time.h"

namespace korvane {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateTime Now() const = 0;
};

// Local wall-clock time of the system clock, with milliseconds.
class SystemClock : public Clock {
 public:
  TDateTime Now() const override;
};

// A clock for tests: stands still until told otherwise.
class FixedClock : public Clock {
 public:
  explicit FixedClock(TDateTime now = 0) : now_(now) {}
  TDateTime Now() const override;
  void Set(TDateTime now);
  void Advance(double days);

 private:
  mutable std::atomic<double> now_;
};

// The process-wide clock; SystemClock until replaced.
TDateTime Now();
std::shared_ptr<Clock> CurrentClock();
void SetClock(std::shared_ptr<Clock> clock);  // null restores the system clock

// Replaces the clock for the lifetime of the object (tests).
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<Clock> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<Clock> previous_;
};

}  // namespace korvane
