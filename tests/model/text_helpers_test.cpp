/*
 * Checks the text conversion helpers against case tables: TextToInt reads a leading signed decimal
 * within 32 bits or gives the default, TextToFloat accepts a comma or a dot and cuts decimals,
 * BinToInt reads at most 16 bits with the first character as bit zero and throws on any other
 * character, and IntToBin writes bits in that same order, so the last two round-trip.
 */
#include "model/text_helpers.h"

#include <gtest/gtest.h>

#include "model/model_error.h"

namespace korvane {
namespace {

// Leading whitespace is skipped (" 7 " and "\t\r\n42\n"), reading stops at the first non-digit ("3
// 4" gives 3, "1-2" gives 1), and a bare or doubled minus, a plus sign, or a value one step
// outside the int32 range gives the default.
TEST(TextToIntTest, ReadsLeadingNumberOrGivesDefault) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {"12abc", 12}, {" 7 ", 7},       {"007", 7},        {"3 4", 3},      {"-0", 0},
      {"-12", -12},  {"\t\r\n42\n", 42}, {"", -1},        {"   ", -1},     {"-", -1},
      {"abc", -1},   {"+5", -1},       {"--5", -1},       {"- 5", -1},     {"1-2", 1},
      // The 32-bit range holds, one step beyond it gives the default.
      {"2147483647", 2147483647},      {"-2147483648", INT32_MIN},
      {"2147483648", -1},              {"-2147483649", -1},
      {"99999999999999999999999999", -1}, {"4294967296", -1},
  };
  // Every case passes -1 as the default, so an expected -1 marks a refused text; the streamed text
  // names a failing case.
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text, -1), c.expected) << '"' << c.text << '"';
}

// Extra decimals are cut, not rounded: "12,25" with at most 1 decimal gives 12.2, and a limit of 0
// or below means no limit. A second separator ends the number ("1.2.3" gives 1.2), and a text with
// no digit gives the default -9.0.
TEST(TextToFloatTest, ReadsEitherSeparatorAndLimitsDecimals) {
  struct Case {
    const char* text;
    int32_t max_decimals;
    double expected;
  };
  const Case cases[] = {
      {"0,5", 10, 0.5},      {"0.5", 10, 0.5},    {",5", 10, 0.5},     {"5,", 10, 5.0},
      {"1.2.3", 10, 1.2},    {"12,25", 1, 12.2},  {"12,25", 10, 12.25}, {"12,25", 0, 12.25},
      {"12,25", -3, 12.25},  {"-1,5", 10, -1.5},  {" 3x", 10, 3.0},    {"-", 10, -9.0},
      {"", 10, -9.0},        {"abc", 10, -9.0},   {",", 10, -9.0},     {"+1", 10, -9.0},
      {"0,041666666667", 10, 0.0416666666},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TextToFloat(c.text, c.max_decimals, -9.0), c.expected) << '"' << c.text << '"';
  }
}

// 400 nines still give a finite double above 1e300; with no decimal limit, a 1 after 400 zeros is
// too small to change 1.0.
TEST(TextToFloatTest, HugeInputStaysFinite) {
  EXPECT_GT(TextToFloat(std::string(400, '9'), 10, 0), 1e300);
  EXPECT_DOUBLE_EQ(TextToFloat("1," + std::string(400, '0') + "1", 0, 0), 1.0);
}

// "1010000" sets positions 0 and 2, so 1 + 4 = 5; characters from position 16 on are read but set
// no bit.
TEST(BinToIntTest, FirstCharacterIsBitZero) {
  struct Case {
    const char* text;
    uint16_t expected;
  };
  const Case cases[] = {
      {"", 0},         {"1", 1},        {"01", 2},       {"1010000", 5},
      {"1111111", 127}, {"111111111111", 4095},          {"1111111111111111", 65535},
      // Positions from 16 on carry no bit.
      {"00000000000000001", 0},         {"11111111111111111111111111111111111111", 65535},
  };
  for (const Case& c : cases) EXPECT_EQ(BinToInt(c.text), c.expected) << '"' << c.text << '"';
}

// Any character other than 0 or 1, even a leading space or one past position 16, throws ModelError
// whose message quotes the whole text.
TEST(BinToIntTest, RejectsOtherCharactersWithTheWholeText) {
  for (const std::string text : {"10x", "1112111", " 101", "0000000000000000002"}) {
    try {
      BinToInt(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const ModelError& error) {
      EXPECT_EQ(error.what(), "\"" + text + "\" ist keine Binärzahl!");
    }
  }
}

// IntToBin writes exactly count digits, bit zero first: 255 with 4 digits keeps only the low four
// bits, a count below 1 gives "", and digits beyond bit 31 are written as '0'.
TEST(IntToBinTest, WritesCountDigitsAndRoundTrips) {
  EXPECT_EQ(IntToBin(5, 7), "1010000");
  EXPECT_EQ(IntToBin(127, 7), "1111111");
  EXPECT_EQ(IntToBin(255, 4), "1111");
  EXPECT_EQ(IntToBin(5, 0), "");
  EXPECT_EQ(IntToBin(5, -3), "");
  EXPECT_EQ(IntToBin(0xFFFFFFFFu, 34), std::string(32, '1') + "00");
  for (uint32_t value : {0u, 1u, 5u, 64u, 127u}) EXPECT_EQ(BinToInt(IntToBin(value, 7)), value);
  EXPECT_EQ(BinToInt(IntToBin(4095, 12)), 4095);
}

}  // namespace
}  // namespace korvane
