/*
 * Checks the two preset families, ferolo and dorvex, through their constructor defaults, the
 * CreatePreset factory, INI load and save, key=value property lists, column texts and conflict
 * checks. INI tests use the PresetIni fixture: before each test it opens a fresh Korvane.ini in a
 * temporary directory and writes sections key by key. A preset reads and writes the section named
 * Preset_ plus its id. List tests build ItemList objects of "key=value" strings, pass them to
 * SetPropertyList and compare GetPropertyList afterwards. Conflict tests build dorvex presets
 * through the Sat helper, which sets an id and the mode of each of the three audio channels.
 */
#include "model/preset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/model_error.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text_util.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

class PresetIni : public ::testing::Test {
 protected:
  // SetUp runs before every test, so each test starts from its own empty Korvane.ini inside dir_
  // and sees nothing written by another test.
  void SetUp() override { ini_ = std::make_unique<IniFile>(dir_.File("Korvane.ini")); }

  void WriteSection(const std::string& section, const KeyValues& values) {
    // Every value is written as a string, the way a file holds it, so the loaders under test must
    // parse from text.
    for (const auto& [key, value] : values) ini_->WriteString(section, key, value);
  }

  // dir_ is declared before ini_: members are built in declaration order and destroyed in reverse,
  // so the directory exists when SetUp opens the file and outlives ini_ at teardown.
  test::TempDir dir_;
  std::unique_ptr<IniFile> ini_;
};

// ---- defaults ----

TEST(PresetDefaults, NewPresetsUseTheConstructorDefaults) {
  // Constructor defaults are not the INI defaults. Filter_IFMPX is 2 here but 1 after loading a
  // section that lacks the key (see SectionWithOnlyTheTypeGivesTheIniDefaults).
  TFeroloPreset fm;
  EXPECT_EQ(fm.GetPresetType(), "ferolo");
  EXPECT_EQ(fm.Kind(), "Preset");
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kRfFrequency), 8750);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kRfInput), 1);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kFilterIfMpx), 2);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kFilterStereo), 20);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kAudioTesttone), 0);

  TDorvexPreset sat;
  EXPECT_EQ(sat.GetPresetType(), "dorvex");
  EXPECT_EQ(sat.GetValue(TDorvexPreset::kRfFreq), 0);
  EXPECT_EQ(sat.GetValue(TDorvexPreset::kRfLoFreq), 10700);
  EXPECT_EQ(sat.GetValue(TDorvexPreset::kDemodRate), 1250);
  // Audio channels are numbered 1 to 3, and each starts with mode -1, level 0, out 0 and PID 32.
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(sat.Audio(n).GetValue(TDorvexAudio::kMode), -1);
    EXPECT_EQ(sat.Audio(n).GetValue(TDorvexAudio::kLevel), 0);
    EXPECT_EQ(sat.Audio(n).GetValue(TDorvexAudio::kOut), 0);
    EXPECT_EQ(sat.Audio(n).GetValue(TDorvexAudio::kPidmodePid), 32);
  }
  // Audio(n) checks its range and throws std::out_of_range for 0 and for 4, one step outside each
  // end.
  EXPECT_THROW(sat.Audio(0), std::out_of_range);
  EXPECT_THROW(sat.Audio(4), std::out_of_range);
}

TEST(PresetDefaults, UnknownIndexesReadZeroAndWriteNothing) {
  TFeroloPreset fm;
  // The ferolo preset keeps no value at any of these indexes. The write of 77 is dropped, and the
  // read answers 0 instead of failing.
  for (int index : {-1, 2, 3, 6, 11}) {
    fm.SetValue(index, 77);
    EXPECT_EQ(fm.GetValue(index), 0) << index;
  }
  TDorvexAudio audio;
  // A channel holds values at indexes 0 to 3 (see AssignCopiesAllFourValues), so 4 is the first
  // index outside it.
  audio.SetValue(4, 5);
  EXPECT_EQ(audio.GetValue(4), 0);
}

