/*
 * Parses and prints dotted-decimal IPv4 addresses. CanonicalIPv4 parses and then formats, so every
 * accepted spelling of one address maps to a single text.
 */
#include "platform/ipv4_address.h"

namespace korvane {

std::optional<IPv4Octets> ParseIPv4(std::string_view text) {
  IPv4Octets octets{};
  size_t pos = 0;
  for (size_t part = 0; part < octets.size(); ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t digits = 0;
    unsigned value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // A fourth digit is refused even when the value is small, so "0001" fails and value cannot
      // overflow.
      if (++digits > 3) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    // An empty part ("1..2.3") or a value such as 256 is refused.
    if (digits == 0 || value > 255) return std::nullopt;
    octets[part] = static_cast<uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return octets;
}

std::string FormatIPv4(const IPv4Octets& octets) {
  std::string text;
  for (size_t i = 0; i < octets.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(octets[i]);
  }
  return text;
}

std::optional<std::string> CanonicalIPv4(std::string_view text) {
  auto octets = ParseIPv4(text);
  if (!octets) return std::nullopt;
  return FormatIPv4(*octets);
}

uint32_t IPv4ToHostOrder(const IPv4Octets& octets) {
  return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) |
         uint32_t{octets[3]};
}

}  // namespace korvane
