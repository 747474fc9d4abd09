#include "server/property_workers.h"

#include <utility>

#include "platform/thread_name.h"

namespace korvane {

TPropertyWorkers::TPropertyWorkers(TrackedThreads& threads, size_t max_running, size_t max_waiting)
    : threads_(threads), max_running_(max_running), max_waiting_(max_waiting) {}

bool TPropertyWorkers::Submit(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running >= max_running_) {
      if (state_->waiting.size() >= max_waiting_ || !threads_.Accepting()) return false;
      state_->waiting.push_back(std::move(task));
      return true;
    }
    ++state_->running;
  }
  TrackedThreads& threads = threads_;
  const bool started = threads_.Run(
      [state = state_, &threads, first = std::move(task)]() mutable { Work(state, threads, std::move(first)); });
  if (!started) {
    std::lock_guard lock(state_->mutex);
    --state_->running;
  }
  return started;
}

void TPropertyWorkers::Work(const std::shared_ptr<State>& state, TrackedThreads& threads, Task first) {
  SetCurrentThreadName("ConnectThread");
  Task task = std::move(first);
  for (;;) {
    try {
      task();
    } catch (...) {
      // The request answers for itself; a worker must go on with the queue.
    }
    task = nullptr;
    std::lock_guard lock(state->mutex);
    if (!threads.Accepting()) state->waiting.clear();
    if (state->waiting.empty()) {
      --state->running;
      return;
    }
    task = std::move(state->waiting.front());
    state->waiting.pop_front();
  }
}

size_t TPropertyWorkers::Running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

size_t TPropertyWorkers::Waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->waiting.size();
}

}  // namespace korvane