TEST(PresetFactory, BuildsTheClassOfTheTypeWordInAnyCase) {
  // The type word is matched in any case. A word that only starts with a known type, or the empty
  // word, gives nullptr and no default preset.
  EXPECT_NE(dynamic_cast<TFeroloPreset*>(CreatePreset("Ferolo").get()), nullptr);
  EXPECT_NE(dynamic_cast<TDorvexPreset*>(CreatePreset("DORVEX").get()), nullptr);
  EXPECT_EQ(CreatePreset("dorvexa"), nullptr);
  EXPECT_EQ(CreatePreset(""), nullptr);
}

// ---- ini ----

TEST_F(PresetIni, SectionWithOnlyTheTypeGivesTheIniDefaults) {
  // The ids "1" and "2" passed to LoadFromIni select the sections Preset_1 and Preset_2.
  WriteSection("Preset_1", {{"Type", "ferolo"}});
  WriteSection("Preset_2", {{"Type", "dorvex"}});
  // Loading a section that lacks a key applies the loader's own default. kFilterIfMpx goes from 2
  // to 1, kFilterStereo from 20 to 1 and kAudioTesttone from 0 to 1.
  TFeroloPreset fm;
  fm.LoadFromIni(*ini_, "1");
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kRfFrequency), 8750);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kRfInput), 1);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kFilterIfMpx), 1);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kFilterStereo), 1);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kAudioTesttone), 1);

  TDorvexPreset sat;
  sat.LoadFromIni(*ini_, "2");
  // For dorvex, an absent RF_Freq reads 950 and an absent Demod_Rate reads 0, while the audio
  // channels keep mode -1 and PID 32.
  EXPECT_EQ(sat.GetValue(TDorvexPreset::kRfFreq), 950);
  EXPECT_EQ(sat.GetValue(TDorvexPreset::kRfLoFreq), 10700);
  EXPECT_EQ(sat.GetValue(TDorvexPreset::kDemodRate), 0);
  EXPECT_EQ(sat.Audio(2).GetValue(TDorvexAudio::kMode), -1);
  EXPECT_EQ(sat.Audio(3).GetValue(TDorvexAudio::kPidmodePid), 32);
}

TEST_F(PresetIni, MissingTypeMeansFerolo) {
  // The section has no Type key. The ferolo preset accepts it as its own type, and the dorvex
  // preset refuses it with ModelError.
  WriteSection("Preset_7", {{"Name", "x"}});
  TFeroloPreset fm;
  EXPECT_NO_THROW(fm.LoadFromIni(*ini_, "7"));
  TDorvexPreset sat;
  EXPECT_THROW(sat.LoadFromIni(*ini_, "7"), ModelError);
}

// One row per preset family: the type word and the keys that must survive a load followed by a
// save.
struct IniCase {
  std::string type;        // the class to build
  KeyValues section;       // what the file holds besides Type
};

