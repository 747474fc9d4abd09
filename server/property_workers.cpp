/*
 * Runs tuner property requests on a bounded pool of tracked threads. Submit hands a task to an
 * idle worker, starts a new thread, or queues it while max_running_ tasks run, and refuses once
 * max_waiting_ tasks wait. All counts and queues sit in a shared State under one mutex: running
 * counts the slots in use, idle counts the workers parked on `handed`, and workers counts the
 * threads started. When the tracked threads begin to refuse, the waiting tasks are dropped and
 * idle workers end.
 */
#include "server/property_workers.h"

#include <utility>

#include "platform/thread_name.h"

namespace korvane {

TPropertyWorkers::TPropertyWorkers(TrackedThreads& threads, size_t max_running, size_t max_waiting)
    : threads_(threads), max_running_(max_running), max_waiting_(max_waiting) {
  // The weak pointer makes the callback do nothing once the pool's state is gone.
  threads_.OnRefuse([weak = std::weak_ptr<State>(state_)] {
    if (auto state = weak.lock()) DropWaiting(*state);
  });
}

// Drops the waiting requests and wakes the idle workers, which end (the
// tracked threads refuse now).
void TPropertyWorkers::DropWaiting(State& state) {
  // The dropped tasks are destroyed when the function returns, outside the lock.
  std::deque<Task> dropped;
  {
    std::lock_guard lock(state.mutex);
    dropped.swap(state.waiting);
  }
  state.handed.notify_all();
}

bool TPropertyWorkers::Submit(Task task, Refusal* refusal) {
  // `refusal` may be null, and then only false is returned.
  auto refuse = [refusal](Refusal::Reason reason, std::string why = {}) {
    if (refusal) *refusal = Refusal{reason, std::move(why)};
    return false;
  };
  {
    std::lock_guard lock(state_->mutex);
    if (!threads_.Accepting()) return refuse(Refusal::Reason::kStopping);
    if (state_->running >= max_running_) {
      if (state_->waiting.size() >= max_waiting_) {
        return refuse(Refusal::Reason::kBusy, std::to_string(state_->running) + " tuner requests run and " +
                                                  std::to_string(state_->waiting.size()) + " wait");
      }
      state_->waiting.push_back(std::move(task));
      return true;
    }
    ++state_->running;
    // Each task already in handoff is claimed by one idle worker, so a task is handed over only
    // while an idle worker is left unclaimed. With idle 2 and handoff 1 the task is handed over;
    // with idle 1 and handoff 1 a new thread is started.
    if (state_->idle > state_->handoff.size()) {
      state_->handoff.push_back(std::move(task));
      state_->handed.notify_one();
      return true;
    }
    // The worker is counted before its thread starts, and running and workers are both taken back
    // below if Run fails.
    ++state_->workers;
  }
  TrackedThreads& threads = threads_;
  std::string failure;
  const bool started = threads_.Run(
      [state = state_, &threads, first = std::move(task)]() mutable { Work(state, threads, std::move(first)); },
      &failure);
  if (started) return true;
  {
    std::lock_guard lock(state_->mutex);
    --state_->running;
    --state_->workers;
  }
  // Run refuses only while stopping or without a thread.
  if (!threads_.Accepting()) return refuse(Refusal::Reason::kStopping);
  return refuse(Refusal::Reason::kNoThread, failure);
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
    std::unique_lock lock(state->mutex);
    // After the stop, waiting tasks are not started, because DropWaiting clears them.
    if (!state->waiting.empty() && threads.Accepting()) {
      task = std::move(state->waiting.front());  // the slot passes on
      state->waiting.pop_front();
      continue;
    }
    --state->running;
    ++state->idle;
    state->handed.wait(lock, [&] { return !state->handoff.empty() || !threads.Accepting(); });
    --state->idle;
    // A request handed over before the stop still runs: it was accepted.
    if (state->handoff.empty()) {
      --state->workers;
      return;
    }
    task = std::move(state->handoff.front());
    state->handoff.pop_front();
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

size_t TPropertyWorkers::Workers() const {
  std::lock_guard lock(state_->mutex);
  return state_->workers;
}

}  // namespace korvane
