#pragma once
// TVEKInterface: a tuner on the RS485 bus, device `Address` on the bus behind
// COM port `ComPort`. This is the address part; the server's access library
// derives the class that talks to the bus control.
//
// Keys: ComType "vek", ComPort, Address. Ini defaults 1 and -1; property
// list defaults from a bus interface given as defaults, else 0 and 0.
// Address id "vek_<port>_<address>", lock key "VEK <port>" (the same key
// names the bus control of the port).
#include <cstdint>
#include <memory>
#include <string>

#include "model/com_interface.h"
#include "protocol/vocabulary.h"

namespace korvane {

class TVEKInterface : public TComInterface {
 public:
  // Indexes of GetInteger / SetInteger.
  enum IntegerIndex { kAddress = 0, kComPort = 1 };

  static constexpr int32_t kTunerFamilyAddress = 28;  // bus family address of every tuner
  static constexpr int32_t kBookingPreset = 64;       // the tuner preset bookings stage into
  // Addresses that can reach a device: the bus carries 7-bit device
  // addresses; COM ports are the ones the operator client offers.
  static constexpr int32_t kMinAddress = 0, kMaxAddress = 127;
  static constexpr int32_t kMinComPort = 1, kMaxComPort = 255;

  TVEKInterface();                                // address defaults: port 0, address 0
  TVEKInterface(int32_t com_port, int32_t address);

  std::string ComType() const override { return std::string(vocab::kComTypeVek); }

  // 0 address, 1 COM port; any other index reads 0 and writes nothing.
  // Every SetInteger, whatever the index, tells the access side that the
  // address may have changed (AddressChanged).
  int32_t GetInteger(int index) const;
  void SetInteger(int index, int32_t value);

  int32_t Address() const { return GetInteger(kAddress); }
  int32_t ComPort() const { return GetInteger(kComPort); }
  void SetAddress(int32_t value) { SetInteger(kAddress, value); }
  void SetComPort(int32_t value) { SetInteger(kComPort, value); }
  int32_t FamilyAddress() const { return kTunerFamilyAddress; }

  std::unique_ptr<TComInterface> Clone() const override;
  std::string GetLockKey() const override;
  void AddPropertyList(ItemList& list, std::string_view prefix) const override;
  void ReadPropertyList(const ItemList& list, const TComInterface* defaults,
                        std::string_view prefix) override;
  void SaveToIni(IniFile& ini, std::string_view section) const override;
  void LoadFromIni(const IniFile& ini, std::string_view section) override;
  int BookingPresetNr() const override { return kBookingPreset; }
  void InitDefaults() override;
  std::string GetAddressId() const override;
  bool AddressValid() const override;

  static bool AddressInRange(int32_t address) { return address >= kMinAddress && address <= kMaxAddress; }
  static bool ComPortInRange(int32_t port) { return port >= kMinComPort && port <= kMaxComPort; }

 protected:
  // Called under the write side of the own lock whenever an address field is
  // set; the access side forgets its looked-up bus control here.
  virtual void AddressChanged() {}

 private:
  void SetBoth(int32_t com_port, int32_t address);

  int32_t address_ = 0;
  int32_t com_port_ = 0;
};

}  // namespace korvane
