#pragma once
// The service thread: the server's "main thread" in the system's own sense.
// A QThread with its own event loop that runs the timers (scheduler, poll),
// writes the queued lines to the clients and hands the log lines on. Other
// threads pass work to it with Post (queued, returns at once); Invoke waits
// for the work, so it is only for start, stop and tests. Nothing on the
// service thread ever waits for another thread's event loop.
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace korvane {

class ServiceThread {
 public:
  ServiceThread();   // starts the thread and its event loop
  ~ServiceThread();  // ends the event loop and joins the thread
  ServiceThread(const ServiceThread&) = delete;
  ServiceThread& operator=(const ServiceThread&) = delete;

  // Queues `task` for the service thread; callable from any thread.
  void Post(std::function<void()> task);
  // Runs `task` on the service thread and waits for it (directly when
  // called on the service thread).
  void Invoke(const std::function<void()>& task);
  bool IsCurrent() const;
  QObject* Context() const { return context_; }

 private:
  QThread thread_;
  QObject* context_ = nullptr;  // lives on the thread; freed after it ended

};

// A timer that ticks on the service thread and is switched from any thread.
class ServiceTimer {
 public:
  ServiceTimer(ServiceThread& thread, std::function<void()> tick);
  ~ServiceTimer();
  ServiceTimer(const ServiceTimer&) = delete;
  ServiceTimer& operator=(const ServiceTimer&) = delete;

  // (Re)starts with the interval; the first tick comes one interval later.
  void Start(int interval_ms);
  void Stop();
  // A running timer takes the new interval at once.
  void SetInterval(int interval_ms);
  bool Active() const { return active_.load(); }

 private:
  void Apply(std::function<void(QTimer&)> change);

  ServiceThread& thread_;
  QTimer* timer_ = nullptr;  // lives on the service thread
  std::atomic<bool> active_{false};
};

}  // namespace korvane
