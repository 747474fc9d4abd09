/*
 * Checks the text helpers byte by byte: case folding and trimming act on ASCII only, and each
 * control byte is found or turned into one blank.
 */
#include "platform/text_util.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(TextUtil, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(AsciiLower("Preset_ABC\xC3\x84"), "preset_abc\xC3\x84");
  EXPECT_EQ(AsciiUpper("commandId\xC3\xA4"), "COMMANDID\xC3\xA4");
  EXPECT_TRUE(EqualsIgnoreCase("AnswerID", "answerid"));
  EXPECT_FALSE(EqualsIgnoreCase("\xC3\x84", "\xC3\xA4"));  // Ä vs ä: not folded
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
}

TEST(TextUtil, TrimRemovesBlanksAndControlsAtBothEndsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"   ", ""}, {" \t a b \r\n", "a b"}, {std::string("\0x\0", 3), "x"}, {"\xA0x", "\xA0x"},
  };
  // The << prints the input, so a failing case names itself; the 0xA0 case shows that a byte above
  // ASCII is not trimmed.
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.in;
}

TEST(TextUtil, ControlCharsBecomeBlanks) {
  // Each control byte gives one blank, so CR LF becomes two blanks; the next check shows that 0x7F
  // and non-ASCII bytes stay.
  EXPECT_EQ(ReplaceControlChars("a\r\nb\tc\x1F"), "a  b c ");
  EXPECT_EQ(ReplaceControlChars("Binär \x7F"), "Binär \x7F");
  EXPECT_TRUE(HasControlChars(std::string("a\0", 2)));
  EXPECT_FALSE(HasControlChars("plain text"));
}

}  // namespace
}  // namespace korvane
