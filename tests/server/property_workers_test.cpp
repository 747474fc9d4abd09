// The bound on tuner property workers: at most N run at once, the next ones
// wait in order, beyond that a request is refused, idle workers take the
// next requests, and a stopping service refuses new ones, drops the waiting
// ones and ends the idle workers.
#include "server/property_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using std::chrono::milliseconds;

// Tasks that block until the gate opens.
class Gate {
 public:
  // Sets the flag under the mutex before notifying, so a Pass that checks the flag afterwards
  // cannot miss the opening.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns at once if the gate is already open, and the predicate guards against spurious
  // wakeups.
  void Pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Polls every 2 ms for up to 60 s. It returns false only when the deadline passes with the
// condition still false, so a hang fails the test instead of blocking it.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// Every task blocks at the gate, so the counts checked before Open are stable: two run, two wait,
// and the fifth finds both bounds of 2 full.
TEST(PropertyWorkers, RunBoundedThenQueueThenRefuse) {
  TrackedThreads threads;
  TPropertyWorkers workers(threads, 2, 2);
  Gate gate;
  std::mutex order_mutex;
  std::vector<int> order;
  auto task = [&](int n) {
    return [&, n] {
      gate.Pass();
      std::lock_guard lock(order_mutex);
      order.push_back(n);
    };
  };
  EXPECT_TRUE(workers.Submit(task(1)));
  EXPECT_TRUE(workers.Submit(task(2)));
  EXPECT_TRUE(workers.Submit(task(3)));
  EXPECT_TRUE(workers.Submit(task(4)));
  TPropertyWorkers::Refusal refusal;
  EXPECT_FALSE(workers.Submit(task(5), &refusal)) << "both bounds are full";
  EXPECT_EQ(refusal.reason, TPropertyWorkers::Refusal::Reason::kBusy);
  EXPECT_EQ(refusal.why, "2 tuner requests run and 2 wait");
  EXPECT_EQ(workers.Running(), 2u);
  EXPECT_EQ(workers.Waiting(), 2u);
  EXPECT_EQ(threads.RunningCount(), 2u);

  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return workers.Running() == 0; }));
  // Two workers finish in any order, so the order is sorted before it is compared.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(threads.RunningCount(), 2u) << "idle workers stay for the next requests";
  EXPECT_TRUE(workers.Submit([] {}));
  // After Refuse, WaitAll is expected to report 0 threads still running, which means the idle
  // workers ended.
  threads.Refuse();
  EXPECT_EQ(threads.WaitAll(milliseconds(60000)), 0u) << "a stop ends the idle workers";
}

TEST(PropertyWorkers, WaitingRequestsRunInArrivalOrder) {
  TrackedThreads threads;
  TPropertyWorkers workers(threads, 1, 8);
  Gate gate;
  // Only one worker runs tasks, so the unguarded vector is never written by two at once. It is
  // read only after WaitAll.
  std::vector<int> order;  // one worker: no two tasks at once
  EXPECT_TRUE(workers.Submit([&] {
    gate.Pass();
    order.push_back(0);
  }));
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(workers.Submit([&order, n] { order.push_back(n); }));
  EXPECT_EQ(threads.RunningCount(), 1u);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return workers.Running() == 0; }));
  threads.Refuse();
  EXPECT_EQ(threads.WaitAll(milliseconds(60000)), 0u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A request that comes while a worker idles runs on that worker: no thread
// is started for it.
TEST(PropertyWorkers, IdleWorkersTakeTheNextRequests) {
  TrackedThreads threads;
  TPropertyWorkers workers(threads, 2, 4);
  std::mutex mutex;
  std::set<std::thread::id> ran_on;
  std::atomic<int> done{0};
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(workers.Submit([&] {
      {
        std::lock_guard lock(mutex);
        ran_on.insert(std::this_thread::get_id());
      }
      ++done;
    }));
    // Each round waits until its task is done and nothing runs, so the next Submit finds the
    // worker idle. That is why all 20 tasks are expected on one thread id.
    ASSERT_TRUE(WaitFor([&] { return done.load() == round + 1 && workers.Running() == 0; }));
  }
  EXPECT_EQ(ran_on.size(), 1u);
  EXPECT_EQ(workers.Workers(), 1u);
  EXPECT_EQ(threads.RunningCount(), 1u);

  // Two at once need a second worker; both stay.
  Gate gate;
  ASSERT_TRUE(workers.Submit([&] { gate.Pass(); }));
  // Both tasks block at the gate, so the second cannot go to an idle worker and a second one is
  // expected.
  ASSERT_TRUE(workers.Submit([&] { gate.Pass(); }));
  EXPECT_EQ(workers.Workers(), 2u);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return workers.Running() == 0; }));
  EXPECT_EQ(workers.Workers(), 2u);

  threads.Refuse();
  EXPECT_EQ(threads.WaitAll(milliseconds(60000)), 0u);
  EXPECT_EQ(workers.Workers(), 0u);
  EXPECT_FALSE(workers.Submit([] {}));
  // After Accept, Submit is expected to work again and start a fresh worker, since the stop left
  // none.
  threads.Accept();  // the service starts again
  EXPECT_TRUE(workers.Submit([&] { ++done; }));
  ASSERT_TRUE(WaitFor([&] { return done.load() == 21; }));
}

