#include "platform/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Runs `work` on another thread and fails the test when it does not finish
// in time, so a deadlock fails fast instead of hanging.
template <typename F>
auto RunBounded(F work) {
  auto future = std::async(std::launch::async, std::move(work));
  if (future.wait_for(5s) != std::future_status::ready) {
    ADD_FAILURE() << "deadlock: the lock did not come free within 5 s";
    std::abort();  // the stuck thread cannot be joined
  }
  return future.get();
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

}  // namespace
}  // namespace korvane
