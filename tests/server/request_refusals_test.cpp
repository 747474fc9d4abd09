// What the server logs about the tuner requests it refuses for want of a
// worker: once per change of the reason, not once per request, from any
// number of connection threads.
#include "server/request_refusals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using Reason = RequestRefusals::Reason;

TEST(RequestRefusalsTest, LogsOncePerChangeOfTheReason) {
  struct Step {
    Reason reason;       // kNone: a request served
    std::string logged;  // the line logged; "" for none
  };
  const std::vector<Step> steps = {
      {Reason::kNone, ""},  // served from the start: nothing to tell
      {Reason::kNoThread,
       "get ferolo of client 10.0.0.1:1 refused: no thread; further tuner requests refused for this reason are "
       "not logged"},
      {Reason::kNoThread, ""},
      {Reason::kBusy,
       "get ferolo of client 10.0.0.1:1 refused: busy; further tuner requests refused for this reason are not "
       "logged"},
      {Reason::kBusy, ""},
      {Reason::kNone, "Tuner requests are served again (4 refused meanwhile)"},
      {Reason::kNone, ""},
      {Reason::kBusy,
       "get ferolo of client 10.0.0.1:1 refused: busy; further tuner requests refused for this "
       "reason are not logged"},
      {Reason::kNone, "Tuner requests are served again (1 refused meanwhile)"},
  };
  RequestRefusals refusals;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const std::string line = step.reason == Reason::kNone
                                 ? refusals.Served()
                                 : refusals.Refused(step.reason, "get ferolo of client 10.0.0.1:1",
                                                    step.reason == Reason::kNoThread ? "no thread" : "busy");
    EXPECT_EQ(line, step.logged) << "step " << i;
  }
}

// Requests refused on many threads at once are told once and all counted.
TEST(RequestRefusalsTest, RefusalsFromManyThreadsAreLoggedOnceAndCounted) {
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  RequestRefusals refusals;
  std::atomic<int> logged{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (!refusals.Refused(Reason::kNoThread, "get dorvex of client 10.0.0.1:2", "no thread").empty()) ++logged;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(logged.load(), 1);
  EXPECT_EQ(refusals.Served(),
            "Tuner requests are served again (" + std::to_string(kThreads * kEach) + " refused meanwhile)");
}

}  // namespace
}  // namespace korvane
