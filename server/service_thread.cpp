#include "server/service_thread.h"

#include <QMetaObject>
#include <QTimer>

namespace korvane {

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

void ServiceThread::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void ServiceThread::Invoke(const std::function<void()>& task) {
  if (IsCurrent()) {
    task();
    return;
  }
  QMetaObject::invokeMethod(context_, [&task] { task(); }, Qt::BlockingQueuedConnection);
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
