#pragma once
// The model's multi-reader/single-writer lock.
//  - Many readers at once, or one writer.
//  - The writer may re-enter: a thread holding the write side may take the
//    write side or the read side again.
//  - A reader may take the write side (promotion). While it waits it gives
//    up its read side, so two readers promoting at once both finish, one
//    after the other; BeginWrite then returns false to say another writer
//    went first and what was read may have changed.
//  - Phase-fair: readers and writers take turns in phases. A reader waits
//    at most for the writer that holds or is about to hold the lock when it
//    comes; a writer waits for the writers that came before it, in order,
//    and for the readers inside when its turn comes. So neither a stream of
//    writers nor a stream of readers can starve the other side. Re-entry
//    never waits.
// std::shared_mutex can do none of the three re-entries and promises no
// order.
//
// The lock is four counters, changed only by atomic operations; a thread
// that has to wait spins briefly, then sleeps on the counter it waits for.
// Which locks a thread holds, and how deeply, is kept per thread.
#include <atomic>
#include <cstdint>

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

  // Writers that hold the write side or wait for it (a diagnostic: it may
  // change as soon as it is read).
  uint32_t WritersInLine() const { return writers_in_.load() - writers_out_.load(); }

 private:
  void EnterReadPhase();
  void LeaveReadPhase();
  bool EnterWritePhase(uint32_t served_at_call);
  void LeaveWritePhase();
  void CountOwnRead();

  // Entries of readers (in steps of kReader) plus, in the low bits, the
  // writer that holds or is about to hold the lock.
  std::atomic<uint32_t> readers_in_{0};
  std::atomic<uint32_t> readers_out_{0};   // exits of readers, in steps of kReader
  std::atomic<uint32_t> writers_in_{0};    // tickets drawn by writers
  std::atomic<uint32_t> writers_out_{0};   // tickets served
  // Kept by the writer that holds the lock, passed on through writers_out_.
  uint32_t write_ticket_ = 0;
  bool handed_over_ = false;               // the next writer's bits are set
  uint32_t handed_readers_before_ = 0;     // the readers that next writer waits for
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
