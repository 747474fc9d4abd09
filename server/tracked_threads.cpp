#include "server/tracked_threads.h"

#include <vector>

namespace korvane {

TrackedThreads::~TrackedThreads() {
  Refuse();
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return running_ == 0; });
  ReapLocked(lock);
}

bool TrackedThreads::Run(std::function<void()> task, std::string* failure) {
  std::unique_lock lock(mutex_);
  if (!accepting_) return false;
  ReapLocked(lock);
  threads_.emplace_back();
  Entry* entry = &threads_.back();
  ++running_;
  auto thread_body = [this, entry, task = std::move(task)]() mutable {
    {
      // The task and what it holds are gone before the thread counts as ended.
      std::function<void()> body = std::move(task);
      try {
        body();
      } catch (...) {
        // A failing task ends its own thread only.
      }
    }
    std::lock_guard guard(mutex_);
    entry->done = true;
    --running_;
    ended_.notify_all();
  };
  try {
    entry->thread = StartThread(starter_, kStackSize, std::move(thread_body));
  } catch (const std::exception& error) {
    if (failure) *failure = error.what();
    // Nothing runs that would end the entry: it goes at once.
    threads_.pop_back();
    --running_;
    return false;
  }
  return true;
}

void TrackedThreads::SetThreadStarter(ThreadStarter starter) {
  std::lock_guard guard(mutex_);
  starter_ = std::move(starter);
}

void TrackedThreads::Refuse() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard guard(mutex_);
    accepting_ = false;
    hooks = refuse_hooks_;
  }
  for (const auto& hook : hooks) hook();
}

void TrackedThreads::OnRefuse(std::function<void()> hook) {
  std::lock_guard guard(mutex_);
  refuse_hooks_.push_back(std::move(hook));
}

void TrackedThreads::Accept() {
  std::lock_guard guard(mutex_);
  accepting_ = true;
}

bool TrackedThreads::Accepting() const {
  std::lock_guard guard(mutex_);
  return accepting_;
}

size_t TrackedThreads::RunningCount() const {
  std::lock_guard guard(mutex_);
  return running_;
}

size_t TrackedThreads::WaitAll(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ended_.wait_for(lock, timeout, [this] { return running_ == 0; });
  ReapLocked(lock);
  size_t left = running_;
  if (left > 0) {
    // Stragglers finish on their own; their entries must outlive them, so
    // they stay in the list (marked done by the thread itself) and only
    // the thread objects are let go.
    for (Entry& entry : threads_) {
      if (!entry.done && entry.thread.Joinable()) entry.thread.Detach();
    }
  }
  return left;
}

// Joins the threads that have ended. The lock is released around the joins;
// an ended thread only has to leave its lambda, it takes no lock any more.
void TrackedThreads::ReapLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<SizedThread> finished;
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done) {
      if (it->thread.Joinable()) finished.push_back(std::move(it->thread));
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  lock.unlock();
  for (SizedThread& thread : finished) thread.Join();
  lock.lock();
}

}  // namespace korvane
