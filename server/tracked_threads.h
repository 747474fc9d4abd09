#pragma once
// TrackedThreads: the server's short-lived threads (tuner property workers,
// booking threads). Each runs one task, catches every exception and is
// counted until it ends, so the service can refuse new ones and wait for the
// running ones before it frees what they use.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread_starter.h"

namespace korvane {

class TrackedThreads {
 public:
  // A tracked thread takes this much address space instead of the system's
  // 8 MiB. The heaviest task, a tuner request that creates a bus control
  // (class registry, library, port), uses about 85 KiB.
  static constexpr size_t kStackSize = 256 * 1024;

  TrackedThreads() = default;
  // Refuses, then waits for every thread without a bound.
  ~TrackedThreads();
  TrackedThreads(const TrackedThreads&) = delete;
  TrackedThreads& operator=(const TrackedThreads&) = delete;

  // Starts `task` on a thread of its own; false (task not run) while
  // refusing or when no thread can be started (out of threads or memory:
  // `failure` then tells what starting it reported).
  bool Run(std::function<void()> task, std::string* failure = nullptr);
  // How threads are started (tests make it fail); empty: a SizedThread.
  void SetThreadStarter(ThreadStarter starter);
  // From now on Run refuses; Accept allows it again (a service start).
  // Refuse runs every refuse hook afterwards.
  void Refuse();
  void Accept();
  bool Accepting() const;
  // `hook` runs at every Refuse and at destruction, outside this object's
  // lock: there, threads that idle waiting for work of their own are told
  // to end, so that waiting for the threads does not wait for them.
  void OnRefuse(std::function<void()> hook);

  size_t RunningCount() const;
  // Waits until every thread has ended or the time-out passed, joins the
  // ended ones and returns how many still run. Those are left to finish on
  // their own (detached); whatever they use they hold by shared_ptr.
  size_t WaitAll(std::chrono::milliseconds timeout);

 private:
  struct Entry {
    SizedThread thread;
    bool done = false;
  };
  void ReapLocked(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Entry> threads_;
  size_t running_ = 0;
  bool accepting_ = true;
  ThreadStarter starter_;
  std::vector<std::function<void()>> refuse_hooks_;
};

}  // namespace korvane
