#pragma once
// TPropertyWorkers: the worker threads of the tuner property requests ("get
// ferolo", "set ferolo", "get dorvex", "set dorvex"). Each request runs on a
// worker thread while the connection thread goes on reading, so requests of
// one client can be in progress at once and their replies come back in any
// order.
//
// At most `max_running` requests run at once; further ones wait in arrival
// order (at most `max_waiting`) and a worker that ends its request takes the
// next waiting one. A request beyond both bounds, or one that arrives while
// the service is stopping, is refused. A stopping service drops the waiting
// requests (their clients are being disconnected) and waits for the running
// ones.
//
// Workers are tracked threads that stay for the next request once they are
// idle, so a request (a cached "get" above all) costs a hand-over, not a
// thread start. Idle workers end when the tracked threads refuse (the
// service stops).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "server/tracked_threads.h"

namespace korvane {

class TPropertyWorkers {
 public:
  static constexpr size_t kMaxRunning = 32;
  static constexpr size_t kMaxWaiting = 256;

  using Task = std::function<void()>;

  // Why a request was refused.
  struct Refusal {
    enum class Reason {
      kStopping,  // the service is stopping
      kBusy,      // both bounds are full
      kNoThread,  // no worker thread can be started (out of threads or memory)
    };
    Reason reason = Reason::kStopping;
    std::string why;  // kNoThread: what starting the thread reported
  };

  explicit TPropertyWorkers(TrackedThreads& threads, size_t max_running = kMaxRunning,
                            size_t max_waiting = kMaxWaiting);

  // Runs or queues the task; false when it was refused (the task is
  // dropped), and why in `refusal`.
  bool Submit(Task task, Refusal* refusal = nullptr);

  // Requests running or handed to an idle worker.
  size_t Running() const;
  size_t Waiting() const;
  // Worker threads alive, idle ones included.
  size_t Workers() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable handed;
    std::deque<Task> waiting;  // beyond max_running, in arrival order
    std::deque<Task> handoff;  // given to idle workers
    size_t running = 0;        // requests running or in `handoff`
    size_t idle = 0;           // workers waiting for a hand-over
    size_t workers = 0;
  };
  // The body of a worker thread: `first`, then every waiting or handed task
  // until the tracked threads refuse.
  static void Work(const std::shared_ptr<State>& state, TrackedThreads& threads, Task first);
  static void DropWaiting(State& state);

  TrackedThreads& threads_;
  const size_t max_running_;
  const size_t max_waiting_;
  // Shared with the threads, which may outlive a stopped service's handlers.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace korvane
