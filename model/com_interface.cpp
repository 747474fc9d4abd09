/*
 * Gives the root interface its behaviour where no tuner can be reached: each object sits in the
 * global Interfaces registry for its lifetime, the operations answer kErrNoAccess, and the
 * persistence hooks do nothing. FindLock, Lock and Unlock reach the key lock through
 * FindInterfaceLock with the key GetLockKey returns, so objects with the same key share one lock.
 * AccessFrame takes the object's read lock first and the key lock second, and gives them back in
 * reverse order.
 */
#include "model/com_interface.h"

#include "model/interface_errors.h"
#include "model/global_lists.h"
#include "model/model_error.h"

namespace korvane {

TComInterface::TComInterface() { Interfaces.Add(this); }

TComInterface::~TComInterface() { Interfaces.Remove(this); }

// Root behaviour of the operations: an interface that cannot talk to a tuner
// answers kErrNoAccess and leaves every out value untouched.

int TComInterface::Open() { return kErrSuccess; }

// Unlike the other operations this one works without a tuner, since the text comes from the shared
// InterfaceErrorText table.
std::string TComInterface::GetErrorText(int code) { return InterfaceErrorText(code); }

int TComInterface::SetRemoteMode(bool /*remote*/) { return kErrNoAccess; }

// The code goes out only through a given pointer; the returned false is then the failure, not a
// mode.
bool TComInterface::GetRemoteMode(int* error) {
  if (error) *error = kErrNoAccess;
  return false;
}

int TComInterface::StoreSettings() { return kErrNoAccess; }

int TComInterface::ActivatePreset(int32_t /*preset_nr*/) { return kErrNoAccess; }

int TComInterface::ReadSetting(int32_t /*number*/, Variant& /*value*/) { return kErrNoAccess; }

int TComInterface::ReadPresetSetting(int32_t /*number*/, int32_t /*preset_nr*/, Variant& /*value*/) {
  return kErrNoAccess;
}

int TComInterface::WriteSetting(int32_t /*number*/, const Variant& /*value*/, VarType /*var_type*/) {
  return kErrNoAccess;
}

int TComInterface::WritePresetSetting(int32_t /*number*/, int32_t /*preset_nr*/,
                                      const Variant& /*value*/, VarType /*var_type*/) {
  return kErrNoAccess;
}

int TComInterface::ReadMeasurement(int32_t /*number*/, Variant& /*value*/) { return kErrNoAccess; }

int TComInterface::RunCommand(int32_t /*command*/, int32_t /*count*/, const CommandParams& /*params*/) {
  return kErrNoAccess;
}

void TComInterface::AddPropertyList(ItemList& /*list*/, std::string_view /*prefix*/) const {}

void TComInterface::ReadPropertyList(const ItemList& /*list*/, const TComInterface* /*defaults*/,
                                     std::string_view /*prefix*/) {}

void TComInterface::SaveToIni(IniFile& /*ini*/, std::string_view /*section*/) const {}

void TComInterface::LoadFromIni(const IniFile& /*ini*/, std::string_view /*section*/) {}

void TComInterface::CreateControl() {}

int TComInterface::BookingPresetNr() const { return 0; }

std::shared_ptr<TInterfaceLock> TComInterface::FindLock(bool create) const {
  return FindInterfaceLock(GetLockKey(), create);
}

void TComInterface::Lock() const { FindLock(true)->Acquire(); }

// Unlike Lock, which creates a missing key lock, Unlock only looks it up and throws ModelError
// when no lock exists for the key.
void TComInterface::Unlock() const {
  std::string key = GetLockKey();
  auto lock = FindInterfaceLock(key, false);
  if (!lock) throw ModelError("There is no key \"" + key + "\" registred");
  lock->Release();
}

// The read side is taken first so the address, and with it the lock key, cannot change while the
// key lock is looked up and held.
TComInterface::AccessFrame::AccessFrame(const TComInterface& owner) : owner_(owner) {
  owner_.Sync().BeginRead();
  // A constructor that throws runs no destructor, so the read side must be ended here before the
  // exception goes on.
  try {
    key_lock_ = owner_.FindLock(true);
  } catch (...) {
    owner_.Sync().EndRead();
    throw;
  }
  key_lock_->Acquire();
}

// Reverse order of the constructor: key lock first, then the read side.
TComInterface::AccessFrame::~AccessFrame() {
  key_lock_->Release();
  owner_.Sync().EndRead();
}

}  // namespace korvane
