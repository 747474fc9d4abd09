#pragma once
// The receive buffer between a serial port's reader thread (the only
// producer) and the frame layer (the only consumer). Bounded: a producer
// waits while it is full, so no byte is ever dropped; a shutdown releases a
// waiting producer at once, so a close never waits on a full buffer. When the
// producer has ended (the port failed), a consumer finding it empty returns
// at once instead of waiting out its time-out.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace korvane {

class ReceiveFifo {
 public:
  explicit ReceiveFifo(size_t capacity = 4096) : capacity_(capacity) {}

  // Producer: appends all bytes, waiting while full. False when shut down.
  bool Push(const uint8_t* data, size_t count);
  // Producer has ended; wakes a waiting consumer.
  void MarkProducerGone();

  // Consumer: one byte, waiting up to `timeout`. False on time-out, or at
  // once when empty and the producer has ended.
  bool Pop(uint8_t& byte, std::chrono::milliseconds timeout);
  // Consumer: discards what is buffered now, without waiting.
  void Clear();

  // Owner: releases a producer waiting in Push; further pushes fail.
  void Shutdown();
  // Owner: back to the empty, running state (before a new reader starts).
  void Reset();

  size_t Size() const;

 private:
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<uint8_t> bytes_;
  bool shut_down_ = false;
  bool producer_gone_ = false;
};

}  // namespace korvane
