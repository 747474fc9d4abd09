/*
 * Gives every service loop a blocking Invoke built on Post.
 */
#include "server/service_loop.h"

#include <exception>
#include <future>

namespace korvane {

void ServiceLoop::Invoke(const std::function<void()>& task) {
  // On the service thread, waiting on its own post would never return.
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

}  // namespace korvane
