/*
 * Checks conversion between UTF-8 and code page 1252. Every byte survives a round trip, and 0x80
 * to 0x9F follow the Windows table, with its five unassigned bytes kept as the matching C1 code
 * points. Anything unrepresentable or malformed becomes a question mark, and length and truncation
 * count characters rather than UTF-8 bytes.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Cp1252, EveryByteRoundTrips) {
  std::string all;
  // All 256 byte values, NUL included, so the round trip covers the whole code page.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, HighControlRangeUsesTheWindowsTable) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {0x80, "\u20AC"}, {0x82, "\u201A"}, {0x83, "\u0192"}, {0x84, "\u201E"}, {0x85, "\u2026"},
      {0x86, "\u2020"}, {0x87, "\u2021"}, {0x88, "\u02C6"}, {0x89, "\u2030"}, {0x8A, "\u0160"},
      {0x8B, "\u2039"}, {0x8C, "\u0152"}, {0x8E, "\u017D"}, {0x91, "\u2018"}, {0x92, "\u2019"},
      {0x93, "\u201C"}, {0x94, "\u201D"}, {0x95, "\u2022"}, {0x96, "\u2013"}, {0x97, "\u2014"},
      {0x98, "\u02DC"}, {0x99, "\u2122"}, {0x9A, "\u0161"}, {0x9B, "\u203A"}, {0x9C, "\u0153"},
      {0x9E, "\u017E"}, {0x9F, "\u0178"}, {0x81, "\xC2\x81"}, {0x8D, "\xC2\x8D"}, {0x8F, "\xC2\x8F"},
      {0x90, "\xC2\x90"}, {0x9D, "\xC2\x9D"}, {0xE4, "\u00E4"}, {0xA0, "\u00A0"}, {0xFF, "\u00FF"},
  };
  for (const auto& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1252ToUtf8(byte), c.utf8) << int(c.byte);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), byte) << int(c.byte);
  }
}

// Each malformed unit gives its own question mark. Two stray bytes or an overlong pair give two,
// while a truncated sequence, a surrogate or a value above U+10FFFF gives one. The byte after a
// broken continuation is kept.
TEST(Cp1252, UnmappableAndMalformedBecomeQuestionMarks) {
  struct Case {
    std::string utf8, bytes;
  } cases[] = {
      {"Bin\u00E4rzahl", "Bin\xE4rzahl"},
      {"\u4E2D\u6587", "??"},            // CJK
      {"x\U0001F600y", "x?y"},           // outside the BMP
      {"\xC2\x80", "?"},                 // U+0080 is not one of the five kept C1 codes
      {"\xFF\xFE", "??"},                // bytes that never start UTF-8
      {"\xC3", "?"},                     // truncated sequence
      {"\xE2\x82x", "?x"},               // broken continuation
      {"\xC0\xAF", "??"},                // overlong '/'
      {"\xED\xA0\x80", "?"},             // surrogate
      {"\xF4\x90\x80\x80", "?"},         // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.bytes) << c.utf8;
}

TEST(Cp1252, LengthAndTruncationCountCharactersNotBytes) {
  // Seven characters, though the UTF-8 holds more bytes. The emoji counts as one character even
  // though 1252 turns it into a question mark, so truncating to 6 keeps it and converts to six
  // bytes.
  const std::string text = "\u20ACur\u00F6 \U0001F600!";  // €urö 😀!
  EXPECT_EQ(Cp1252Length(text), 7u);
  EXPECT_EQ(Cp1252Length(""), 0u);
  EXPECT_EQ(TruncateCp1252(text, 4), "\u20ACur\u00F6");
  EXPECT_EQ(TruncateCp1252(text, 1), "\u20AC");
  EXPECT_EQ(TruncateCp1252(text, 0), "");
  EXPECT_EQ(TruncateCp1252(text, 100), text);
  EXPECT_EQ(Utf8ToCp1252(TruncateCp1252(text, 6)).size(), 6u);
}

}  // namespace
}  // namespace korvane
