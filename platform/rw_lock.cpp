#include "platform/rw_lock.h"

namespace korvane {

// A thread that already reads (or writes) passes at once, so re-entry never
// waits for a queued writer. New readers give way to waiting writers.
void RwLock::BeginRead() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  auto it = readers_.find(self);
  if (writer_ == self || it != readers_.end()) {
    ++readers_[self];
    return;
  }
  changed_.wait(lock, [&] { return writer_ == std::thread::id() && writers_waiting_ == 0; });
  readers_[self] = 1;
}

void RwLock::EndRead() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  auto it = readers_.find(self);
  if (it == readers_.end()) return;
  if (--it->second == 0) {
    readers_.erase(it);
    changed_.notify_all();
  }
}

// A promoting reader puts its read depth aside while it waits, so two
// readers promoting at once cannot wait for each other; it gets its read
// depth back with the grant.
bool RwLock::BeginWrite() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (writer_ == self) {
    ++write_depth_;
    return true;
  }
  const bool held_at_call = writer_ != std::thread::id();
  const unsigned long long epoch_at_call = write_epoch_;
  int read_depth = 0;
  if (auto it = readers_.find(self); it != readers_.end()) {
    read_depth = it->second;
    readers_.erase(it);
    changed_.notify_all();
  }
  ++writers_waiting_;
  changed_.wait(lock, [&] { return writer_ == std::thread::id() && readers_.empty(); });
  --writers_waiting_;
  writer_ = self;
  write_depth_ = 1;
  const bool undisturbed = !held_at_call && write_epoch_ == epoch_at_call;
  ++write_epoch_;
  if (read_depth > 0) readers_[self] = read_depth;
  return undisturbed;
}

void RwLock::EndWrite() {
  std::lock_guard lock(mutex_);
  if (writer_ != std::this_thread::get_id()) return;
  if (--write_depth_ == 0) {
    writer_ = std::thread::id();
    changed_.notify_all();
  }
}

}  // namespace korvane
