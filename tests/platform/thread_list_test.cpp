/*
 * Tests ThreadList, a list shared between threads: Add keeps order, Remove drops only the first
 * match, TakeAll empties it, and Lock gives a handle for locked traversal. The last test has
 * threads add and take at once and checks that nothing is lost.
 */
#include "platform/thread_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace korvane {
namespace {

TEST(ThreadList, BasicOperations) {
  ThreadList<int> list;
  list.Add(1);
  list.Add(2);
  list.Add(1);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_TRUE(list.Remove(1));  // first one only
  EXPECT_EQ(list.Snapshot(), (std::vector<int>{2, 1}));
  EXPECT_FALSE(list.Remove(7));
  EXPECT_TRUE(list.Contains(2));
  EXPECT_EQ(list.TakeAll(), (std::vector<int>{2, 1}));
  EXPECT_EQ(list.Count(), 0u);
}

TEST(ThreadList, LockedTraversalMayCallBackIntoTheList) {
  ThreadList<std::shared_ptr<int>> list;
  list.Add(std::make_shared<int>(1));
  list.Add(std::make_shared<int>(2));
  auto locked = list.Lock();
  // Count takes the lock again while the handle from Lock still holds it, so this runs only if
  // that lock is recursive; each item gets 2, and the second becomes 4.
  for (auto& item : *locked) *item += static_cast<int>(list.Count());  // recursive lock
  EXPECT_EQ(*(*locked)[1], 4);
}

TEST(ThreadList, ConcurrentAddsAndTakesLoseNothing) {
  ThreadList<int> list;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) list.Add(i);
    });
  }
  size_t taken = 0;
  std::thread consumer([&] {
    // The consumer drains while the producers run; the last TakeAll after both joins collects the
    // rest, so 4 threads times 1000 items must sum to exactly 4000.
    for (int i = 0; i < 200; ++i) taken += list.TakeAll().size();
  });
  for (auto& p : producers) p.join();
  consumer.join();
  taken += list.TakeAll().size();
  EXPECT_EQ(taken, 4000u);
}

}  // namespace
}  // namespace korvane
