#pragma once
// QtServiceLoop: tunerhub's service thread, a QThread with its own Qt event
// loop; its timers are QTimers living on that thread (service_loop.h says
// what the service expects of them).
#include <QThread>

#include <functional>
#include <memory>

#include "server/service_loop.h"

class QObject;

namespace korvane {

class QtServiceLoop : public ServiceLoop {
 public:
  QtServiceLoop();            // starts the thread and its event loop
  ~QtServiceLoop() override;  // ends the event loop and joins the thread
  QtServiceLoop(const QtServiceLoop&) = delete;
  QtServiceLoop& operator=(const QtServiceLoop&) = delete;

  void Post(std::function<void()> task) override;
  bool IsCurrent() const override;
  std::unique_ptr<ServiceTimer> CreateTimer(std::function<void()> tick) override;

 private:
  QThread thread_;
  QObject* context_ = nullptr;  // lives on the thread; freed after it ended
};

}  // namespace korvane
