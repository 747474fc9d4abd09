/*
 * Tests SizedThread, whose body runs on a stack of a requested size. StackSizeFor gives the size
 * it will use, or zero in a sanitizer build, where the size tests skip. The body and what it
 * captures are gone once Join returns, and threads move and detach like std::thread. A stack the
 * system cannot give throws std::system_error before the body runs.
 */
#include "platform/sized_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <vector>

namespace korvane {
namespace {

// The stack size of the calling thread.
size_t OwnStackSize() {
  // pthread_getattr_np reads the running thread's actual attributes; on failure zero comes back,
  // which fails the checks on `seen`.
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(SizedThreadTest, RunsItsBodyOnAStackOfTheSizeAskedFor) {
  if (SizedThread::StackSizeFor(256 * 1024) == 0) GTEST_SKIP() << "a sanitizer build keeps the default stacks";
  const size_t minimum = static_cast<size_t>(::sysconf(_SC_THREAD_STACK_MIN));
  EXPECT_EQ(SizedThread::StackSizeFor(1), minimum);
  for (size_t asked : {size_t{1}, size_t{256 * 1024}, size_t{1024 * 1024}}) {
    const size_t given = SizedThread::StackSizeFor(asked);
    EXPECT_GE(given, asked);
    // The size given is at least the size asked for and at most twice it, or the minimum when that
    // is larger; asking for 1 gives exactly the minimum.
    EXPECT_LE(given, std::max(2 * asked, minimum)) << "asked for " << asked;
    size_t seen = 0;
    SizedThread thread(asked, [&] { seen = OwnStackSize(); });
    thread.Join();
    // The system rounds up to whole pages.
    EXPECT_GE(seen, given) << "asked for " << asked;
    EXPECT_LT(seen, given + 64 * 1024) << "asked for " << asked;
  }
}

TEST(SizedThreadTest, TheBodyAndWhatItHoldsAreGoneWhenJoined) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  std::atomic<int> seen{0};
  SizedThread thread(256 * 1024, [&seen, held = std::move(held)] { seen = *held; });
  // The init-capture moved from `held`, so the body is now the only owner.
  EXPECT_FALSE(held);
  EXPECT_TRUE(thread.Joinable());
  thread.Join();
  EXPECT_FALSE(thread.Joinable());
  EXPECT_EQ(seen, 7);
  EXPECT_TRUE(watch.expired());
}

TEST(SizedThreadTest, MovesLikeAThreadAndCanBeDetached) {
  std::atomic<int> ran{0};
  std::vector<SizedThread> threads;
  for (int i = 0; i < 3; ++i) threads.push_back(SizedThread(256 * 1024, [&ran] { ++ran; }));
  SizedThread moved = std::move(threads.back());
  threads.pop_back();
  EXPECT_TRUE(moved.Joinable());
  moved.Join();
  for (SizedThread& thread : threads) thread.Join();
  EXPECT_EQ(ran, 3);

  auto done = std::make_shared<std::atomic<bool>>(false);
  // The flag is shared, so the detached body, which may outlive the test, never writes to a
  // destroyed local.
  SizedThread detached(256 * 1024, [done] { *done = true; });
  detached.Detach();
  EXPECT_FALSE(detached.Joinable());
  EXPECT_THROW(detached.Join(), std::system_error);
}

TEST(SizedThreadTest, AStackTheSystemCannotGiveThrowsAsAThreadWouldThatCannotStart) {
  constexpr size_t kBeyondTheAddressSpace = size_t{1} << 50;
  if (SizedThread::StackSizeFor(kBeyondTheAddressSpace) == 0)
    GTEST_SKIP() << "a sanitizer build keeps the default stacks";
  bool ran = false;
  EXPECT_THROW(SizedThread(kBeyondTheAddressSpace, [&ran] { ran = true; }), std::system_error);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace korvane
