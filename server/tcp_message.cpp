#include "server/tcp_message.h"

#include <memory>
#include <mutex>

namespace korvane {
namespace {

std::mutex wake_mutex;
std::shared_ptr<const std::function<void()>> wake_callback;

std::shared_ptr<const std::function<void()>> CurrentWakeup() {
  std::lock_guard guard(wake_mutex);
  return wake_callback;
}

}  // namespace

ThreadList<TTcpMessage> OutQueue;

void QueueMessage(std::string text, ConnectionSerial connection) {
  OutQueue.Add(TTcpMessage{std::move(text), connection});
  if (auto wake = CurrentWakeup(); wake && *wake) (*wake)();
}

void SetQueueWakeup(std::function<void()> wake) {
  auto callback = wake ? std::make_shared<const std::function<void()>>(std::move(wake)) : nullptr;
  std::lock_guard guard(wake_mutex);
  wake_callback = std::move(callback);
}

}  // namespace korvane
