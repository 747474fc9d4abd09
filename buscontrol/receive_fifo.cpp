/*
 * A bounded byte queue guarded by one mutex, with not_full_ waking producers and not_empty_ waking
 * consumers. Shutdown releases both sides, MarkProducerGone only the consumer, and Reset returns
 * to the empty running state.
 */
#include "buscontrol/receive_fifo.h"

#include <algorithm>

namespace korvane {

bool ReceiveFifo::Push(const uint8_t* data, size_t count) {
  std::unique_lock lock(mutex_);
  while (count > 0) {
    // Takes bytes in chunks of the free space: with capacity 4096 holding 4000, a push of 512
    // inserts 96, then waits for the consumer to make room for the rest.
    not_full_.wait(lock, [this] { return shut_down_ || bytes_.size() < capacity_; });
    if (shut_down_) return false;
    size_t n = std::min(count, capacity_ - bytes_.size());
    bytes_.insert(bytes_.end(), data, data + n);
    data += n;
    count -= n;
    not_empty_.notify_all();
  }
  return true;
}

void ReceiveFifo::MarkProducerGone() {
  std::lock_guard lock(mutex_);
  producer_gone_ = true;
  not_empty_.notify_all();
}

bool ReceiveFifo::Pop(uint8_t& byte, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !bytes_.empty() || producer_gone_ || shut_down_; };
  // The predicate also turns true on shutdown or a gone producer, so an empty buffer is checked
  // again after waking and reported as false without waiting out the time-out.
  if (!not_empty_.wait_for(lock, timeout, ready) || bytes_.empty()) return false;
  byte = bytes_.front();
  bytes_.pop_front();
  not_full_.notify_all();
  return true;
}

void ReceiveFifo::Clear() {
  std::lock_guard lock(mutex_);
  bytes_.clear();
  not_full_.notify_all();
}

void ReceiveFifo::Shutdown() {
  std::lock_guard lock(mutex_);
  shut_down_ = true;
  not_full_.notify_all();
  not_empty_.notify_all();
}

void ReceiveFifo::Reset() {
  std::lock_guard lock(mutex_);
  bytes_.clear();
  shut_down_ = false;
  producer_gone_ = false;
}

size_t ReceiveFifo::Size() const {
  std::lock_guard lock(mutex_);
  return bytes_.size();
}

}  // namespace korvane
