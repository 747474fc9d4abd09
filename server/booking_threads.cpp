/*
 * Runs each booking action on a sized thread of its own and keeps those threads in one registry
 * behind a mutex, so the service can refuse new ones and join every one still alive. A start first
 * takes out the threads that marked themselves finished, then joins them after the lock is
 * released, so joining never holds up other starters. No thread is detached: each stays listed
 * until a later start or the stop joins it.
 */
#include "server/booking_threads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include "platform/sized_thread.h"
#include "platform/thread_name.h"
#include "server/booking_thread.h"
#include "server/tracked_threads.h"

namespace korvane {

namespace {

// The thread sets finished as its very last step, so a thread seen finished is about to return and
// joining it is short.
struct TrackedThread {
  SizedThread thread;
  std::atomic<bool> finished{false};
};

// The live booking threads. A finished one is joined by the next start or
// by the wait at the service's stop, never by itself.
class BookingThreadRegistry {
 public:
  void Accept() {
    std::lock_guard guard(mutex_);
    accepting_ = true;
  }

  void Start(const BookingPtr& booking, BookingAction action, TunerTakeIn& take_in) {
    std::list<TrackedThread> finished;
    {
      std::lock_guard guard(mutex_);
      if (!accepting_) throw std::runtime_error("booking threads are stopped");
      TakeFinished(finished);
      // The entry is placed before the thread exists so that the lambda can hold a reference to
      // it; std::list keeps that reference valid while other entries are spliced out.
      TrackedThread& tracked = threads_.emplace_back();
      try {
        // A booking thread does what a tuner request does: the same stack.
        tracked.thread = SizedThread(TrackedThreads::kStackSize, [&tracked, action, booking, &take_in] {
          SetCurrentThreadName("BookingThread");
          TBookingThread(booking, action, take_in).Execute();
          tracked.finished = true;
        });
      } catch (...) {
        // A thread that could not be created leaves no entry behind.
        threads_.pop_back();
        throw;
      }
    }
    JoinAll(finished);
  }

  void StopAndWait() {
    std::list<TrackedThread> all;
    {
      std::lock_guard guard(mutex_);
      accepting_ = false;
      // The whole list is moved out under the lock, so every thread started before the flag was
      // cleared is joined, and any later start throws.
      all.splice(all.end(), threads_);
    }
    JoinAll(all);
  }

  size_t Count() {
    std::lock_guard guard(mutex_);
    return threads_.size();
  }

 private:
  void TakeFinished(std::list<TrackedThread>& finished) {
    for (auto it = threads_.begin(); it != threads_.end();) {
      auto next = std::next(it);
      if (it->finished) finished.splice(finished.end(), threads_, it);
      it = next;
    }
  }
  static void JoinAll(std::list<TrackedThread>& threads) {
    for (TrackedThread& tracked : threads) {
      if (tracked.thread.Joinable()) tracked.thread.Join();
    }
  }

  std::mutex mutex_;
  bool accepting_ = true;
  std::list<TrackedThread> threads_;
};

BookingThreadRegistry& Registry() {
  static BookingThreadRegistry registry;
  return registry;
}

}  // namespace

void StartBookingThread(const BookingPtr& booking, BookingAction action, TunerTakeIn& take_in) {
  Registry().Start(booking, action, take_in);
}

void InstallBookingThreads(TunerTakeIn& take_in) {
  Registry().Accept();
  SetBookingThreadStarter(
      [&take_in](const BookingPtr& booking, BookingAction action) { StartBookingThread(booking, action, take_in); });
}

void WaitForBookingThreads() { Registry().StopAndWait(); }

size_t RunningBookingThreads() { return Registry().Count(); }

}  // namespace korvane
