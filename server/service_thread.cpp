#include "server/service_thread.h"

#include <QMetaObject>
#include <QTimer>

#include <future>
#include <mutex>

namespace korvane {
namespace {

std::mutex& HandoffMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

ServiceThread::ServiceThread() {
  thread_.setObjectName("ServiceThread");
  context_ = new QObject;
  context_->moveToThread(&thread_);
  thread_.start();
}

ServiceThread::~ServiceThread() {
  thread_.quit();
  thread_.wait();
  delete context_;  // its thread has ended, so no event can reach it any more
}

// Qt's event queue orders a posted task after the code that posted it; the
// hand-off mutex, held while the task is queued and taken first when it
// runs, makes that order visible to race detectors, which do not see into
// the Qt library. The task reads nothing of its own before it has the mutex.
void ServiceThread::Post(std::function<void()> task) {
  std::lock_guard guard(HandoffMutex());
  QMetaObject::invokeMethod(
      context_,
      [task = std::move(task)] {
        { std::lock_guard handed_over(HandoffMutex()); }
        task();
      },
      Qt::QueuedConnection);
}

void ServiceThread::Invoke(const std::function<void()>& task) {
  if (IsCurrent()) {
    task();
    return;
  }
  std::promise<void> done;
  Post([&] {
    try {
      task();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

bool ServiceThread::IsCurrent() const { return QThread::currentThread() == &thread_; }

ServiceTimer::ServiceTimer(ServiceThread& thread, std::function<void()> tick) : thread_(thread) {
  thread_.Invoke([this, &tick] {
    timer_ = new QTimer;
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(tick));
  });
}

ServiceTimer::~ServiceTimer() {
  thread_.Invoke([this] { delete timer_; });
}

void ServiceTimer::Start(int interval_ms) {
  active_ = true;
  Apply([interval_ms](QTimer& timer) { timer.start(interval_ms); });
}

void ServiceTimer::Stop() {
  active_ = false;
  Apply([](QTimer& timer) { timer.stop(); });
}

void ServiceTimer::SetInterval(int interval_ms) {
  Apply([interval_ms](QTimer& timer) { timer.setInterval(interval_ms); });
}

void ServiceTimer::Apply(std::function<void(QTimer&)> change) {
  if (thread_.IsCurrent()) {
    change(*timer_);
    return;
  }
  QTimer* timer = timer_;
  thread_.Post([timer, change = std::move(change)] { change(*timer); });
}

}  // namespace korvane
