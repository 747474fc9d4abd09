/*
 * Starts a pthread with a chosen stack size and runs a std::function on it, owning the join like
 * std::thread: the body is moved to the heap and handed to RunBody, which deletes it on the new
 * thread. ThreadAttributes frees the attributes even when a throw leaves the constructor;
 * StackSizeFor adjusts the requested size for the build. A joinable object must be joined or
 * detached before it is destroyed or assigned, else the process terminates.
 */
#include "platform/sized_thread.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Sanitizers make stack frames larger, so under them the stack size is left to the default.
#define KORVANE_SANITIZED_STACKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KORVANE_UNDEFINED_SANITIZER)
#define KORVANE_SANITIZED_STACKS 1
#endif

namespace korvane {
namespace {

// The thread's entry: takes over the body, so that it and what it holds are
// destroyed on the thread, as std::thread does.
void* RunBody(void* argument) noexcept {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

// Releases the attributes however the start ends.
class ThreadAttributes {
 public:
  ThreadAttributes() {
    if (const int error = pthread_attr_init(&attributes_); error != 0) {
      throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    }
  }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  void SetStackSize(size_t size) {
    if (const int error = pthread_attr_setstacksize(&attributes_, size); error != 0) {
      throw std::system_error(error, std::generic_category(), "pthread_attr_setstacksize");
    }
  }
  const pthread_attr_t* Get() const { return &attributes_; }

 private:
  pthread_attr_t attributes_;
};

}  // namespace

size_t SizedThread::StackSizeFor(size_t wanted) {
#ifdef KORVANE_SANITIZED_STACKS
  (void)wanted;
  return 0;
#else
#ifndef __OPTIMIZE__
  // Unoptimized builds get twice the stack; with 64 KiB wanted and a 16 KiB minimum, the result is
  // 128 KiB.
  wanted *= 2;
#endif
  const long minimum = ::sysconf(_SC_THREAD_STACK_MIN);
  // A nonpositive sysconf answer falls back to 16384 bytes as the floor.
  return std::max(wanted, minimum > 0 ? static_cast<size_t>(minimum) : size_t{16384});
#endif
}

SizedThread::SizedThread(size_t stack_size, std::function<void()> body) {
  ThreadAttributes attributes;
  if (const size_t size = StackSizeFor(stack_size); size > 0) attributes.SetStackSize(size);
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  if (const int error = pthread_create(&thread_, attributes.Get(), RunBody, owned.get()); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  // Released only after pthread_create succeeded; on failure the unique_ptr still deletes the
  // body.
  owned.release();  // the thread owns it now
  joinable_ = true;
}

SizedThread::~SizedThread() {
  if (joinable_) std::terminate();
}

// The moved-from object is no longer joinable, so its destructor does not terminate.
SizedThread::SizedThread(SizedThread&& other) noexcept
    : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false)) {}

SizedThread& SizedThread::operator=(SizedThread&& other) noexcept {
  if (joinable_) std::terminate();
  thread_ = other.thread_;
  joinable_ = std::exchange(other.joinable_, false);
  return *this;
}

void SizedThread::Join() {
  // Join and Detach throw invalid_argument on an object that is not joinable, as std::thread does.
  if (!joinable_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
  if (const int error = pthread_join(thread_, nullptr); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_join");
  }
  joinable_ = false;
}

void SizedThread::Detach() {
  if (!joinable_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "detach");
  if (const int error = pthread_detach(thread_); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_detach");
  }
  joinable_ = false;
}

}  // namespace korvane
