/*
 * Implements the key lock on TThreadSave's write lock, and the find-or-create look-up in
 * InterfaceLocks.
 */
#include "model/interface_lock.h"

#include "model/global_lists.h"

namespace korvane {

void TInterfaceLock::Acquire() { Sync().BeginWrite(); }

void TInterfaceLock::Release() { Sync().EndWrite(); }

std::shared_ptr<TInterfaceLock> FindInterfaceLock(std::string_view key, bool create) {
  // The list's lock is held through the linear search and the push_back, so a second lock with the
  // same key cannot be appended in between.
  auto locks = InterfaceLocks.Lock();
  for (const auto& lock : *locks) {
    if (lock->Key() == key) return lock;
  }
  if (!create) return nullptr;
  auto lock = std::make_shared<TInterfaceLock>(std::string(key));
  locks->push_back(lock);
  return lock;
}

}  // namespace korvane
