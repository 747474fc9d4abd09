#pragma once
// IPv4 addresses in the one form the system accepts from users, files and
// clients: dotted decimal with exactly four parts of one to three digits,
// each 0..255. A leading zero never means octal ("010.0.0.1" is 10.0.0.1),
// and nothing else (host names, transport prefixes, blanks, ports) passes,
// so a host text can only ever name the address it shows.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

using IPv4Octets = std::array<uint8_t, 4>;

std::optional<IPv4Octets> ParseIPv4(std::string_view text);

// "a.b.c.d" without leading zeros.
std::string FormatIPv4(const IPv4Octets& octets);

// The address in its plain form ("010.000.000.001" -> "10.0.0.1"), or
// nullopt when the text is no dotted-decimal IPv4 address.
std::optional<std::string> CanonicalIPv4(std::string_view text);

// The address as a 32-bit number in host byte order (a.b.c.d -> 0xaabbccdd).
uint32_t IPv4ToHostOrder(const IPv4Octets& octets);

}  // namespace korvane
