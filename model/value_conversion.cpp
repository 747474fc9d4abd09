#include "model/value_conversion.h"

#include <cstdint>
#include <limits>

#include "model/text_helpers.h"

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

Variant VarFromText(std::string_view agent_text) { return Variant::Bstr(std::string(agent_text)); }

Variant VarFromText3(std::string_view agent_text) {
  return Variant::Bstr(std::string(agent_text.substr(0, Utf8PrefixBytes(agent_text, kTunerTypeTextLength))));
}

Variant VarFromIndexText(std::string_view agent_text) {
  int64_t value = int64_t{TextToInt(agent_text, 0)} - 1;
  // Only the lowest 32-bit number has no predecessor; it stays the lowest.
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  return Variant::I4(static_cast<int32_t>(value));
}

std::string TextFromVar(const Variant& value) {
  Variant text;
  if (value.ChangeType(VT_BSTR, text) != S_OK) return "";
  return text.BstrValue();
}

std::string IndexTextFromVar(const Variant& value) {
  return std::to_string(int64_t{TextToInt(TextFromVar(value), 0)} + 1);
}

}  // namespace korvane