TEST(PropertyWorkers, AFailingTaskDoesNotStopTheQueue) {
  TrackedThreads threads;
  TPropertyWorkers workers(threads, 1, 4);
  Gate gate;
  std::atomic<int> done{0};
  EXPECT_TRUE(workers.Submit([&] {
    gate.Pass();
    // The exception escapes the task; the test expects the single worker to survive it and run the
    // next task.
    throw std::runtime_error("device gone");
  }));
  EXPECT_TRUE(workers.Submit([&] { ++done; }));
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return done.load() == 1 && workers.Running() == 0; }));
  threads.Refuse();
  EXPECT_EQ(threads.WaitAll(milliseconds(60000)), 0u);
}

TEST(PropertyWorkers, AStoppingServiceRefusesAndDropsTheWaiting) {
  TrackedThreads threads;
  TPropertyWorkers workers(threads, 1, 4);
  Gate gate;
  std::atomic<int> ran{0};
  EXPECT_TRUE(workers.Submit([&] {
    gate.Pass();
    ++ran;
  }));
  EXPECT_TRUE(workers.Submit([&] { ++ran; }));
  // Refuse comes while one task is held and one waits. The held one finishes after Open, and the
  // waiting one is expected to be dropped, so ran ends at 1.
  threads.Refuse();
  TPropertyWorkers::Refusal refusal;
  EXPECT_FALSE(workers.Submit([&] { ++ran; }, &refusal));
  EXPECT_EQ(refusal.reason, TPropertyWorkers::Refusal::Reason::kStopping);
  gate.Open();
  EXPECT_EQ(threads.WaitAll(milliseconds(60000)), 0u);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(workers.Running(), 0u);
  EXPECT_EQ(workers.Waiting(), 0u);
}

// Out of threads, a request is refused with what starting the thread
// reported, and nothing counts as running; the next one gets its worker.
TEST(PropertyWorkers, ARequestWithoutAThreadIsRefusedAndSaysWhy) {
  TrackedThreads threads;
  std::atomic<bool> failing{true};
  threads.SetThreadStarter([&failing](size_t stack_size, std::function<void()> body) {
    // Every start throws EAGAIN until `failing` is cleared. The refusal's why is expected to carry
    // the system_error's text.
    if (failing) throw std::system_error(EAGAIN, std::generic_category(), "thread");
    return SizedThread(stack_size, std::move(body));
  });
  TPropertyWorkers workers(threads, 2, 2);
  std::atomic<int> ran{0};
  TPropertyWorkers::Refusal refusal;
  EXPECT_FALSE(workers.Submit([&] { ++ran; }, &refusal));
  EXPECT_EQ(refusal.reason, TPropertyWorkers::Refusal::Reason::kNoThread);
  EXPECT_EQ(refusal.why, "thread: Resource temporarily unavailable");
  EXPECT_EQ(workers.Running(), 0u);
  EXPECT_EQ(workers.Workers(), 0u);

  // With the starter working again, the next Submit gets a worker even though the first request
  // had none.
  failing = false;
  EXPECT_TRUE(workers.Submit([&] { ++ran; }));
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 1 && workers.Running() == 0; }));
  threads.Refuse();
  EXPECT_EQ(threads.WaitAll(milliseconds(60000)), 0u);
}

}  // namespace
}  // namespace korvane
