#include "model/ipv4_host.h"

#include <algorithm>

#include "platform/ipv4_address.h"

namespace korvane {

bool IsValidIPv4Host(std::string_view text) { return ParseIPv4(text).has_value(); }

std::optional<std::string> NormalizeIPv4Host(std::string_view text) { return CanonicalIPv4(text); }

std::string DotPart(std::string_view text, int n) {
  // Positions below are 1-based, as in the stepping rule: p is the position
  // of the first '.' in rest, 0 when there is none.
  std::string_view rest = text;
  size_t p = 0;
  for (int i = 0; i < n; ++i) {
    if (rest.empty()) return "";
    rest = rest.substr(std::min(p, rest.size()), 100);
    size_t dot = rest.find('.');
    p = dot == std::string_view::npos ? 0 : dot + 1;
  }
  if (p == 0) return std::string(rest.substr(0, 99));
  return std::string(rest.substr(0, p - 1));
}

}  // namespace korvane
