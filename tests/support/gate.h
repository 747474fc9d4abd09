#pragma once
// A latch that holds a thread at a point of the code under test: the thread
// calls Block and waits there until the test calls Release; WaitReached
// tells the test that a thread is there (false after the bound).
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvane::test {

class Gate {
 public:
  void Block() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  bool WaitReached(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return reached_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

}  // namespace korvane::test
