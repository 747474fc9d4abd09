/*
 * Holds the process-wide clock in a function-local shared_ptr behind a mutex. Readers copy the
 * pointer under the lock and call Now outside it, so a clock replaced meanwhile lives until they
 * finish.
 */
#include "platform/clock.h"

#include <mutex>
#include <utility>

#include <time.h>

namespace korvane {

namespace {

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Clock>& ClockSlot() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace

TDateTime SystemClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds are cut down to whole milliseconds: 123999999 ns gives 123 ms.
  return FromTimeT(now.tv_sec, static_cast<int>(now.tv_nsec / 1000000));
}

TDateTime FixedClock::Now() const { return now_.load(); }

void FixedClock::Set(TDateTime now) { now_.store(now); }

void FixedClock::Advance(double days) {
  double current = now_.load();
  // A failed exchange reloads `current` with the value another thread stored, so no concurrent
  // Advance is lost.
  while (!now_.compare_exchange_weak(current, RoundToMs(current + days))) {
  }
}

TDateTime Now() { return CurrentClock()->Now(); }

std::shared_ptr<Clock> CurrentClock() {
  std::lock_guard guard(ClockMutex());
  return ClockSlot();
}

void SetClock(std::shared_ptr<Clock> clock) {
  if (!clock) clock = std::make_shared<SystemClock>();
  // The old clock is released after the lock is left, so its destructor never runs under the
  // mutex.
  std::shared_ptr<Clock> previous;
  {
    std::lock_guard guard(ClockMutex());
    previous = std::exchange(ClockSlot(), std::move(clock));
  }
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : previous_(CurrentClock()) {
  SetClock(std::move(clock));
}

// Nested ScopedClocks restore correctly only when destroyed in reverse order of creation.
ScopedClock::~ScopedClock() { SetClock(std::move(previous_)); }

}  // namespace korvane
