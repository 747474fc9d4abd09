#pragma once
// TComInterface: how a tuner is reached. It holds the tuner's address, names
// the tuner (its address id is the tuner's id), writes the address into ini
// sections and property lists, and offers the operations through which the
// typed device accessors read and write numbered tuner values.
//
// Two builds of the same classes:
//  - korvane_model (both programs) holds the address part. The operations
//    that talk to a tuner answer kErrNoAccess here: the operator client only
//    describes addresses and never opens an interface.
//  - The server's access library derives from TVEKInterface and
//    TSNMPInterface, overrides the access operations and registers an
//    InterfaceFactory at start (interface_factory.h), so every interface the
//    model creates (CreateInterface, Clone) is one that can talk.
//
// Every live object is registered in the global registry `Interfaces` from
// its construction to its destruction; the registry never owns it.
//
// Frame of every operation that talks to a tuner (use AccessFrame): the read
// side of the object's own lock (it keeps the address, and so the lock key,
// fixed, while the address can still be read: the lists, the ini file and
// a scan's address check never wait for an exchange), then the key lock of
// the COM port or host, which makes the calls of one port or host take
// turns; released in reverse order, also on an exception. Lock order:
// device lock, own lock, key lock. State a subclass changes inside the
// frame is guarded by the key lock (one frame of an object at a time) and
// kept out of the address setters' way by the own lock.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/interface_lock.h"
#include "model/thread_save.h"
#include "platform/ini_file.h"
#include "platform/item_list.h"
#include "platform/variant.h"

namespace korvane {

// The eight command parameters P1 .. P8 of RunCommand.
using CommandParams = std::array<int32_t, 8>;

class TComInterface : public TThreadSave {
 public:
  TComInterface();            // registers in Interfaces
  ~TComInterface() override;  // unregisters

  // The word of the ComType key: "vek" or "snmp".
  virtual std::string ComType() const = 0;

  // The operations, in slot order. Codes: 0 success, else a device error
  // code (interface_errors.h). Number is a value number (value_numbers.h);
  // var_type is the tag the value is sent with (VT_UI1, VT_I2, VT_I4,
  // VT_BOOL or VT_BSTR).
  virtual std::unique_ptr<TComInterface> Clone() const = 0;  // same class and address, not opened
  virtual int Open();                                          // root: 0
  virtual std::string GetErrorText(int code);
  virtual int SetRemoteMode(bool remote);
  virtual bool GetRemoteMode(int* error = nullptr);  // *error only when given
  virtual int StoreSettings();
  virtual int ActivatePreset(int32_t preset_nr);
  virtual int ReadSetting(int32_t number, Variant& value);
  virtual int ReadPresetSetting(int32_t number, int32_t preset_nr, Variant& value);
  virtual int WriteSetting(int32_t number, const Variant& value, VarType var_type);
  virtual int WritePresetSetting(int32_t number, int32_t preset_nr, const Variant& value,
                                 VarType var_type);
  virtual int ReadMeasurement(int32_t number, Variant& value);
  virtual int RunCommand(int32_t command, int32_t count, const CommandParams& params);
  virtual std::string GetLockKey() const = 0;
  virtual void AddPropertyList(ItemList& list, std::string_view prefix) const;
  // `defaults` is another interface or nullptr; it gives the defaults only
  // when it is of the reader's class.
  virtual void ReadPropertyList(const ItemList& list, const TComInterface* defaults,
                                std::string_view prefix);
  virtual void SaveToIni(IniFile& ini, std::string_view section) const;
  virtual void LoadFromIni(const IniFile& ini, std::string_view section);
  virtual void CreateControl();
  virtual int BookingPresetNr() const;  // 0: bookings write the live settings
  virtual void InitDefaults() = 0;
  virtual std::string GetAddressId() const = 0;

  // False when the address can never be reached (see kErrInvalidAddress).
  // The command layer refuses such an address with 400; the access layer
  // answers kErrInvalidAddress without sending anything.
  virtual bool AddressValid() const = 0;

  // Key locks of this interface's lock key.
  std::shared_ptr<TInterfaceLock> FindLock(bool create) const;
  void Lock() const;
  void Unlock() const;  // throws ModelError when no lock exists for the key

 protected:
  // The frame of an operation that talks to the tuner (see above).
  class AccessFrame {
   public:
    explicit AccessFrame(const TComInterface& owner);
    ~AccessFrame();
    AccessFrame(const AccessFrame&) = delete;
    AccessFrame& operator=(const AccessFrame&) = delete;

   private:
    const TComInterface& owner_;
    std::shared_ptr<TInterfaceLock> key_lock_;
  };
};

}  // namespace korvane
