#pragma once
// SizedThread: a thread with a stack of the size its work needs. std::thread
// always takes the system's default (8 MiB of address space on Linux),
// which for a server with a thread per client puts a low ceiling on the
// number of clients under an address-space limit.
//
// Otherwise it behaves as std::thread: the body starts at once, a body that
// throws ends the program, and the thread must be joined or detached before
// the object goes. Starting throws std::system_error when the system has no
// thread or memory for it.
//
// Unoptimised code needs more stack: such a build gives twice the size
// asked for. In a sanitizer build the size is not used: instrumented code
// needs several times the stack, so the threads keep the default.
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace korvane {

class SizedThread {
 public:
  SizedThread() = default;
  // `stack_size` in bytes; raised to the system's minimum.
  SizedThread(size_t stack_size, std::function<void()> body);
  ~SizedThread();  // ends the program when still joinable
  SizedThread(SizedThread&& other) noexcept;
  SizedThread& operator=(SizedThread&& other) noexcept;
  SizedThread(const SizedThread&) = delete;
  SizedThread& operator=(const SizedThread&) = delete;

  bool Joinable() const { return joinable_; }
  void Join();
  void Detach();

  // The stack a thread of `wanted` bytes gets (twice that unoptimised),
  // raised to the system's minimum; 0 (the system's default) in a sanitizer
  // build.
  static size_t StackSizeFor(size_t wanted);

 private:
  pthread_t thread_{};
  bool joinable_ = false;
};

}  // namespace korvane
