#pragma once
// TInterfaceLock: one named exclusive lock. All traffic on one COM port
// ("VEK <port>") or to one SNMP host ("SNMP <host>") runs under the lock of
// that key, whichever interface object makes the call. The holder may
// acquire it again and must then release it as often.
//
// The locks live in the global list InterfaceLocks, one per key ever used,
// created on first use and never removed while the list exists.
#include <memory>
#include <string>
#include <string_view>

#include "model/thread_save.h"

namespace korvane {

class TInterfaceLock : public TThreadSave {
 public:
  explicit TInterfaceLock(std::string key) : key_(std::move(key)) {}

  const std::string& Key() const { return key_; }  // fixed at construction
  void Acquire();
  void Release();

 private:
  const std::string key_;
};

// The lock whose key equals `key` byte for byte (case-sensitive). When there
// is none: with `create` a new one is appended and returned, else nullptr.
// Search and insertion run under the list's lock, so two threads asking for
// one key get the same lock.
std::shared_ptr<TInterfaceLock> FindInterfaceLock(std::string_view key, bool create);

// Holds an acquired key lock for a scope.
class KeyLockGuard {
 public:
  explicit KeyLockGuard(std::shared_ptr<TInterfaceLock> lock) : lock_(std::move(lock)) {
    lock_->Acquire();
  }
  ~KeyLockGuard() { lock_->Release(); }
  KeyLockGuard(const KeyLockGuard&) = delete;
  KeyLockGuard& operator=(const KeyLockGuard&) = delete;

 private:
  std::shared_ptr<TInterfaceLock> lock_;
};

}  // namespace korvane
