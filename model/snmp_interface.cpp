/*
 * Holds a tuner's SNMP address (host, port, read and write community) as one Address value behind
 * the object's reader/writer lock. It moves that value to and from index-based accessors, property
 * lists and INI sections. Every write goes through Assign or a setter under the write lock and
 * then calls AddressChanged, so a derived class sees each change while that lock is still held.
 * Readers that need several fields work on one Snapshot, so host, port and communities come from
 * the same assignment.
 */
#include "model/snmp_interface.h"

#include "model/interface_factory.h"
#include "model/ipv4_host.h"
#include "model/text_helpers.h"
#include "platform/text_util.h"

namespace korvane {

namespace {
constexpr std::string_view kKeyComType = vocab::kKeyComType;
constexpr const char* kKeyHost = "Host";
constexpr const char* kKeyPort = "Port";
constexpr const char* kKeyReadCommunity = "readCommunity";
constexpr const char* kKeyWriteCommunity = "writeCommunity";

// Joins prefix and key with no separator: prefix "Tuner1." and "Host" give "Tuner1.Host", and an
// empty prefix gives the bare key.
std::string Key(std::string_view prefix, std::string_view key) { return std::string(prefix) + std::string(key); }
}  // namespace

// During construction the virtual AddressChanged reached through Assign resolves to this class's
// empty version, so no derived override sees this first fill.
TSNMPInterface::TSNMPInterface() { TSNMPInterface::InitDefaults(); }

TSNMPInterface::TSNMPInterface(std::string host, int32_t port, std::string read_community,
                               std::string write_community)
    : TSNMPInterface() {
  // The default constructor runs first, then the four given values replace the whole address in
  // one Assign.
  Assign({std::move(host), port, std::move(read_community), std::move(write_community)});
}

// Address{} carries the struct's defaults: empty host, port kDefaultPort and the two default
// communities.
void TSNMPInterface::InitDefaults() { Assign(Address{}); }

TSNMPInterface::Address TSNMPInterface::Snapshot() const {
  // All four fields are copied under one read lock, so a caller never mixes a host from one
  // assignment with a port from another.
  ReadGuard guard(Sync());
  return address_;
}

void TSNMPInterface::Assign(Address address) {
  WriteGuard guard(Sync());
  address_ = std::move(address);
  // Runs while the write lock is still held; an override that takes other locks nests them inside
  // this one.
  AddressChanged();
}

std::string TSNMPInterface::GetText(int index) const {
  ReadGuard guard(Sync());
  switch (index) {
    case kHost:
      return address_.host;
    case kReadCommunity:
      return address_.read_community;
    case kWriteCommunity:
      return address_.write_community;
    default:
      return "";
  }
}

void TSNMPInterface::SetText(int index, std::string_view text) {
  WriteGuard guard(Sync());
  switch (index) {
    case kHost:
      address_.host = text;
      break;
    case kReadCommunity:
      address_.read_community = text;
      break;
    case kWriteCommunity:
      address_.write_community = text;
      break;
    default:
      // An unknown index returns before AddressChanged, so no change notice fires when nothing was
      // written.
      return;
  }
  AddressChanged();
}

int32_t TSNMPInterface::GetInteger(int index) const {
  ReadGuard guard(Sync());
  return index == kPort ? address_.port : 0;
}

void TSNMPInterface::SetInteger(int index, int32_t value) {
  // Checked before the lock is taken, so an unknown index neither locks nor notifies.
  if (index != kPort) return;
  WriteGuard guard(Sync());
  address_.port = value;
  AddressChanged();
}

std::optional<std::string> TSNMPInterface::NormalizedHost() const {
  // Host() takes and releases its own read lock; the normalizing works on the returned copy.
  return NormalizeIPv4Host(Host());
}

std::unique_ptr<TComInterface> TSNMPInterface::Clone() const {
  Address a = Snapshot();  // created outside the own lock: registering takes the Interfaces lock
  return NewSNMPInterface(a.host, a.port, a.read_community, a.write_community);
}

// Uses the host as stored, while GetAddressId lowers it: host "Tuner.LAN" gives lock key "SNMP
// Tuner.LAN" but address id "snmp_tuner.lan".
std::string TSNMPInterface::GetLockKey() const { return "SNMP " + Host(); }

std::string TSNMPInterface::GetAddressId() const { return "snmp_" + AsciiLower(Host()); }

bool TSNMPInterface::AddressValid() const {
  Address a = Snapshot();
  return IsValidIPv4Host(a.host) && a.port >= 1 && a.port <= 65535;
}

void TSNMPInterface::AddPropertyList(ItemList& list, std::string_view prefix) const {
  Address a = Snapshot();
  list.SetValue(Key(prefix, kKeyComType), ComType());
  list.SetValue(Key(prefix, kKeyHost), a.host);
  // The port goes out as decimal text; ReadPropertyList reads it back with TextToInt.
  list.SetValue(Key(prefix, kKeyPort), std::to_string(a.port));
  list.SetValue(Key(prefix, kKeyReadCommunity), a.read_community);
  list.SetValue(Key(prefix, kKeyWriteCommunity), a.write_community);
}

void TSNMPInterface::ReadPropertyList(const ItemList& list, const TComInterface* defaults,
                                      std::string_view prefix) {
  Address read;  // built-in defaults
  // Only another SNMP interface replaces the built-in defaults; null or another interface class
  // leaves them, and a key missing from the list keeps whichever default applies.
  if (auto* other = dynamic_cast<const TSNMPInterface*>(defaults)) read = other->Snapshot();
  auto text = [&](const char* key, std::string& field) {
    std::string full = Key(prefix, key);
    // A present key with an empty value still overwrites the field with empty text.
    if (list.HasKey(full)) field = list.Value(full);
  };
  text(kKeyHost, read.host);
  // "161x" gives 161; a text without leading digits gives 0 rather than the default, which
  // AddressValid then rejects.
  if (std::string full = Key(prefix, kKeyPort); list.HasKey(full)) read.port = TextToInt(list.Value(full), 0);
  text(kKeyReadCommunity, read.read_community);
  text(kKeyWriteCommunity, read.write_community);
  // All fields land in one Assign, so AddressChanged fires once for the whole list.
  Assign(std::move(read));
}

void TSNMPInterface::SaveToIni(IniFile& ini, std::string_view section) const {
  Address a = Snapshot();
  // The five writes go between the IniBatch and its Commit, all from the one snapshot taken above.
  IniBatch batch(ini);
  ini.WriteString(section, kKeyComType, ComType());
  ini.WriteString(section, kKeyHost, a.host);
  ini.WriteInteger(section, kKeyPort, a.port);
  ini.WriteString(section, kKeyReadCommunity, a.read_community);
  ini.WriteString(section, kKeyWriteCommunity, a.write_community);
  batch.Commit();
}

void TSNMPInterface::LoadFromIni(const IniFile& ini, std::string_view section) {
  // Missing keys take the header's defaults, except the host, which becomes empty text that
  // AddressValid rejects. The ComType key is not read here; the tuner reads it to choose the
  // interface class before calling this.
  Assign({ini.ReadString(section, kKeyHost, ""),
          ini.ReadInteger(section, kKeyPort, kDefaultPort),
          ini.ReadString(section, kKeyReadCommunity, kDefaultReadCommunity),
          ini.ReadString(section, kKeyWriteCommunity, kDefaultWriteCommunity)});
}

}  // namespace korvane
