#pragma once
// A list with its own (recursive) lock: the global element lists and the
// server's queues. Lock() hands out the list for a whole traversal; the
// short operations lock for themselves.
#include <algorithm>
#include <mutex>
#include <vector>

namespace korvane {

template <typename T>
class ThreadList {
 public:
  // Access to the vector while the guard lives.
  class Locked {
   public:
    explicit Locked(ThreadList& list) : lock_(list.mutex_), items_(list.items_) {}
    std::vector<T>& operator*() { return items_; }
    std::vector<T>* operator->() { return &items_; }

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    std::vector<T>& items_;
  };

  Locked Lock() { return Locked(*this); }

  void Add(T item) {
    std::lock_guard guard(mutex_);
    items_.push_back(std::move(item));
  }
  // Removes the first entry equal to item; false when there is none.
  bool Remove(const T& item) {
    std::lock_guard guard(mutex_);
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  bool Contains(const T& item) {
    std::lock_guard guard(mutex_);
    return std::find(items_.begin(), items_.end(), item) != items_.end();
  }
  size_t Count() {
    std::lock_guard guard(mutex_);
    return items_.size();
  }
  // A copy of the entries, for work that must not hold the lock.
  std::vector<T> Snapshot() {
    std::lock_guard guard(mutex_);
    return items_;
  }
  // Takes every entry out at once (queues).
  std::vector<T> TakeAll() {
    std::lock_guard guard(mutex_);
    std::vector<T> taken;
    taken.swap(items_);
    return taken;
  }
  void Clear() {
    std::vector<T> dropped = TakeAll();  // entries die outside the lock
  }

 private:
  std::recursive_mutex mutex_;
  std::vector<T> items_;
};

}  // namespace korvane
