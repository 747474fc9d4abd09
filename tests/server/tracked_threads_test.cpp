// The server's tracked threads: counted while they run, refused while the
// service stops, waited for with a bound.
#include "server/tracked_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(TrackedThreadsTest, RunsCountsAndWaits) {
  TrackedThreads threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(threads.Run([&] { ++done; }));
  ASSERT_TRUE(threads.Run([] { throw std::runtime_error("a failing task ends only its thread"); }));
  EXPECT_EQ(threads.WaitAll(60s), 0u);
  EXPECT_EQ(done, 8);
  EXPECT_EQ(threads.RunningCount(), 0u);
}

TEST(TrackedThreadsTest, RefusesWhileStoppingAndAcceptsAgain) {
  TrackedThreads threads;
  threads.Refuse();
  bool ran = false;
  EXPECT_FALSE(threads.Run([&] { ran = true; }));
  threads.Accept();
  EXPECT_TRUE(threads.Run([&] { ran = true; }));
  threads.WaitAll(60s);
  EXPECT_TRUE(ran);
}

TEST(TrackedThreadsTest, WaitIsBoundedAndReportsStragglers) {
  TrackedThreads threads;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(threads.Run([released] { released.wait(); }));
  EXPECT_EQ(threads.WaitAll(50ms), 1u);
  EXPECT_EQ(threads.RunningCount(), 1u);
  release.set_value();
  EXPECT_EQ(threads.WaitAll(60s), 0u);
}

TEST(TrackedThreadsTest, TaskIsGoneWhenTheThreadCountsAsEnded) {
  TrackedThreads threads;
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  ASSERT_TRUE(threads.Run([held = std::move(held)] {}));
  threads.WaitAll(60s);
  EXPECT_TRUE(watch.expired());
}

// Out of threads (a process or task limit, no memory for a stack), a task
// is refused and nothing counts as running, so a stop does not wait for it.
TEST(TrackedThreadsTest, ATaskWithoutAThreadIsRefusedAndNotCounted) {
  std::atomic<bool> failing{true};
  bool ran = false;
  {
    TrackedThreads threads;
    threads.SetThreadStarter([&failing](size_t stack_size, std::function<void()> body) {
      if (failing) throw std::system_error(EAGAIN, std::generic_category(), "thread");
      return SizedThread(stack_size, std::move(body));
    });
    std::string failure;
    EXPECT_FALSE(threads.Run([&] { ran = true; }, &failure));
    EXPECT_EQ(failure, "thread: Resource temporarily unavailable");
    EXPECT_EQ(threads.RunningCount(), 0u);
    EXPECT_EQ(threads.WaitAll(0ms), 0u);
    failing = false;
    EXPECT_TRUE(threads.Run([&] { ran = true; }));
    EXPECT_EQ(threads.WaitAll(60s), 0u);
  }  // the destructor waits for every thread without a bound
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace korvane
