/*
 * Checks the pure text helpers behind the operator's dialogs: "value|text" entries for choice
 * lists with lookup and first-letter search, the mapping between audio modes and three-state check
 * boxes, and the clamping of spin-box text. It also covers IP addresses in padded and plain form
 * and frequencies, which FM shows and parses in hundredths of a MHz with a decimal comma. Every
 * case is a table of inputs and expected results; no widget is created.
 */
#include "client/core/display_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// The first bar splits value from text; an entry without a bar serves as both its value and its
// text.
TEST(ValueTextEntries, ValueAndTextParts) {
  struct Case {
    std::string entry, value, text;
  };
  const std::vector<Case> cases = {
      {"12|Preset 12", "12", "Preset 12"},
      {"abc", "abc", "abc"},
      {"0|St/Dual", "0", "St/Dual"},
      {"1|a|b", "1", "a|b"},  // the first bar splits
      {"|leer", "", "leer"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryValue(c.entry), c.value) << c.entry;
    EXPECT_EQ(EntryText(c.entry), c.text) << c.entry;
  }
}

// 150 x's are cut to 100; a two-byte UTF-8 "ä" counts as one character, so 100 of them are 200
// bytes and the last two bytes form a whole ä.
TEST(ValueTextEntries, TextPartIsCutAtHundredCharacters) {
  const std::string long_text(150, 'x');
  EXPECT_EQ(EntryText("1|" + long_text), std::string(100, 'x'));
  // Umlauts count as one character each and are never cut in half.
  std::string umlauts;
  for (int i = 0; i < 120; ++i) umlauts += "ä";
  const std::string cut = EntryText("1|" + umlauts);
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(cut.substr(198), "ä");
}

// Only the value part is compared, and exactly: "x3" does not match "3", and a duplicate value
// returns its first index.
TEST(ValueTextEntries, FindByValueIsExactAndFirstWins) {
  const std::vector<std::string> entries = {"1|A", "3|B", "3|C", "x3|D"};
  EXPECT_EQ(FindEntryByValue(entries, "3"), 1);
  EXPECT_EQ(FindEntryByValue(entries, "x"), -1);
  EXPECT_EQ(FindEntryByValue({"Abc|1"}, "abc"), -1);  // case-sensitive
}

// The search begins after the selected entry, wraps around, and never returns the selected entry;
// for selection 1 and 's' it tries mixed, then Mono, and gives -1.
TEST(ValueTextEntries, KeyboardSearchWrapsAndSkipsTheSelectedEntry) {
  const std::vector<std::string> entries = {"0|Mono", "1|Stereo", "2|mixed"};
  struct Case {
    int selected;
    char32_t key;
    int expected;
  };
  const std::vector<Case> cases = {
      {0, U'm', 2},   // Mono selected: the next m-entry is mixed
      {2, U'm', 0},   // and again: back to Mono
      {0, U'M', 2},   // case does not matter
      {-1, U'm', 0},  // no selection: from the first
      {1, U's', -1},  // only the selected entry begins with s: not tested
      {0, U'q', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindEntryByInitial(entries, c.selected, c.key), c.expected) << c.selected << " " << char(c.key);
  }
  EXPECT_EQ(FindEntryByInitial({"1|Übertragung", "2|Ende"}, 1, U'ü'), 0);
  // An empty list has nothing to find and gives -1.
  EXPECT_EQ(FindEntryByInitial({}, -1, U'a'), -1);
}

// Only modes 0 and 2 map to a definite state; 1 and every other value become grayed, and grayed
// maps back to -1, not to 1.
TEST(AudioCheckState, ModesMapToTheThreeStatesAndBack) {
  EXPECT_EQ(AudioModeToCheckState(0), AudioCheckState::kUnchecked);
  EXPECT_EQ(AudioModeToCheckState(2), AudioCheckState::kChecked);
  for (int mode : {-1, 1, 3, 255}) EXPECT_EQ(AudioModeToCheckState(mode), AudioCheckState::kGrayed) << mode;
  EXPECT_EQ(CheckStateToAudioMode(AudioCheckState::kChecked), 2);
  EXPECT_EQ(CheckStateToAudioMode(AudioCheckState::kGrayed), -1);
  EXPECT_EQ(CheckStateToAudioMode(AudioCheckState::kUnchecked), 0);
}

// The names follow the indices 0 to 3 of the entries; an index outside them gives an empty name.
TEST(AudioOutputs, NamesAndEntries) {
  EXPECT_EQ(AudioOutName(1), "Mono/L+R");
  EXPECT_EQ(AudioOutName(4), "");
  EXPECT_EQ(AudioOutName(-1), "");
  EXPECT_EQ(AudioOutEntries(), (std::vector<std::string>{"0|St/Dual", "1|Mono/L+R", "2|Mono/L", "3|Mono/R"}));
}

