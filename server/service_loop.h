#pragma once
// The service thread as the service sees it: the server's "main thread" in
// the system's own sense, one thread that runs posted tasks one after the
// other and ticks the service's timers (scheduler, poll). Other threads
// hand it work with Post (queued, returns at once); Invoke waits for the
// work, so it is only for start, stop and tests. Nothing on the service
// thread ever waits for another thread's loop.
//
// tunerhub runs it as a Qt thread with its own event loop
// (qt_service_loop.h); the service itself does not depend on Qt.
#include <functional>
#include <memory>

namespace korvane {

// A timer that ticks on the service thread and is switched from any thread.
class ServiceTimer {
 public:
  virtual ~ServiceTimer() = default;
  // (Re)starts with the interval; the first tick comes one interval later.
  virtual void Start(int interval_ms) = 0;
  // Starts with the interval unless the timer runs: a running timer keeps
  // its countdown, so switching it on again and again never holds it back.
  virtual void SwitchOn(int interval_ms) = 0;
  virtual void Stop() = 0;
  // A running timer takes the new interval at once.
  virtual void SetInterval(int interval_ms) = 0;
  virtual bool Active() const = 0;
};

class ServiceLoop {
 public:
  virtual ~ServiceLoop() = default;

  // Queues `task` for the service thread; callable from any thread.
  virtual void Post(std::function<void()> task) = 0;
  virtual bool IsCurrent() const = 0;
  // A timer whose ticks run `tick` on the service thread; it must go before
  // the loop does.
  virtual std::unique_ptr<ServiceTimer> CreateTimer(std::function<void()> tick) = 0;

  // Runs `task` on the service thread and waits for it (directly when
  // called on the service thread); an exception of the task comes back.
  void Invoke(const std::function<void()>& task);
};

}  // namespace korvane
