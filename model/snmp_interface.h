#pragma once
// TSNMPInterface: a networked tuner whose SNMP agent listens at `Host`
// (dotted-decimal IPv4) and UDP `Port`. This is the address part; the
// server's access library derives the class that sends the requests.
//
// Keys: ComType "snmp", Host, Port, readCommunity, writeCommunity with the
// defaults empty, 161, "tarvil", "gosmerk" (property lists take them from an
// SNMP interface given as defaults). Address id "snmp_<host in lower case>",
// lock key "SNMP <host as stored>".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/com_interface.h"
#include "protocol/vocabulary.h"

namespace korvane {

class TSNMPInterface : public TComInterface {
 public:
  // Indexes of GetText / SetText and GetInteger / SetInteger.
  enum TextIndex { kHost = 0, kReadCommunity = 1, kWriteCommunity = 2 };
  enum IntegerIndex { kPort = 0 };

  static constexpr int32_t kDefaultPort = 161;
  static constexpr const char* kDefaultReadCommunity = "tarvil";
  static constexpr const char* kDefaultWriteCommunity = "gosmerk";

  TSNMPInterface();  // address defaults
  TSNMPInterface(std::string host, int32_t port, std::string read_community,
                 std::string write_community);

  std::string ComType() const override { return std::string(vocab::kComTypeSnmp); }

  // Other indexes read "" / 0 and write nothing.
  std::string GetText(int index) const;
  void SetText(int index, std::string_view text);
  int32_t GetInteger(int index) const;
  void SetInteger(int index, int32_t value);

  std::string Host() const { return GetText(kHost); }
  std::string ReadCommunity() const { return GetText(kReadCommunity); }
  std::string WriteCommunity() const { return GetText(kWriteCommunity); }
  int32_t Port() const { return GetInteger(kPort); }
  void SetHost(std::string_view host) { SetText(kHost, host); }
  void SetPort(int32_t port) { SetInteger(kPort, port); }

  // The host without leading zeros in its parts, nullopt when the host is
  // not a dotted-decimal IPv4 address. The access side sends only here.
  std::optional<std::string> NormalizedHost() const;

  std::unique_ptr<TComInterface> Clone() const override;
  std::string GetLockKey() const override;
  void AddPropertyList(ItemList& list, std::string_view prefix) const override;
  void ReadPropertyList(const ItemList& list, const TComInterface* defaults,
                        std::string_view prefix) override;
  void SaveToIni(IniFile& ini, std::string_view section) const override;
  void LoadFromIni(const IniFile& ini, std::string_view section) override;
  void InitDefaults() override;
  std::string GetAddressId() const override;
  // A dotted-decimal IPv4 host and a UDP port 1..65535.
  bool AddressValid() const override;

 protected:
  // Called under the write side of the own lock whenever an address field is
  // set.
  virtual void AddressChanged() {}

 private:
  struct Address {
    std::string host;
    int32_t port = kDefaultPort;
    std::string read_community = kDefaultReadCommunity;
    std::string write_community = kDefaultWriteCommunity;
  };
  Address Snapshot() const;
  void Assign(Address address);

  Address address_;
};

}  // namespace korvane
