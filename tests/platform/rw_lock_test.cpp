#include "platform/rw_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "support/progress_wait.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A lock that does not come free within a minute never will: far above
// the longest honest wait on a machine whose every core is busy.
constexpr auto kDeadlock = 60s;

[[noreturn]] void FailDeadlocked() {
  ADD_FAILURE() << "deadlock: the lock did not come free within " << kDeadlock.count() << " s";
  std::abort();  // the stuck thread cannot be joined
}

// Runs `work`, a few turns of the lock, on another thread and fails the
// test when it does not finish within kDeadlock, so a deadlock fails
// instead of hanging.
template <typename F>
auto RunBounded(F work) {
  auto future = std::async(std::launch::async, std::move(work));
  if (future.wait_for(kDeadlock) != std::future_status::ready) FailDeadlocked();
  return future.get();
}

// Runs `work`, many turns of the lock whose number `turns` counts, on
// another thread and fails the test when no turn comes for kDeadlock: the
// progress is bounded, not the run (progress_wait.h).
template <typename F>
void RunWhileTurning(const std::atomic<long>& turns, F work) {
  auto future = std::async(std::launch::async, std::move(work));
  if (!test::WaitWhileTurning(future, turns, kDeadlock)) FailDeadlocked();
  future.get();
}

TEST(RwLock, WriterReentersAndTakesTheReadSide) {
  RwLock lock;
  RunBounded([&] {
    WriteGuard outer(lock);
    {
      WriteGuard inner(lock);
      EXPECT_TRUE(inner.Undisturbed());
      ReadGuard read(lock);
      ReadGuard read_again(lock);
    }
    EXPECT_TRUE(outer.Undisturbed());
  });
  // Fully released: another thread gets the write side.
  RunBounded([&] { WriteGuard other(lock); });
}

TEST(RwLock, ReadsReenterWhileAWriterWaits) {
  RwLock lock;
  RunBounded([&] {
    lock.BeginRead();
    std::atomic<bool> written = false;
    std::thread writer([&] {
      WriteGuard guard(lock);
      written = true;
    });
    std::this_thread::sleep_for(20ms);  // let the writer queue up
    { ReadGuard again(lock); }          // must not wait behind the writer
    EXPECT_FALSE(written);
    lock.EndRead();
    writer.join();
    EXPECT_TRUE(written);
  });
}

TEST(RwLock, ReadersShareTheLock) {
  RwLock lock;
  RunBounded([&] {
    std::latch both_inside(2);
    auto reader = [&] {
      ReadGuard guard(lock);
      both_inside.arrive_and_wait();  // only possible when both read at once
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
  });
}

TEST(RwLock, SinglePromotionIsUndisturbed) {
  RwLock lock;
  RunBounded([&] {
    ReadGuard read(lock);
    WriteGuard write(lock);
    EXPECT_TRUE(write.Undisturbed());
  });
}

TEST(RwLock, TwoReadersPromotingAtOnceBothFinish) {
  for (int round = 0; round < 50; ++round) {
    RwLock lock;
    int counter = 0;
    std::atomic<int> undisturbed = 0;
    RunBounded([&] {
      std::latch both_reading(2);
      auto promote = [&] {
        ReadGuard read(lock);
        both_reading.arrive_and_wait();
        WriteGuard write(lock);
        if (write.Undisturbed()) ++undisturbed;
        ++counter;  // guarded by the write side
        ReadGuard read_inside(lock);
      };
      std::thread a(promote), b(promote);
      a.join();
      b.join();
    });
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(undisturbed, 1) << "the second writer must learn that the first went before";
  }
}

TEST(RwLock, WritersExcludeEachOtherAndReaders) {
  RwLock lock;
  long long value = 0;
  std::atomic<long long> seen_odd = 0;
  RunBounded([&] {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        for (int n = 0; n < 500; ++n) {
          WriteGuard guard(lock);
          ++value;
          ++value;
        }
      });
      threads.emplace_back([&] {
        for (int n = 0; n < 500; ++n) {
          ReadGuard guard(lock);
          if (value % 2 != 0) ++seen_odd;
        }
      });
    }
    for (auto& t : threads) t.join();
  });
  EXPECT_EQ(value, 4000);
  EXPECT_EQ(seen_odd, 0);
}

