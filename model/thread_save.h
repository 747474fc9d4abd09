#pragma once
// Base of every model object: one multi-reader/single-writer lock that guards
// all of the object's fields. Getters take the read side, setters the write
// side; the lock re-enters for the thread that holds it.
#include "platform/rw_lock.h"

namespace korvane {

class TThreadSave {
 public:
  TThreadSave() = default;
  virtual ~TThreadSave() = default;
  TThreadSave(const TThreadSave&) = delete;
  TThreadSave& operator=(const TThreadSave&) = delete;

 protected:
  RwLock& Sync() const { return sync_; }

 private:
  mutable RwLock sync_;
};

}  // namespace korvane
