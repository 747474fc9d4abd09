/*
 * Keeps a tuner's COM port and bus address and moves them between its own fields, property lists
 * and ini sections. Every setter takes the write side of the Sync() lock and ends in
 * AddressChanged, so a derived access class hears of each change; readers take the read side.
 * Clone and SaveToIni copy both fields under the read lock and let it go before they call out.
 */
#include "model/vek_interface.h"

#include "model/interface_factory.h"
#include "model/text_helpers.h"

namespace korvane {

namespace {
constexpr std::string_view kKeyComType = vocab::kKeyComType;
constexpr const char* kKeyComPort = "ComPort";
constexpr const char* kKeyAddress = "Address";

std::string Key(std::string_view prefix, std::string_view key) { return std::string(prefix) + std::string(key); }

// A missing key gives default_value; a present key goes to TextToInt with 0 as its second
// argument, so default_value applies only when the key is absent.
int32_t ListInteger(const ItemList& list, const std::string& key, int32_t default_value) {
  if (!list.HasKey(key)) return default_value;
  return TextToInt(list.Value(key), 0);
}
}  // namespace

// Inside the constructor, the AddressChanged reached from InitDefaults is the empty one of this
// class; a derived override is not called yet.
TVEKInterface::TVEKInterface() { TVEKInterface::InitDefaults(); }

// Defaults run first, then SetBoth, so AddressChanged fires twice during this construction.
TVEKInterface::TVEKInterface(int32_t com_port, int32_t address) : TVEKInterface() {
  SetBoth(com_port, address);
}

void TVEKInterface::InitDefaults() {
  WriteGuard guard(Sync());
  address_ = 0;
  com_port_ = 0;
  AddressChanged();
}

int32_t TVEKInterface::GetInteger(int index) const {
  ReadGuard guard(Sync());
  switch (index) {
    case kAddress:
      return address_;
    case kComPort:
      return com_port_;
    default:
      return 0;
  }
}

void TVEKInterface::SetInteger(int index, int32_t value) {
  WriteGuard guard(Sync());
  if (index == kAddress) address_ = value;
  if (index == kComPort) com_port_ = value;
  AddressChanged();
}

void TVEKInterface::SetBoth(int32_t com_port, int32_t address) {
  WriteGuard guard(Sync());
  com_port_ = com_port;
  address_ = address;
  AddressChanged();
}

std::unique_ptr<TComInterface> TVEKInterface::Clone() const {
  int32_t com_port, address;
  {
    ReadGuard guard(Sync());
    com_port = com_port_;
    address = address_;
  }
  // Created outside the own lock: registering takes the Interfaces lock.
  return NewVEKInterface(com_port, address);
}

// ComPort() takes the read lock itself, so no guard is held here. Because only the port enters the
// key, every tuner behind one port shares it.
std::string TVEKInterface::GetLockKey() const { return "VEK " + std::to_string(ComPort()); }

std::string TVEKInterface::GetAddressId() const {
  ReadGuard guard(Sync());
  return "vek_" + std::to_string(com_port_) + "_" + std::to_string(address_);
}

// Both ranges must hold. The constructor defaults (port 0, address 0) fail on the port, and the
// ini defaults (port 1, address -1) fail on the address.
bool TVEKInterface::AddressValid() const {
  ReadGuard guard(Sync());
  return ComPortInRange(com_port_) && AddressInRange(address_);
}

void TVEKInterface::AddPropertyList(ItemList& list, std::string_view prefix) const {
  ReadGuard guard(Sync());
  list.SetValue(Key(prefix, kKeyComType), ComType());
  list.SetValue(Key(prefix, kKeyComPort), std::to_string(com_port_));
  list.SetValue(Key(prefix, kKeyAddress), std::to_string(address_));
}

// The defaults count only when `defaults` is a TVEKInterface. A null pointer or another type gives
// 0 and 0. Both fields are set in one SetBoth, so AddressChanged fires once.
void TVEKInterface::ReadPropertyList(const ItemList& list, const TComInterface* defaults,
                                     std::string_view prefix) {
  int32_t default_port = 0, default_address = 0;
  if (auto* other = dynamic_cast<const TVEKInterface*>(defaults)) {
    default_port = other->ComPort();
    default_address = other->Address();
  }
  SetBoth(ListInteger(list, Key(prefix, kKeyComPort), default_port),
          ListInteger(list, Key(prefix, kKeyAddress), default_address));
}

void TVEKInterface::SaveToIni(IniFile& ini, std::string_view section) const {
  int32_t com_port, address;
  {
    ReadGuard guard(Sync());
    com_port = com_port_;
    address = address_;
  }
  // The three writes are made with the own lock already released and are grouped in one batch that
  // is committed at the end.
  IniBatch batch(ini);
  ini.WriteString(section, kKeyComType, ComType());
  ini.WriteInteger(section, kKeyComPort, com_port);
  ini.WriteInteger(section, kKeyAddress, address);
  batch.Commit();
}

void TVEKInterface::LoadFromIni(const IniFile& ini, std::string_view section) {
  // A section without keys loads port 1 and address -1, which AddressValid rejects.
  SetBoth(ini.ReadInteger(section, kKeyComPort, 1), ini.ReadInteger(section, kKeyAddress, -1));
}

}  // namespace korvane
