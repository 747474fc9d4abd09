#include "platform/cp1252.h"

#include <array>
#include <cstdint>

namespace korvane {

namespace {

// Code points of the bytes 0x80..0x9F. The five bytes 1252 leaves undefined
// keep the C1 control of the same number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char kUnmappable = '?';

char32_t ByteToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// The 1252 byte of a code point, or -1 when 1252 cannot hold it.
int CodePointToByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One decoded UTF-8 unit: a code point, or a malformed sequence (valid = false).
struct Utf8Unit {
  char32_t cp = 0;
  size_t length = 1;
  bool valid = false;
};

// Decodes the unit at `pos`. A malformed sequence is consumed up to the first
// byte that cannot continue it (at least one byte).
Utf8Unit DecodeAt(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};
  size_t need;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return {};
  }
  size_t length = 1;
  for (; length <= need; ++length) {
    if (pos + length >= text.size()) return {0, length, false};
    const auto next = static_cast<unsigned char>(text[pos + length]);
    if ((next & 0xC0) != 0x80) return {0, length, false};
    cp = (cp << 6) | (next & 0x3F);
  }
  bool valid = cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return {cp, length, valid};
}

// How many bytes at the start are ASCII, which both encodings spell alike.
size_t AsciiPrefix(std::string_view text) {
  size_t length = 0;
  while (length < text.size() && static_cast<unsigned char>(text[length]) < 0x80) ++length;
  return length;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  const size_t ascii = AsciiPrefix(utf8);
  if (ascii == utf8.size()) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  out.append(utf8.substr(0, ascii));
  for (size_t pos = ascii; pos < utf8.size();) {
    Utf8Unit unit = DecodeAt(utf8, pos);
    int byte = unit.valid ? CodePointToByte(unit.cp) : -1;
    out += byte < 0 ? kUnmappable : static_cast<char>(byte);
    pos += unit.length;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  const size_t ascii = AsciiPrefix(bytes);
  if (ascii == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  out.append(bytes.substr(0, ascii));
  for (char c : bytes.substr(ascii)) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

size_t Cp1252Length(std::string_view utf8) {
  size_t count = 0;
  for (size_t pos = 0; pos < utf8.size(); pos += DecodeAt(utf8, pos).length) ++count;
  return count;
}

std::string TruncateCp1252(std::string_view utf8, size_t max_chars) {
  size_t pos = 0;
  for (size_t count = 0; count < max_chars && pos < utf8.size(); ++count) {
    pos += DecodeAt(utf8, pos).length;
  }
  return std::string(utf8.substr(0, pos));
}

}  // namespace korvane
