#include "common/interface/ipv4_host.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// The four part values, or nullopt.
std::optional<std::array<int, 4>> ParseIPv4(std::string_view text) {
  std::array<int, 4> parts{};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos] - '0');
      if (value > 255) return std::nullopt;
      ++pos;
    }
    if (pos == start) return std::nullopt;
    parts[i] = value;
  }
  if (pos != text.size()) return std::nullopt;
  return parts;
}

}  // namespace

bool IsValidIPv4Host(std::string_view text) { return ParseIPv4(text).has_value(); }

std::optional<std::string> NormalizeIPv4Host(std::string_view text) {
  auto parts = ParseIPv4(text);
  if (!parts) return std::nullopt;
  std::string result;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) result += '.';
    result += std::to_string((*parts)[i]);
  }
  return result;
}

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