// Above 63, "70" takes the default 5; with a default of 99, itself out of range, the minimum 0
// instead; "abc" with minimum 1 takes the default.
TEST(SpinText, OutOfRangeTakesTheDefaultOrTheMinimum) {
  struct Case {
    std::string text;
    int min, max, default_value, expected;
  };
  const std::vector<Case> cases = {
      {"70", 0, 63, 5, 5},
      {"70", 0, 63, 99, 0},
      {"abc", 0, 63, 5, 0},  // reads as 0, which lies in the range
      {"abc", 1, 63, 5, 5},
      {"12", 0, 63, 5, 12},
      {"-3", -5, 5, 0, -3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampSpinText(c.text, c.min, c.max, c.default_value), c.expected) << c.text;
  }
}

// Padding gives three digits per group; normalizing drops leading zeros, and the group 300 becomes
// 44, which is 300 − 256.
TEST(IpAddressTexts, PaddedAndPlainForms) {
  EXPECT_EQ(PadIpAddress("192.168.1.5"), "192.168.001.005");
  EXPECT_EQ(NormalizeIpAddress("192.168.001.005"), "192.168.1.5");
  EXPECT_EQ(NormalizeIpAddress("300.1.2.3"), "44.1.2.3");
  EXPECT_EQ(NormalizeIpAddress(PadIpAddress("10.0.0.1")), "10.0.0.1");
}

// Groups may be padded with blanks; all zeros, a group above 255, an unfilled mask and three or
// five groups are not usable.
TEST(IpAddressTexts, UsableAddressesHaveFourGroupsUpTo255) {
  struct Case {
    std::string text;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"192.168.001.005", true}, {"10.0.0.1", true},  {"192.168.  1.  5", true},
      {"300.001.002.003", false}, {"000.000.000.000", false}, {"___.___.___.___", false},
      {"192.168.1", false},       {"1.2.3.4.5", false},       {"a.b.c.d", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUsableIpAddress(c.text), c.usable) << c.text;
}

// FM values are hundredths of a MHz with a decimal comma; other values are whole MHz, where 1000
// still has no dot and 1001 gets one.
TEST(FrequencyTexts, Formats) {
  struct Case {
    int value;
    bool fm;
    std::string text;
  };
  const std::vector<Case> cases = {
      {8750, true, "87,50 MHz"}, {10430, true, "104,30 MHz"}, {10800, true, "108,00 MHz"},
      {950, false, "950 MHz"},   {1000, false, "1000 MHz"},   {1001, false, "1.001 MHz"},
      {1950, false, "1.950 MHz"}, {10700, false, "10.700 MHz"}, {0, false, "0 MHz"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFrequency(c.value, c.fm), c.text) << c.value;
}

// Plain numbers scale into the range: 87.5, 875 and 8750 all give 8750 and 88 gives 8800, while 0
// and text only pass when 0 is in range; negative or overflowing input and values outside the
// range give none, and surrounding blanks are allowed.
TEST(FrequencyTexts, TypedNumbersScaleAndTruncate) {
  struct Case {
    std::string text;
    int min, max;
    std::optional<int> expected;
  };
  const std::vector<Case> cases = {
      {"87.5", 8750, 10800, 8750},   {"875", 8750, 10800, 8750},   {"8750", 8750, 10800, 8750},
      {"104,25", 8750, 10800, 10425}, {"88", 8750, 10800, 8800},   {"99,5", 8750, 10800, 9950},
      {"120", 8750, 10800, std::nullopt},  // 12000 is above the range
      {"0", 8750, 10800, std::nullopt},    {"abc", 8750, 10800, std::nullopt},
      {"0", 0, 32767, 0},            {"abc", 0, 32767, 0},         {"1950", 0, 32767, 1950},
      {"-5", 0, 32767, std::nullopt}, {"99999999999", 0, 32767, std::nullopt},
      {"99999999999999999999999", 8750, 10800, std::nullopt},
      {" 100,0 ", 8750, 10800, 10000},
      // Whole 10 kHz steps: the rest is cut off, never rounded up.
      {"99,999", 8750, 10800, 9999}, {"87,509", 8750, 10800, 8750}, {"107,999", 8750, 10800, 10799},
      {"108,009", 8750, 10800, 10800}, {"11836,9", 0, 32767, 11836},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFrequency(c.text, c.min, c.max), c.expected) << c.text;
}

// Every two-decimal FM frequency typed in MHz gives its exact value: no
// binary rounding may make 88,15 into 8814.
TEST(FrequencyTexts, EveryTwoDecimalFmInputIsExact) {
  // All 2051 values from 8750 to 10800 are typed with a comma and with a dot, e.g. 8815 as
  // "88,15"; ASSERT stops at the first miss instead of reporting thousands.
  for (int value = 8750; value <= 10800; ++value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d,%02d", value / 100, value % 100);
    ASSERT_EQ(ParseFrequency(text, 8750, 10800), value) << text;
    std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
    ASSERT_EQ(ParseFrequency(text, 8750, 10800), value) << text;
  }
}

}  // namespace
}  // namespace korvane
