/*
 * Reads and writes the braced GUID text. Parse checks the length, the braces and the dash
 * positions before reading any digit, so ReadHex never reads past the text; FromString wraps Parse
 * for constants and throws where Parse returns nullopt.
 */
#include "platform/guid.h"

#include <cstdio>
#include <stdexcept>

namespace korvane {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `pos`; false when one is not a digit.
bool ReadHex(std::string_view text, size_t pos, int digits, uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    // No bounds check here: the caller passes positions already proven inside the text.
    int digit = HexDigit(text[pos + i]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return true;
}

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  // The four dashes sit at 9, 14, 19 and 24 of the 38 characters; any other layout is refused.
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return std::nullopt;
  Guid guid;
  uint64_t value = 0;
  if (!ReadHex(text, 1, 8, value)) return std::nullopt;
  guid.data1 = static_cast<uint32_t>(value);
  if (!ReadHex(text, 10, 4, value)) return std::nullopt;
  guid.data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text, 15, 4, value)) return std::nullopt;
  guid.data3 = static_cast<uint16_t>(value);
  // data4 holds the last eight bytes: two from the group before the fourth dash and six from the
  // final group, two digits each.
  const size_t byte_positions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, byte_positions[i], 2, value)) return std::nullopt;
    guid.data4[i] = static_cast<uint8_t>(value);
  }
  return guid;
}

Guid Guid::FromString(std::string_view text) {
  std::optional<Guid> guid = Parse(text);
  if (!guid) throw std::invalid_argument("malformed GUID: " + std::string(text));
  return *guid;
}

std::string Guid::ToString() const {
  // 38 characters of text plus the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                data4[5], data4[6], data4[7]);
  return text;
}

}  // namespace korvane
