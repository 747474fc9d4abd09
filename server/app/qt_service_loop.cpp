#include "server/app/qt_service_loop.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace korvane {
namespace {

std::mutex& HandoffMutex() {
  static std::mutex mutex;
  return mutex;
}

class QtServiceTimer : public ServiceTimer {
 public:
  QtServiceTimer(ServiceLoop& loop, std::function<void()> tick) : loop_(loop) {
    loop_.Invoke([this, &tick] {
      timer_ = new QTimer;
      QObject::connect(timer_, &QTimer::timeout, timer_, std::move(tick));
    });
  }
  ~QtServiceTimer() override {
    loop_.Invoke([this] { delete timer_; });
  }
  QtServiceTimer(const QtServiceTimer&) = delete;
  QtServiceTimer& operator=(const QtServiceTimer&) = delete;

  void Start(int interval_ms) override {
    active_ = true;
    Apply([interval_ms](QTimer& timer) { timer.start(interval_ms); });
  }
  void SwitchOn(int interval_ms) override {
    if (active_.exchange(true)) return;
    Apply([interval_ms](QTimer& timer) {
      if (!timer.isActive()) timer.start(interval_ms);
    });
  }
  void Stop() override {
    active_ = false;
    Apply([](QTimer& timer) { timer.stop(); });
  }
  void SetInterval(int interval_ms) override {
    Apply([interval_ms](QTimer& timer) { timer.setInterval(interval_ms); });
  }
  bool Active() const override { return active_.load(); }

 private:
  void Apply(std::function<void(QTimer&)> change) {
    if (loop_.IsCurrent()) {
      change(*timer_);
      return;
    }
    QTimer* timer = timer_;
    loop_.Post([timer, change = std::move(change)] { change(*timer); });
  }

  ServiceLoop& loop_;
  QTimer* timer_ = nullptr;  // lives on the service thread
  std::atomic<bool> active_{false};
};

}  // namespace

QtServiceLoop::QtServiceLoop() {
  thread_.setObjectName("ServiceThread");
  context_ = new QObject;
  context_->moveToThread(&thread_);
  thread_.start();
}

QtServiceLoop::~QtServiceLoop() {
  thread_.quit();
  thread_.wait();
  delete context_;  // its thread has ended, so no event can reach it any more
}

// Qt's event queue orders a posted task after the code that posted it; the
// hand-off mutex, held while the task is queued and taken first when it
// runs, makes that order visible to race detectors, which do not see into
// the Qt library. The task reads nothing of its own before it has the mutex.
void QtServiceLoop::Post(std::function<void()> task) {
  std::lock_guard guard(HandoffMutex());
  QMetaObject::invokeMethod(
      context_,
      [task = std::move(task)] {
        { std::lock_guard handed_over(HandoffMutex()); }
        task();
      },
      Qt::QueuedConnection);
}

bool QtServiceLoop::IsCurrent() const { return QThread::currentThread() == &thread_; }

std::unique_ptr<ServiceTimer> QtServiceLoop::CreateTimer(std::function<void()> tick) {
  return std::make_unique<QtServiceTimer>(*this, std::move(tick));
}

}  // namespace korvane
