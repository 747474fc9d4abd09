#pragma once
// How a component starts its threads. The default is a SizedThread with the
// stack the component asks for; a test passes one that fails as the system
// does when it is out of threads or memory (std::system_error, "Resource
// temporarily unavailable"), or one that holds the starting thread back.
#include <cstddef>
#include <functional>

#include "platform/sized_thread.h"

namespace korvane {

using ThreadStarter = std::function<SizedThread(size_t stack_size, std::function<void()> body)>;

// Starts `body` on a stack of `stack_size` bytes with `starter`, or as a
// plain SizedThread without one. Throws what starting the thread throws.
inline SizedThread StartThread(const ThreadStarter& starter, size_t stack_size, std::function<void()> body) {
  if (starter) return starter(stack_size, std::move(body));
  return SizedThread(stack_size, std::move(body));
}

}  // namespace korvane
