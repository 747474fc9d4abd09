#pragma once
// The model's multi-reader/single-writer lock.
//  - Many readers at once, or one writer.
//  - The writer may re-enter: a thread holding the write side may take the
//    write side or the read side again.
//  - A reader may take the write side (promotion). While it waits it gives
//    up its read side, so two readers promoting at once both finish, one
//    after the other; BeginWrite then returns false to say another writer
//    went first and what was read may have changed.
// std::shared_mutex can do none of the three re-entries.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace korvane {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void BeginRead();
  void EndRead();
  // True when no other thread held the write side between the call and the
  // grant.
  bool BeginWrite();
  void EndWrite();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id writer_;               // default id = no writer
  int write_depth_ = 0;
  int writers_waiting_ = 0;
  unsigned long long write_epoch_ = 0;   // counts grants of the write side
  std::unordered_map<std::thread::id, int> readers_;  // read depth per thread
};

class ReadGuard {
 public:
  explicit ReadGuard(RwLock& lock) : lock_(lock) { lock_.BeginRead(); }
  ~ReadGuard() { lock_.EndRead(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  RwLock& lock_;
};

class WriteGuard {
 public:
  explicit WriteGuard(RwLock& lock) : lock_(lock) { undisturbed_ = lock_.BeginWrite(); }
  ~WriteGuard() { lock_.EndWrite(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  bool Undisturbed() const { return undisturbed_; }

 private:
  RwLock& lock_;
  bool undisturbed_ = true;
};

}  // namespace korvane
