#pragma once
// Waits for a condition that another thread or process brings about: true
// as soon as it holds, false when it still does not after the bound. It
// looks every millisecond; a test never waits a fixed time.
#include <chrono>
#include <functional>
#include <thread>

namespace korvane::test {

inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace korvane::test
