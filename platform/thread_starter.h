#pragma once
// How a component starts its threads. The default is std::thread; a test
// passes one that fails as the system does when it is out of threads or
// memory (std::system_error, "Resource temporarily unavailable"), or one
// that holds the starting thread back.
#include <functional>
#include <thread>

namespace korvane {

using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// Starts `body` with `starter`, or as a plain std::thread without one.
// Throws what starting the thread throws.
inline std::thread StartThread(const ThreadStarter& starter, std::function<void()> body) {
  if (starter) return starter(std::move(body));
  return std::thread(std::move(body));
}

}  // namespace korvane
