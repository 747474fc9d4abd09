#include "common/interface/value_conversion.h"

#include <limits>

#include "common/model/text_helpers.h"

namespace korvane {

namespace {

// Byte length of the first `count` characters of a UTF-8 text, so that a
// character is never cut in half.
size_t Utf8PrefixBytes(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t chars = 0; chars < count && pos < text.size(); ++chars) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return pos;
}

}  // namespace

SnmpValue VarFromText(std::string_view agent_text) { return std::string(agent_text); }

SnmpValue VarFromText3(std::string_view agent_text) {
  return std::string(agent_text.substr(0, Utf8PrefixBytes(agent_text, kTunerTypeTextLength)));
}

SnmpValue VarFromIndexText(std::string_view agent_text) {
  int64_t value = int64_t{TextToInt(agent_text, 0)} - 1;
  // Only the lowest 32-bit number has no predecessor; it stays the lowest.
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::string TextFromVar(std::string_view value_text) { return std::string(value_text); }

std::string IndexTextFromVar(std::string_view value_text) {
  return std::to_string(int64_t{TextToInt(value_text, 0)} + 1);
}

}  // namespace korvane