// Starvation, counted instead of timed. Stream threads take one side of
// the lock in a loop; probe threads take the other side kTurns times each.
// For every probe turn we count the stream turns that began while the probe
// waited: a fair lock lets a probe wait only for about one turn of each
// stream thread. The stream stops after kStreamCap turns, so a starved probe
// fails instead of hanging; a minute without any turn is a deadlock.
enum class Side { kRead, kWrite };

struct StreamCase {
  const char* name;
  Side stream;
  int stream_threads;
  int probe_threads;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// The holder gives way to the scheduler inside, so the other threads queue
// up meanwhile.
template <typename F>
void Hold(RwLock& lock, Side side, F&& inside) {
  if (side == Side::kWrite) {
    WriteGuard guard(lock);
    inside();
    std::this_thread::yield();
  } else {
    ReadGuard guard(lock);
    inside();
    std::this_thread::yield();
  }
}

class RwLockStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(RwLockStreams, NoSideStarves) {
  constexpr int kTurns = 200;
  constexpr long kStreamCap = 200000;
  const StreamCase& c = GetParam();
  const Side probe_side = c.stream == Side::kWrite ? Side::kRead : Side::kWrite;
  RwLock lock;
  std::atomic<long> stream_turns = 0, turns = 0;
  std::atomic<bool> stop = false;
  std::vector<std::vector<long>> overtaken(static_cast<size_t>(c.probe_threads));
  RunWhileTurning(turns, [&] {
    std::vector<std::thread> streams, probes;
    for (int i = 0; i < c.stream_threads; ++i) {
      streams.emplace_back([&] {
        while (!stop) {
          Hold(lock, c.stream, [&] {
            ++turns;
            if (++stream_turns >= kStreamCap) stop = true;
          });
        }
      });
    }
    for (auto& counts : overtaken) {
      probes.emplace_back([&] {
        for (int n = 0; n < kTurns && !stop; ++n) {
          const long before = stream_turns;
          Hold(lock, probe_side, [&] {
            ++turns;
            counts.push_back(stream_turns - before);
          });
        }
      });
    }
    for (auto& thread : probes) thread.join();
    stop = true;
    for (auto& thread : streams) thread.join();
  });
  std::vector<long> all;
  for (const auto& counts : overtaken) all.insert(all.end(), counts.begin(), counts.end());
  ASSERT_EQ(all.size(), size_t{kTurns} * static_cast<size_t>(c.probe_threads))
      << "the stream reached its cap: the probes starved";
  // Most waits are fair; the rest leave room for the scheduler, which may
  // take the processor from a probe just before it asks for the lock and
  // let the stream run on meanwhile. A stream that overtakes gives a
  // thousand and more nearly every time.
  std::sort(all.begin(), all.end());
  const long p90 = all[all.size() * 9 / 10];
  EXPECT_LE(p90, 2 * c.stream_threads) << "90 % of the probe turns waited for up to " << p90
                                       << " stream turns; the longest wait saw " << all.back();
}

INSTANTIATE_TEST_SUITE_P(
    Fairness, RwLockStreams,
    testing::Values(StreamCase{"WritersAgainstAReader", Side::kWrite, 3, 1},
                    StreamCase{"TwoWritersAgainstSixReaders", Side::kWrite, 2, 6},
                    StreamCase{"ReadersAgainstAWriter", Side::kRead, 4, 1},
                    StreamCase{"SixReadersAgainstTwoWriters", Side::kRead, 6, 2}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// Promotion amid streams of both sides finishes: the promoting reader gives
// up its read side and queues like any writer.
TEST(RwLock, PromotionAmidStreamsFinishes) {
  RwLock lock;
  std::atomic<bool> stop = false;
  std::atomic<long> promotions = 0;
  long long value = 0;
  RunWhileTurning(promotions, [&] {
    std::vector<std::thread> streams;
    for (int i = 0; i < 2; ++i) {
      streams.emplace_back([&] {
        while (!stop) WriteGuard guard(lock);
      });
      streams.emplace_back([&] {
        while (!stop) ReadGuard guard(lock);
      });
    }
    for (int n = 0; n < 200; ++n) {
      ReadGuard read(lock);
      WriteGuard write(lock);
      ++value;
      ++promotions;
      ReadGuard read_inside(lock);
    }
    stop = true;
    for (auto& thread : streams) thread.join();
  });
  EXPECT_EQ(value, 200);
}

}  // namespace
}  // namespace korvane
