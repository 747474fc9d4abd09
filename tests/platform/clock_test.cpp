/*
 * Checks the clock abstraction: SystemClock follows the system time as a day count, FixedClock
 * moves only when told to, and ScopedClock swaps the process-wide clock and restores the previous
 * one, nesting like a stack.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace korvane {
namespace {

TEST(Clock, SystemClockFollowsTheSystemTime) {
  const double before = FromTimeT(std::time(nullptr));
  const double now = SystemClock().Now();
  // One second is added because time() truncates to whole seconds while Now can carry a fraction.
  const double after = FromTimeT(std::time(nullptr) + 1);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(Clock, FixedClockStandsStillUntilMoved) {
  FixedClock clock(39815.5);
  EXPECT_EQ(clock.Now(), 39815.5);
  clock.Advance(0.25);
  EXPECT_EQ(clock.Now(), 39815.75);
  clock.Set(1);
  EXPECT_EQ(clock.Now(), 1);
}

TEST(Clock, ScopedClockReplacesAndRestoresTheProcessClock) {
  const auto original = CurrentClock();
  {
    auto fixed = std::make_shared<FixedClock>(100.5);
    ScopedClock scope(fixed);
    EXPECT_EQ(Now(), 100.5);
    {
      ScopedClock inner(std::make_shared<FixedClock>(7));
      EXPECT_EQ(Now(), 7);
    }
    EXPECT_EQ(Now(), 100.5);
  }
  EXPECT_EQ(CurrentClock(), original);
  // A null clock falls back to a SystemClock rather than leaving no clock.
  SetClock(nullptr);
  EXPECT_NE(dynamic_cast<SystemClock*>(CurrentClock().get()), nullptr);
}

}  // namespace
}  // namespace korvane
