#pragma once
// The address range of a tuner scan: the check made before a scan starts and
// the stepping of the scan cursor from one address to the next.
//
// A range is accepted only when stepping from its first address reaches its
// last one: both ends of one kind, and
//  - bus: the same COM port (1..255) and 0 <= first address <= last address
//    <= 127;
//  - network: dotted-decimal IPv4 hosts with first <= last as numbers, and a
//    UDP port 1..65535.
// So every scan ends after at most as many steps as the range has addresses.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class TComInterface;

bool ScanRangeValid(const TComInterface& first, const TComInterface& last);

// Writes a network address in its plain form ("010.0.0.1" -> "10.0.0.1"), so
// that the address ids of the cursor and of the range's end compare equal
// when they name the same address. A bus address is left as it is.
void NormalizeScanAddress(TComInterface& address);

// The IPv4 address after `host`; 255.255.255.255 is followed by 0.0.0.0.
// nullopt when `host` is no dotted-decimal IPv4 address.
std::optional<std::string> NextScanHost(std::string_view host);

// Moves the cursor to the next address: a bus address counts up by one (the
// COM port stays), a network address moves to the next IPv4 host. An address
// at the top of its space (bus address 127 or above, a host that is no IPv4
// address) is left as it is; a checked range never steps past its end.
void StepScanCursor(TComInterface& cursor);

}  // namespace korvane
