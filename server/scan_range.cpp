/*
 * Checks a scan range and steps its cursor by testing each TComInterface's dynamic type. Bus ends
 * are compared by COM port and address. Network ends have their hosts parsed as IPv4 and compared
 * as host-order numbers. Stepping adds one to the bus address or to the IPv4 number.
 */
#include "server/scan_range.h"

#include <cstdint>

#include "model/snmp_interface.h"
#include "model/vek_interface.h"
#include "platform/ipv4_address.h"

namespace korvane {
namespace {

bool BusRangeValid(const TVEKInterface& first, const TVEKInterface& last) {
  // The ports must match because stepping keeps the COM port, so a cursor could never reach an end
  // on another port.
  return first.AddressValid() && last.AddressValid() && first.ComPort() == last.ComPort() &&
         first.Address() <= last.Address();
}

bool NetworkRangeValid(const TSNMPInterface& first, const TSNMPInterface& last) {
  if (!first.AddressValid() || !last.AddressValid()) return false;
  const auto from = ParseIPv4(first.Host());
  const auto to = ParseIPv4(last.Host());
  return from && to && IPv4ToHostOrder(*from) <= IPv4ToHostOrder(*to);
}

// Highest byte first: 0x0A000001 gives 10, 0, 0, 1.
IPv4Octets OctetsOf(uint32_t address) {
  return {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
          static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}

}  // namespace

bool ScanRangeValid(const TComInterface& first, const TComInterface& last) {
  const auto* bus_first = dynamic_cast<const TVEKInterface*>(&first);
  const auto* bus_last = dynamic_cast<const TVEKInterface*>(&last);
  if (bus_first && bus_last) return BusRangeValid(*bus_first, *bus_last);
  const auto* net_first = dynamic_cast<const TSNMPInterface*>(&first);
  const auto* net_last = dynamic_cast<const TSNMPInterface*>(&last);
  if (net_first && net_last) return NetworkRangeValid(*net_first, *net_last);
  // Ends of mixed kinds never form a valid range.
  return false;
}

void NormalizeScanAddress(TComInterface& address) {
  auto* network = dynamic_cast<TSNMPInterface*>(&address);
  if (network == nullptr) return;
  // A host that CanonicalIPv4 does not accept stays as written.
  if (auto plain = CanonicalIPv4(network->Host())) network->SetHost(*plain);
}

std::optional<std::string> NextScanHost(std::string_view host) {
  const auto octets = ParseIPv4(host);
  if (!octets) return std::nullopt;
  const uint32_t next = IPv4ToHostOrder(*octets) + 1u;  // unsigned: wraps to 0.0.0.0
  return FormatIPv4(OctetsOf(next));
}

void StepScanCursor(TComInterface& cursor) {
  if (auto* bus = dynamic_cast<TVEKInterface*>(&cursor)) {
    const int32_t address = bus->Address();
    // At or above kMaxAddress the address stays, so the cursor never passes the top.
    if (address < TVEKInterface::kMaxAddress) bus->SetAddress(address + 1);
    return;
  }
  if (auto* network = dynamic_cast<TSNMPInterface*>(&cursor)) {
    if (auto next = NextScanHost(network->Host())) network->SetHost(*next);
  }
}

}  // namespace korvane