// Every key a preset keeps, loaded and saved again, comes back unchanged;
// the type word is read in any case and written lower-case.
TEST_F(PresetIni, SectionsRoundTripThroughLoadAndSave) {
  // The type words are written in mixed case on purpose, to check that they are read in any case
  // and saved lower-case.
  const std::vector<IniCase> cases = {
      {"FEROLO",
       {{"RF_Frequency", "10170"}, {"RF_Input", "2"}, {"Filter_IFMPX", "0"},
        {"Filter_Stereo", "35"}, {"Audio_Testtone", "0"}}},
      {"Dorvex",
       {{"RF_Freq", "1234"}, {"RF_LO_Freq", "9750"}, {"RF_LNB", "1"}, {"RF_Polarisation", "1"},
        {"Demod_Mode", "1"}, {"Demod_Rate", "27500"}, {"Demod_Puncture_Rate", "3"},
        {"Audio1_Mode", "1"}, {"Audio1_Level", "-6"}, {"Audio1_Out", "2"}, {"Audio1_PidmodePid", "101"},
        {"Audio2_Mode", "0"}, {"Audio2_Level", "3"}, {"Audio2_Out", "1"}, {"Audio2_PidmodePid", "102"},
        {"Audio3_Mode", "-1"}, {"Audio3_Level", "0"}, {"Audio3_Out", "3"}, {"Audio3_PidmodePid", "103"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    KeyValues section = c.section;
    // Type, Name and LastChanged are put in front of each case's keys. LastChanged is loaded but
    // not compared after the save.
    section.insert(section.begin(), {{"Type", c.type}, {"Name", "Station"}, {"LastChanged", "39815,5"}});
    WriteSection("Preset_AbC", section);
    auto preset = CreatePreset(c.type);
    // The id "AbC" comes back as "abc", so the save goes to Preset_abc. Erasing the loaded section
    // first means every value read below was written by SaveToIni.
    preset->LoadFromIni(*ini_, "AbC");
    EXPECT_EQ(preset->Id(), "abc");
    ini_->EraseSection("Preset_AbC");

    preset->SaveToIni(*ini_);
    EXPECT_EQ(ini_->ReadString("Preset_abc", "Type", ""), AsciiLower(c.type));
    EXPECT_EQ(ini_->ReadString("Preset_abc", "Name", ""), "Station");
    // The default "<missing>" makes an absent key fail visibly, as distinct from a key saved with
    // an empty value.
    for (const auto& [key, value] : c.section)
      EXPECT_EQ(ini_->ReadString("Preset_abc", key, "<missing>"), value) << key;
    ini_->EraseSection("Preset_abc");
  }
}

TEST_F(PresetIni, TypeOfTheOtherFamilyIsRefusedAfterTheElementPart) {
  WriteSection("Preset_9", {{"Type", "Dorvex"}, {"Name", "Sat"}, {"RF_Frequency", "9000"}});
  TFeroloPreset fm;
  try {
    // The element part (Name) is read before the type word is checked, and the type is checked
    // before any ferolo key. The checks after the catch fix that order: Name becomes "Sat", while
    // RF_Frequency stays 8750 and does not take 9000.
    fm.LoadFromIni(*ini_, "9");
    FAIL() << "no error";
  } catch (const ModelError& error) {
    EXPECT_STREQ(error.what(), "Preset type does not match INI-Value!");
  }
  EXPECT_EQ(fm.GetText(TElement::kName), "Sat");
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kRfFrequency), 8750);
}

TEST_F(PresetIni, SaveWritesTheTestToneThatTheListNeverCarries) {
  TFeroloPreset fm;
  // The id "5" names the section Preset_5. Audio_Testtone is written there even though
  // GetPropertyList never lists it.
  fm.SetText(TElement::kId, "5");
  fm.SetValue(TFeroloPreset::kAudioTesttone, 1);
  fm.SaveToIni(*ini_);
  EXPECT_EQ(ini_->ReadString("Preset_5", "Audio_Testtone", ""), "1");
  EXPECT_EQ(ini_->ReadString("Preset_5", "Type", ""), "ferolo");
}

// ---- property lists ----

ItemList ListOf(const KeyValues& values) {
  // Items are added in the given order, each as "key=value", so the preset sees the keys in
  // exactly the order and spelling of the case.
  ItemList list;
  for (const auto& [key, value] : values) list.Add(key + "=" + value);
  return list;
}

struct ListCase {
  std::string name;
  std::string type;
  KeyValues sent;       // list given to SetPropertyList
  // An expected value of "" means the key must be missing from the list. A key whose value is
  // truly empty therefore cannot be checked this way.
  KeyValues expected;   // items of GetPropertyList afterwards ("" = absent)
};

TEST(PresetList, ListsAreReadAndWrittenByKey) {
  // A fixed clock keeps every run of these cases on the same current time.
  ScopedClock clock(std::make_shared<FixedClock>(40000.25));
  // Keys are matched in any case but listed in their own spelling: rf_lo_freq comes back as
  // RF_Lo_Freq. A value that does not parse ("abc") or is empty leaves the old value, so 8750 and
  // 1 stay. The list carries Filter_StereoTreshhold and never Filter_Stereo or Audio_Testtone.
  const std::vector<ListCase> cases = {
      {"fm values", "ferolo",
       {{"Id", "12"}, {"Name", "Eins"}, {"RF_Frequency", "9060"}, {"RF_Input", "2"},
        {"Filter_IFMPX", "0"}, {"Filter_StereoTreshhold", "42"}},
       {{"Id", "12"}, {"Name", "Eins"}, {"Type", "ferolo"}, {"RF_Frequency", "9060"}, {"RF_Input", "2"},
        {"Filter_IFMPX", "0"}, {"Filter_StereoTreshhold", "42"}, {"Audio_Testtone", ""},
        {"Filter_Stereo", ""}}},
      {"keys in other case", "ferolo",
       {{"rf_frequency", "10000"}, {"FILTER_STEREOTRESHHOLD", "5"}, {"type", "FEROLO"}},
       {{"RF_Frequency", "10000"}, {"Filter_StereoTreshhold", "5"}, {"Type", "ferolo"}}},
      {"missing and malformed keep the value", "ferolo",
       {{"RF_Frequency", "abc"}, {"RF_Input", ""}},
       {{"RF_Frequency", "8750"}, {"RF_Input", "1"}, {"Filter_IFMPX", "2"}, {"Comment", ""}}},
      {"sat values and channels", "dorvex",
       {{"RF_Freq", "1100"}, {"rf_lo_freq", "9750"}, {"Demod_Rate", "27500"}, {"Audio2_Mode", "1"},
        {"Audio2_PidmodePid", "201"}, {"audio3_level", "-3"}},
       {{"Type", "dorvex"}, {"RF_Freq", "1100"}, {"RF_Lo_Freq", "9750"}, {"Demod_Rate", "27500"},
        {"RF_LNB", "0"}, {"Audio1_Mode", "-1"}, {"Audio2_Mode", "1"}, {"Audio2_PidmodePid", "201"},
        {"Audio3_Level", "-3"}, {"Audio3_PidmodePid", "32"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto preset = CreatePreset(c.type);
    const ItemList sent = ListOf(c.sent);
    // SetPropertyList answers 0 when it takes the list and 1 when it refuses it. force is false
    // here.
    ASSERT_EQ(preset->SetPropertyList(&sent, false), 0);
    const ItemList got = preset->GetPropertyList();
    for (const auto& [key, value] : c.expected) {
      if (value.empty()) EXPECT_FALSE(got.HasKey(key)) << key;
      else EXPECT_EQ(got.Value(key), value) << key;
    }
    // The list the preset gives is accepted by a fresh copy and reproduces it.
    auto copy = CreatePreset(c.type);
    ASSERT_EQ(copy->SetPropertyList(&got, false), 0);
    EXPECT_EQ(copy->GetPropertyList(), got);
  }
}

TEST(PresetList, PropertyListKeepsTheDocumentedOrder) {
  TFeroloPreset fm;
  fm.SetText(TElement::kId, "1");
  fm.SetText(TElement::kName, "n");
  fm.SetText(TElement::kLastChanged, "4");
  const ItemList list = fm.GetPropertyList();
  std::vector<std::string> keys;
  for (size_t i = 0; i < list.Count(); ++i) keys.push_back(list.NameAt(i));
  // Type always follows the three element keys. Comment is missing because it is empty, and
  // Audio_Testtone and Filter_Stereo are never listed.
  EXPECT_EQ(keys, (std::vector<std::string>{"Id", "Name", "LastChanged", "Type", "RF_Frequency", "RF_Input",
                                            "Filter_IFMPX", "Filter_StereoTreshhold"}));
}

TEST(PresetList, ListNeverChangesTheTestTone) {
  TFeroloPreset fm;
  fm.SetValue(TFeroloPreset::kAudioTesttone, 1);
  // Audio_Testtone=0 is ignored, while RF_Frequency from the same list is applied. The tone
  // changes only through SetValue or the INI.
  const ItemList list{"Audio_Testtone=0", "RF_Frequency=9000"};
  ASSERT_EQ(fm.SetPropertyList(&list, true), 0);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kAudioTesttone), 1);
  EXPECT_EQ(fm.GetValue(TFeroloPreset::kRfFrequency), 9000);
}

TEST(PresetList, TypeOfAnotherFamilyIsRefusedAndChangesNothing) {
  // The refusal must hold both with and without force.
  for (bool force : {false, true}) {
    TFeroloPreset fm;
    fm.SetText(TElement::kName, "old");
    fm.SetText(TElement::kLastChanged, "1");
    const ItemList list{"Type=dorvex", "LastChanged=1", "Name=new", "RF_Frequency=9000"};
    // The type is checked before the stamp and the values. Name, LastChanged, RF_Frequency and the
    // preset type all stay as they were.
    EXPECT_EQ(fm.SetPropertyList(&list, force), 1);
    // AcceptsTypeOf answers the same type question on its own, without changing the preset.
    EXPECT_FALSE(fm.AcceptsTypeOf(list));
    EXPECT_EQ(fm.GetText(TElement::kName), "old");
    EXPECT_EQ(fm.GetText(TElement::kLastChanged), "1");
    EXPECT_EQ(fm.GetValue(TFeroloPreset::kRfFrequency), 8750);
    EXPECT_EQ(fm.GetPresetType(), "ferolo");
  }
  TDorvexPreset sat;
  const ItemList ferolo{"Type=ferolo", "Audio1_Mode=1"};
  // The refusal works the other way too: a dorvex preset refuses a ferolo list, and channel 1
  // keeps mode -1.
  EXPECT_EQ(sat.SetPropertyList(&ferolo, false), 1);
  EXPECT_EQ(sat.Audio(1).GetValue(TDorvexAudio::kMode), -1);
}

TEST(PresetList, RejectedStampChangesNoValue) {
  TDorvexPreset sat;
  sat.SetText(TElement::kLastChanged, "2");
  const ItemList list{"LastChanged=1", "RF_Freq=5", "Audio1_Mode=1"};
  // With force false, a LastChanged of 1 against the preset's 2 refuses the whole list. Neither
  // RF_Freq nor the channel mode changes.
  EXPECT_EQ(sat.SetPropertyList(&list, false), 1);
  EXPECT_EQ(sat.GetValue(TDorvexPreset::kRfFreq), 0);
  EXPECT_EQ(sat.Audio(1).GetValue(TDorvexAudio::kMode), -1);
  // A null list is refused even with force set.
  EXPECT_EQ(sat.SetPropertyList(nullptr, true), 1);
}

// ---- column texts ----

struct ColumnCase {
  int column;
  bool sort_key;
  std::string text;
};

TEST(PresetColumns, FeroloTexts) {
  TFeroloPreset fm;
  fm.SetText(TElement::kName, "Eins");
  fm.SetText(TElement::kComment, "note");
  fm.SetValue(TFeroloPreset::kRfFrequency, 9060);
  fm.SetValue(TFeroloPreset::kRfInput, 2);
  fm.SetValue(TFeroloPreset::kFilterIfMpx, 1);
  // Column 1 shows the frequency in steps of 10 kHz as MHz with a comma, so 9060 gives "90,60
  // MHz". Its sort key is five digits, zero-padded: "09060". Column 2 is the antenna, column 3 the
  // IF/MPX filter and column 4 the comment. Any other column, including -1, gives "*** ERROR ***".
  const std::vector<ColumnCase> cases = {
      {0, false, "Eins"}, {1, false, "90,60 MHz"}, {1, true, "09060"}, {2, false, "Antenne B"},
      {3, false, "180/100 kHz (narrow)"}, {4, false, "note"}, {5, false, "*** ERROR ***"},
      {-1, false, "*** ERROR ***"},
  };
  for (const auto& c : cases) EXPECT_EQ(fm.GetColumnText(c.column, c.sort_key), c.text) << c.column;
  // GetColumnValue(2) gives the raw RF input "2", not the antenna text, while column 1 gives the
  // same text as GetColumnText.
  EXPECT_EQ(fm.GetColumnValue(2), "2");
  EXPECT_EQ(fm.GetColumnValue(1), "90,60 MHz");

  fm.SetValue(TFeroloPreset::kRfFrequency, 8705);
  // 8705 gives "87,05": the two digits after the comma keep their leading zero.
  EXPECT_EQ(fm.GetColumnText(1, false), "87,05 MHz");
  fm.SetValue(TFeroloPreset::kFilterIfMpx, 0);
  EXPECT_EQ(fm.GetColumnText(3, false), "180/15 kHz (mono)");
  fm.SetValue(TFeroloPreset::kFilterIfMpx, 2);
  EXPECT_EQ(fm.GetColumnText(3, false), "240/100 kHz (wide)");
  fm.SetValue(TFeroloPreset::kFilterIfMpx, 9);
  // A filter value outside 0 to 2 gives empty text, not the error marker used for unknown columns.
  EXPECT_EQ(fm.GetColumnText(3, false), "");
}

TEST(PresetColumns, AntennaLetterStaysValidText) {
  TFeroloPreset fm;
  // The letter's code is 64 plus the RF input, so input 1 gives A (65).
  fm.SetValue(TFeroloPreset::kRfInput, 1);
  EXPECT_EQ(fm.GetColumnText(2, false), "Antenne A");
  fm.SetValue(TFeroloPreset::kRfInput, 64);  // code 128: the euro sign in 1252
  EXPECT_EQ(fm.GetColumnText(2, false), "Antenne \u20ac");
  fm.SetValue(TFeroloPreset::kRfInput, 1000);
  // Both 1000 and -60 give "?" rather than a character outside the single-byte range or a control
  // character (code 4 for -60).
  EXPECT_EQ(fm.GetColumnText(2, false), "Antenne ?");
  fm.SetValue(TFeroloPreset::kRfInput, -60);
  EXPECT_EQ(fm.GetColumnText(2, false), "Antenne ?");
}

TEST(PresetColumns, DorvexTexts) {
  TDorvexPreset sat;
  // Column 1 shows RF_Freq in whole MHz, without a comma, and pads it to five digits as the sort
  // key.
  sat.SetValue(TDorvexPreset::kRfFreq, 1234);
  sat.SetValue(TDorvexPreset::kRfLoFreq, 9750);
  sat.SetValue(TDorvexPreset::kDemodMode, 1);
  sat.Audio(1).SetValue(TDorvexAudio::kMode, -1);
  sat.Audio(2).SetValue(TDorvexAudio::kMode, 0);
  sat.Audio(3).SetValue(TDorvexAudio::kMode, 3);
  sat.Audio(3).SetValue(TDorvexAudio::kPidmodePid, 101);
  // Column 3 joins the three channels with "/": mode -1 shows "-", mode 0 shows "Aus", and other
  // modes show the channel's PID.
  const std::vector<ColumnCase> cases = {
      {1, false, "1234 MHz"}, {1, true, "01234"}, {2, false, "9750 MHz/QPSK"}, {3, false, "-/Aus/101"},
      {7, false, "*** ERROR ***"},
  };
  for (const auto& c : cases) EXPECT_EQ(sat.GetColumnText(c.column, c.sort_key), c.text) << c.column;
  EXPECT_EQ(sat.GetColumnValue(1), "1234 MHz");

  // With RF_LNB set, column 2 shows the polarisation (0 vertikal, 1 horizontal) in place of the LO
  // frequency. After the slash comes the demod mode, 0 BPSK and 1 QPSK.
  sat.SetValue(TDorvexPreset::kRfLnb, 1);
  sat.SetValue(TDorvexPreset::kDemodMode, 0);
  EXPECT_EQ(sat.GetColumnText(2, false), "vertikal/BPSK");
  sat.SetValue(TDorvexPreset::kRfPolarisation, 1);
  EXPECT_EQ(sat.GetColumnText(2, false), "horizontal/BPSK");
  sat.SetValue(TDorvexPreset::kRfPolarisation, 2);
  sat.SetValue(TDorvexPreset::kDemodMode, 5);
  // An unknown polarisation gives the error marker, and an unknown demod mode gives nothing after
  // the slash.
  EXPECT_EQ(sat.GetColumnText(2, false), "*** ERROR ***/");
}

// ---- conflicts ----

std::shared_ptr<TDorvexPreset> Sat(const std::string& id, std::array<int, 3> modes) {
  // modes[n - 1] fills channel n, because channels are numbered from 1 and the array from 0.
  auto preset = std::make_shared<TDorvexPreset>();
  preset->SetText(TElement::kId, id);
  for (int n = 1; n <= 3; ++n) preset->Audio(n).SetValue(TDorvexAudio::kMode, modes[n - 1]);
  return preset;
}

TEST(PresetConflicts, DorvexPresetsShareATransponderOnSeparateChannels) {
  struct Case {
    std::array<int, 3> a, b;
    bool conflict;
  };
  // All reception values are equal, so only the channel modes decide. Each case is checked in both
  // directions. A channel used on one side and switched off (0) on the other still conflicts, but
  // a channel switched off on both sides does not.
  const std::vector<Case> cases = {
      {{1, -1, -1}, {-1, 1, -1}, false},   // different channels
      {{1, -1, -1}, {0, 1, -1}, true},     // b uses channel 1, switched off
      {{0, 1, -1}, {0, -1, 1}, false},     // both have channel 1 off
      {{1, -1, -1}, {1, -1, -1}, true},    // same channel on
      {{-1, -1, -1}, {-1, -1, -1}, false}, // nothing used
  };
  for (const auto& c : cases) {
    auto a = Sat("a", c.a);
    auto b = Sat("b", c.b);
    EXPECT_EQ(a->ConflictsWith(*b), c.conflict);
    EXPECT_EQ(b->ConflictsWith(*a), c.conflict);
  }
}

TEST(PresetConflicts, DorvexReceptionDifferenceConflicts) {
  // Each reception value from kRfFreq to kDemodPunctureRate is changed by one, one at a time, on
  // presets whose channels do not overlap, so the difference alone must cause the conflict. The
  // loop relies on these indexes being contiguous.
  for (int index = TDorvexPreset::kRfFreq; index <= TDorvexPreset::kDemodPunctureRate; ++index) {
    auto a = Sat("a", {1, -1, -1});
    auto b = Sat("b", {-1, 1, -1});
    b->SetValue(index, a->GetValue(index) + 1);
    EXPECT_TRUE(a->ConflictsWith(*b)) << index;
  }
}

TEST(PresetConflicts, SamePresetNeverConflictsOtherFamilyAlwaysDoes) {
  auto sat = Sat("a", {1, 1, 1});
  // A preset never conflicts with itself. Two ferolo presets with different ids conflict, and
  // presets of different families conflict in both directions.
  EXPECT_FALSE(sat->ConflictsWith(*sat));
  TFeroloPreset fm1, fm2;
  fm1.SetText(TElement::kId, "1");
  fm2.SetText(TElement::kId, "2");
  EXPECT_FALSE(fm1.ConflictsWith(fm1));
  EXPECT_TRUE(fm1.ConflictsWith(fm2));
  EXPECT_TRUE(sat->ConflictsWith(fm1));
  EXPECT_TRUE(fm1.ConflictsWith(*sat));
  fm2.SetText(TElement::kId, "1");  // equal ids are the same preset
  // Identity goes by id, so two objects with the same id count as one preset.
  EXPECT_FALSE(fm1.ConflictsWith(fm2));
}

// A booking thread compares presets while a "write" renames one of them;
// run under the thread sanitizer this shows any unguarded read of the id.
TEST(PresetConflicts, ComparingWhileRenamingIsSafe) {
  TFeroloPreset renamed, other;
  // "fixed" never equals any "name-i", so every comparison must report a conflict while the id
  // changes.
  other.SetText(TElement::kId, "fixed");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // stop lets the writer end early once the main loop is done, and join waits for it before the
    // presets leave scope.
    for (int i = 0; i < 2000 && !stop; ++i) renamed.SetText(TElement::kId, "name-" + std::to_string(i));
  });
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(other.ConflictsWith(renamed));
  stop = true;
  writer.join();
}

TEST(PresetChannels, AssignCopiesAllFourValues) {
  TDorvexAudio a, b;
  // a holds 10 to 13 at indexes 0 to 3. Assigning b to itself must keep 13 at kPidmodePid.
  for (int i = 0; i < 4; ++i) a.SetValue(i, 10 + i);
  b.Assign(a);
  EXPECT_EQ(b.Values(), a.Values());
  b.Assign(b);
  EXPECT_EQ(b.GetValue(TDorvexAudio::kPidmodePid), 13);
}

}  // namespace
}  // namespace korvane
