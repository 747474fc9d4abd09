/*
 * Holds the outgoing queue and the wake-up that drains it. QueueMessage appends and wakes the
 * writer at once, unless a QueueBatch is open on the calling thread; then only the end of the
 * outermost batch wakes it, and only once.
 */
#include "server/tcp_message.h"

#include <memory>
#include <mutex>

namespace korvane {
namespace {

std::mutex wake_mutex;
std::shared_ptr<const std::function<void()>> wake_callback;

// The callback is copied out under the lock and run outside it, so one replaced or cleared
// meanwhile stays alive for a call in progress.
std::shared_ptr<const std::function<void()>> CurrentWakeup() {
  std::lock_guard guard(wake_mutex);
  return wake_callback;
}

void Wake() {
  if (auto wake = CurrentWakeup(); wake && *wake) (*wake)();
}

// The batches of this thread: how deep, and whether a line waits for the end.
thread_local int batch_depth = 0;
thread_local bool batch_queued = false;

}  // namespace

ThreadList<TTcpMessage> OutQueue;

void QueueMessage(std::string text, ConnectionSerial connection) {
  OutQueue.Add(TTcpMessage{std::move(text), connection});
  if (batch_depth > 0) {
    batch_queued = true;
    return;
  }
  Wake();
}

QueueBatch::QueueBatch() { ++batch_depth; }

QueueBatch::~QueueBatch() {
  if (--batch_depth > 0 || !batch_queued) return;
  batch_queued = false;
  Wake();
}

void SetQueueWakeup(std::function<void()> wake) {
  auto callback = wake ? std::make_shared<const std::function<void()>>(std::move(wake)) : nullptr;
  std::lock_guard guard(wake_mutex);
  wake_callback = std::move(callback);
}

}  // namespace korvane
