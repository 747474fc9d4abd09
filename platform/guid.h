#pragma once
// A 128-bit class, interface or type library id. Its text form is
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal); parsing
// also takes lower case.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  // Parses the braced text form; nullopt for anything else.
  static std::optional<Guid> Parse(std::string_view text);
  // Parses a text that is known to be well formed (constants); throws
  // std::invalid_argument otherwise.
  static Guid FromString(std::string_view text);

  std::string ToString() const;
  bool IsNull() const { return *this == Guid{}; }

  friend auto operator<=>(const Guid&, const Guid&) = default;
};

inline constexpr Guid GUID_NULL{};

}  // namespace korvane
