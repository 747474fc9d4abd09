// Value numbers: every row of the reference table below is checked against
// the code's mapping (bus id, SNMP object id and converters, kind, written
// type), and every number outside it must be refused. The reference table is
// kept here in its documented form, independent of the code's own table, so a
// typo on either side shows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/ipv4_host.h"
#include "model/value_numbers.h"
#include "model/model_error.h"

namespace korvane {
namespace {

// The documented table that the code's table is checked against. A row such as "528, 529, 530"
// stands for three numbers, paired by position with the bus ids "20, 21, 22". "none" in the SNMP
// suffix column means the number has no SNMP object, and "-" in the last column means the value is
// never written.
constexpr const char* kReferenceTable = R"(
| Number | Kind | Value | Bus id | SNMP suffix | SNMP form | Written as |
|---|---|---|---|---|---|---|
| 0 | measurement | device type (text beginning with the family's type text) | 0 | (full id, see above) | family code | - |
| 1 | Ferolo setting, live only | display mode | 0 | none | none | VT_UI1 |
| 257 | Ferolo setting | station name, 8 characters | 24 | .2.7.1 | text | VT_BSTR |
| 258 | Ferolo setting | frequency in units of 10 kHz | 12 | .2.3.1 | text | VT_I2 |
| 259 | Ferolo setting | antenna input | 13 | .2.3.2 | text | VT_UI1 |
| 260 | Ferolo setting | IF/MPX filter | 16 | .2.4.1 | enumeration | VT_UI1 |
| 261 | Ferolo setting | stereo threshold | 17 | .2.4.2 | text | VT_UI1 |
| 262 | Ferolo setting | test tone on/off | 22 | .2.6.2 | enumeration | VT_BOOL |
| 288 | Ferolo measurement | RDS TP | 19 | .3.6.2 | enumeration | - |
| 289 | Ferolo measurement | RDS PI | 20 | .3.6.3 | text | - |
| 290 | Ferolo measurement | RDS PTY | 24 | .3.6.7 | enumeration | - |
| 291 | Ferolo measurement | RDS TA | 18 | .3.6.1 | enumeration | - |
| 292 | Ferolo measurement | RDS DI | 21 | .3.6.4 | enumeration | - |
| 293 | Ferolo measurement | RDS PS | 22 | .3.6.5 | text | - |
| 294 | Ferolo measurement | RDS MS | 23 | .3.6.6 | enumeration | - |
| 295 | Ferolo measurement | RDS RT | 25 | .3.6.8 | text | - |
| 296 | Ferolo measurement | RDS time | 26 | .3.6.9 | text | - |
| 297 | Ferolo measurement | RDS date | 27 | .3.6.10 | text | - |
| 298 | Ferolo measurement | audio level left | 16 | .3.5.1 | text | - |
| 299 | Ferolo measurement | audio level right | 17 | .3.5.2 | text | - |
| 300 | Ferolo measurement | deviation | 15 | .3.4.5 | text | - |
| 301 | Ferolo measurement | (no accessor) | 14 | .3.4.4 | text | - |
| 302 | Ferolo measurement | signal strength | 10 | .3.3.2 | text | - |
| 303 | Ferolo measurement | pfc | 9 | .3.3.1 | enumeration | - |
| 304 | Ferolo measurement | (no accessor) | 1 | .2.5.5 | text | - |
| 513 | Dorvex setting | station name, 8 characters | 35 | none | none | VT_BSTR |
| 514 | Dorvex setting | headphone output | 12 | none | none | VT_UI1 |
| 515 | Dorvex setting | frequency | 13 | none | none | VT_I4 |
| 516 | Dorvex setting | LNB oscillator (LO) frequency | 14 | none | none | VT_I4 |
| 517 | Dorvex setting | LNB | 15 | none | none | VT_UI1 |
| 518 | Dorvex setting | polarisation | 16 | none | none | VT_UI1 |
| 519 | Dorvex setting | demodulator mode | 17 | none | none | VT_UI1 |
| 520 | Dorvex setting | demodulator rate | 18 | none | none | VT_I4 |
| 521 | Dorvex setting | demodulator puncture rate | 19 | none | none | VT_UI1 |
| 528, 529, 530 | Dorvex setting | audio mode of channel 1, 2, 3 | 20, 21, 22 | none | none | VT_UI1 |
| 532, 533, 534 | Dorvex setting | audio level of channel 1, 2, 3 | 23, 24, 25 | none | none | VT_I2 |
| 536, 537, 538 | Dorvex setting | audio output of channel 1, 2, 3 | 26, 27, 28 | none | none | VT_UI1 |
| 540, 541, 542 | Dorvex setting | PID mode and PID of channel 1, 2, 3 | 29, 30, 31 | none | none | VT_I2 |
| 544 | Dorvex measurement | carrier to noise (C/N) | 9 | none | none | - |
| 545 | Dorvex measurement | bit error rate | 10 | none | none | - |
| 546 | Dorvex measurement | transport stream rate | 11 | none | none | - |
| 547 | Dorvex measurement | first service id | 21 | none | none | - |
| 548 | Dorvex measurement | next service id | 22 | none | none | - |
| 560, 561, 562 | Dorvex measurement | volume left of channel 1, 2, 3 | 12, 13, 14 | none | none | - |
| 564, 565, 566 | Dorvex measurement | volume right of channel 1, 2, 3 | 15, 16, 17 | none | none | - |
| 568, 569, 570 | Dorvex measurement | audio information of channel 1, 2, 3 | 18, 19, 20 | none | none | - |
)";

// SNMP ids are built as this base, then the row's suffix, then ".0". For example, 258 gives the
// base followed by ".2.3.1.0".
constexpr const char* kBaseOid = "1.3.6.1.4.1.21222.1.4.1";
// The id for number 0, which is used whole: no suffix and no ".0" are added.
constexpr const char* kDeviceTypeOid = "1.3.6.1.4.1.21222.1.4.1.1.3.1.2.1";

// One reference row after list rows are spread out. The kind text alone decides measurement versus
// setting and which family the row belongs to.
struct ReferenceRow {
  int number;
  std::string kind;  // "measurement", "Ferolo setting, live only", ...
  int bus_id;
  std::string suffix;
  std::string form;
  std::string written_as;
};

// Only spaces are stripped. Empty or all-space text gives "", and e is then left unused.
std::string Trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

// This always returns at least one part: empty text gives one empty part, and two separators in a
// row give an empty part between them.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0, pos;
  while ((pos = text.find(separator, start)) != std::string::npos) {
    parts.push_back(Trimmed(text.substr(start, pos - start)));
    start = pos + separator.size();
  }
  parts.push_back(Trimmed(text.substr(start)));
  return parts;
}

// One row per number: "528, 529, 530" rows are spread over their numbers
// and bus ids.
std::vector<ReferenceRow> ReferenceRows() {
  // Expect 60 rows here: 2 general, 23 Ferolo and 35 Dorvex once the list rows are spread out.
  std::vector<ReferenceRow> rows;
  std::istringstream in(kReferenceTable);
  std::string line;
  while (std::getline(in, line)) {
    // Lines not starting with "| " are skipped, which covers the blank first line and the "|---"
    // rule. The header row starts with "| " and needs its own check.
    if (line.rfind("| ", 0) != 0 || line.rfind("| Number", 0) == 0) continue;
    // Drop the leading "| " and the trailing " |" so that splitting on " | " yields exactly the
    // seven cells.
    auto cells = Split(line.substr(2, line.size() - 4), " | ");
    EXPECT_EQ(cells.size(), 7u) << line;
    if (cells.size() != 7) continue;
    // Single-number rows give one number and one bus id. List rows give three of each, and
    // std::stoi throws if a cell is not numeric.
    auto numbers = Split(cells[0], ",");
    auto bus_ids = Split(cells[3], ",");
    EXPECT_EQ(numbers.size(), bus_ids.size()) << line;
    // The loop stops at the shorter list, so a count mismatch is reported once above rather than
    // reading past the end.
    for (size_t i = 0; i < numbers.size() && i < bus_ids.size(); ++i) {
      rows.push_back({std::stoi(numbers[i]), cells[1], std::stoi(bus_ids[i]), cells[4], cells[5], cells[6]});
    }
  }
  return rows;
}

// The exact message a ModelError must carry when a number is unknown, with the number appended in
// parentheses.
std::string UndefinedText(int number) { return "Konstante nicht definiert (" + std::to_string(number) + ")"; }

// This passes only when the call throws ModelError with that exact message. A normal return is
// recorded as a failure, and an exception of another type escapes to gtest, which fails the test.
template <typename Call>
void ExpectUndefined(int number, Call call) {
  try {
    call();
    ADD_FAILURE() << number << " was accepted";
  } catch (const ModelError& e) {
    EXPECT_EQ(std::string(e.what()), UndefinedText(number));
  }
}

// Both the sets of numbers and the sizes are compared. Equal sets with different sizes would
// reveal a duplicated entry in the code's table.
TEST(ValueNumbers, ReferenceTableIsComplete) {
  auto rows = ReferenceRows();
  EXPECT_EQ(rows.size(), 60u);
  std::set<int> numbers;
  for (const auto& row : rows) numbers.insert(row.number);
  std::set<int> code_numbers;
  for (const auto& info : ValueNumberTable()) code_numbers.insert(info.number);
  EXPECT_EQ(code_numbers, numbers);
  EXPECT_EQ(ValueNumberTable().size(), rows.size());
}

TEST(ValueNumbers, EveryRowMatchesTheReference) {
  // Tag numbers of the automation model.
  const std::map<std::string, int> written = {{"-", 0},  {"VT_UI1", 17},  {"VT_I2", 2},
                                              {"VT_I4", 3}, {"VT_BOOL", 11}, {"VT_BSTR", 8}};
  for (const auto& ref : ReferenceRows()) {
    SCOPED_TRACE(ref.number);
    const ValueNumberInfo* info = FindValueNumber(ref.number);
    // An ASSERT inside the loop ends the whole test at the first number the code lacks, not just
    // that iteration.
    ASSERT_NE(info, nullptr);

    EXPECT_EQ(NumberToBusId(ref.number), ref.bus_id);
    // Number 0 has kind "measurement" with no family prefix, so it is treated as a general
    // measurement.
    bool measurement = ref.kind.find("measurement") != std::string::npos;
    EXPECT_EQ(info->kind, measurement ? ValueKind::kMeasurement : ValueKind::kSetting);
    ASSERT_TRUE(written.count(ref.written_as));
    EXPECT_EQ(info->written_as, written.at(ref.written_as));
    // This ties the kind to the write tag in both directions: measurements must be unwritable, and
    // settings must have a tag.
    EXPECT_EQ(measurement, info->written_as == VT_EMPTY);

    ValueFamily family = ref.kind.rfind("Ferolo", 0) == 0   ? ValueFamily::kFerolo
                         : ref.kind.rfind("Dorvex", 0) == 0 ? ValueFamily::kDorvex
                                                            : ValueFamily::kGeneral;
    // Numbers 0 and 1 are skipped here. From 257 upward the low byte splits settings from
    // measurements: 262 is 0x106, whose low byte 0x06 marks a setting, while 288 is 0x120 and 544
    // is 0x220, whose low byte 0x20 marks a measurement.
    if (ref.number > 1) {
      EXPECT_EQ(FamilyOf(ref.number), family);
      EXPECT_EQ(measurement, (ref.number & 0xFF) >= 0x20);
    }

    // Number 1 has no SNMP object but still maps to an empty mapping. Every Dorvex number must
    // instead throw the undefined error.
    if (ref.suffix == "none") {
      if (ref.number == 1) {
        SnmpMapping none = NumberToOid(1);
        EXPECT_EQ(none.oid, "");
        EXPECT_EQ(none.read, nullptr);
        EXPECT_EQ(none.write, nullptr);
      } else {
        ExpectUndefined(ref.number, [&] { NumberToOid(ref.number); });
      }
      continue;
    }
    SnmpMapping mapping = NumberToOid(ref.number);
    // Example: 297 has suffix ".3.6.10" and so yields the base followed by ".3.6.10.0".
    std::string oid = ref.suffix == "(full id, see above)" ? kDeviceTypeOid
                                                          : std::string(kBaseOid) + ref.suffix + ".0";
    EXPECT_EQ(mapping.oid, oid);
    // The form selects the converter pair. The family code reads through VarFromText3 but is
    // written through plain TextFromVar.
    if (ref.form == "text") {
      EXPECT_EQ(mapping.read, &VarFromText);
      EXPECT_EQ(mapping.write, &TextFromVar);
    } else if (ref.form == "enumeration") {
      EXPECT_EQ(mapping.read, &VarFromIndexText);
      EXPECT_EQ(mapping.write, &IndexTextFromVar);
    } else if (ref.form == "family code") {
      EXPECT_EQ(mapping.read, &VarFromText3);
      EXPECT_EQ(mapping.write, &TextFromVar);
    } else {
      ADD_FAILURE() << "form " << ref.form;
    }
  }
}

// Every number from 0 to 1023 is probed, plus negatives, the int limits, 0x10000 and 0x10000 +
// 257. The last value has the same low 16 bits as 257, so it fails if the code drops the higher
// bits.
TEST(ValueNumbers, NumbersOutsideTheTableAreRefused) {
  std::set<int> known;
  for (const auto& row : ReferenceRows()) known.insert(row.number);
  // Each probe not in the reference must be refused by all three lookups.
  std::vector<int> probes = {-1, INT32_MIN, INT32_MAX, 0x10000 + 257, 0x10000};
  for (int n = 0; n < 1024; ++n) probes.push_back(n);
  for (int n : probes) {
    if (known.count(n)) continue;
    EXPECT_EQ(FindValueNumber(n), nullptr) << n;
    ExpectUndefined(n, [&] { NumberToBusId(n); });
    ExpectUndefined(n, [&] { NumberToOid(n); });
  }
}

TEST(ValueNumbers, EdgeCases) {
  // Numbers 0 and 1 both map to bus id 0 and are accepted. Their neighbours just outside each
  // range must not be: 2, 263, 305, 512, 571, and 531 in the gap between the channel groups.
  EXPECT_EQ(NumberToBusId(0), 0);
  EXPECT_EQ(NumberToBusId(1), 0);
  for (int n : {2, 263, 305, 512, 531, 571}) ExpectUndefined(n, [&] { NumberToBusId(n); });
  // Spot checks of the joined ids, including the two-digit last part of suffix ".3.6.10".
  EXPECT_EQ(NumberToOid(258).oid, "1.3.6.1.4.1.21222.1.4.1.2.3.1.0");
  EXPECT_EQ(NumberToOid(297).oid, "1.3.6.1.4.1.21222.1.4.1.3.6.10.0");
  EXPECT_EQ(NumberToOid(0).oid, "1.3.6.1.4.1.21222.1.4.1.1.3.1.2.1");
}

// The channel numbers are checked three ways: the flat array AudioChannelValues, the
// AudioChannelValue lookup, and the value table.
TEST(ValueNumbers, AudioChannelValues) {
  // Groups in order: audio mode, level, output, PID, volume left, volume right, information.
  const int reference[7][3] = {{528, 529, 530}, {532, 533, 534}, {536, 537, 538}, {540, 541, 542},
                               {560, 561, 562}, {564, 565, 566}, {568, 569, 570}};
  for (int group = 0; group < 7; ++group) {
    for (int channel = 1; channel <= 3; ++channel) {
      // The flat array is indexed 3 * group + channel with channel counted from 1. Group 0,
      // channel 1 is index 1, and group 6, channel 3 is index 21, so index 0 is never checked.
      EXPECT_EQ(AudioChannelValues[3 * group + channel], reference[group][channel - 1]);
      EXPECT_EQ(AudioChannelValue(group, channel), reference[group][channel - 1]);
      EXPECT_NE(FindValueNumber(reference[group][channel - 1]), nullptr);
    }
  }
  // Out-of-range pairs must give -1 rather than throw. Valid groups run from 0 to 6 and channels
  // from 1 to 3.
  for (auto [group, channel] : {std::pair{0, 0}, {0, 4}, {-1, 1}, {7, 1}, {6, -3}}) {
    EXPECT_EQ(AudioChannelValue(group, channel), -1) << group << "/" << channel;
  }
}

// --- converters -------------------------------------------------------------

TEST(ValueConversion, ReadConverters) {
  // VarFromIndexText turns the agent's 1-based text into a 0-based I4, so "11" becomes 10.
  // Non-numeric or empty text gives -1. VarFromText3 keeps the first six characters, counted as
  // characters rather than bytes, and keeps shorter text whole.
  struct Case {
    ReadConverter convert;
    std::string agent_text;
    Variant value;
  };
  const Case cases[] = {
      {&VarFromText, "Radio 1", Variant::Bstr("Radio 1")},
      {&VarFromText, "", Variant::Bstr("")},
      {&VarFromText3, "ferolo FM tuner 2.1", Variant::Bstr("ferolo")},
      {&VarFromText3, "dorvexa", Variant::Bstr("dorvex")},
      {&VarFromText3, "fer", Variant::Bstr("fer")},
      {&VarFromText3, "f\xC3\xAbrolo x", Variant::Bstr("f\xC3\xAbrolo")},  // six characters, not six bytes
      {&VarFromIndexText, "1", Variant::I4(0)},
      {&VarFromIndexText, "11", Variant::I4(10)},
      {&VarFromIndexText, "2", Variant::I4(1)},
      {&VarFromIndexText, "abc", Variant::I4(-1)},
      {&VarFromIndexText, "", Variant::I4(-1)},
      {&VarFromIndexText, "-2147483648", Variant::I4(INT32_MIN)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.convert(c.agent_text), c.value) << c.agent_text;
}

// TextFromVar prints numbers in decimal, passes text through unchanged (trailing space included),
// and gives "" for an empty Variant. IndexTextFromVar adds one: text "3" becomes "4", and
// non-numeric or empty input counts as 0 and becomes "1". INT32_MAX gives "2147483648" without
// wrapping.
TEST(ValueConversion, WriteConverters) {
  struct Case {
    WriteConverter convert;
    Variant value;
    std::string agent_text;
  };
  const Case cases[] = {
      {&TextFromVar, Variant::I2(10430), "10430"},
      {&TextFromVar, Variant::UI1(3), "3"},
      {&TextFromVar, Variant::I4(-7), "-7"},
      {&TextFromVar, Variant::Bstr("Radio 1 "), "Radio 1 "},
      {&TextFromVar, Variant(), ""},
      {&IndexTextFromVar, Variant::UI1(0), "1"},
      {&IndexTextFromVar, Variant::I4(3), "4"},
      {&IndexTextFromVar, Variant::Bstr("3"), "4"},
      {&IndexTextFromVar, Variant::Bstr("abc"), "1"},
      {&IndexTextFromVar, Variant(), "1"},
      {&IndexTextFromVar, Variant::I4(-1), "0"},
      {&IndexTextFromVar, Variant::I4(INT32_MAX), "2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.convert(c.value), c.agent_text) << c.value.Describe();
}

// Writing and reading back must return the same index for the non-negative values probed.
TEST(ValueConversion, EnumerationsSurviveAWriteAndReadBack) {
  for (int value : {0, 1, 3, 10, 31}) {
    std::string sent = IndexTextFromVar(Variant::I4(value));
    EXPECT_EQ(VarFromIndexText(sent), Variant::I4(value));
  }
}

// --- DotPart ----------------------------------------------------------------

TEST(DotPart, Parts) {
  // DotPart returns the n-th dot-separated part, counted from 1. An n past the end gives the last
  // part, an n of zero or less gives the whole text, and empty parts between dots are kept. Only
  // the first 100 characters are looked at, and the result is at most 99 characters long.
  const std::string long_text(150, 'x');
  // The dot at position 120 lies past the window, so part 1 is cut to 99 'y' characters.
  const std::string long_part = std::string(120, 'y') + ".z";
  struct Case {
    std::string text;
    int n;
    std::string part;
  };
  const Case cases[] = {
      {"192.168.0.20", 1, "192"},
      {"192.168.0.20", 2, "168"},
      {"192.168.0.20", 3, "0"},
      {"192.168.0.20", 4, "20"},
      {"192.168.0.20", 5, "20"},
      {"192.168.0.20", 0, "192.168.0.20"},
      {"192.168.0.20", -2, "192.168.0.20"},
      {"", 1, ""},
      {"", 0, ""},
      {"a..b", 2, ""},
      {"a..b", 3, "b"},
      {"10.0.5", 4, "5"},
      {long_text, 0, std::string(99, 'x')},
      {long_text, 1, std::string(99, 'x')},
      {long_part, 1, std::string(99, 'y')},  // the '.' lies beyond the 100 characters looked at
  };
  for (const auto& c : cases) EXPECT_EQ(DotPart(c.text, c.n), c.part) << c.text << " / " << c.n;
}

}  // namespace
}  // namespace korvane
