// The operator program's settings file: defaults of a missing file, a
// written file read back, values out of their ranges, and the rules of the
// grid headers (unique column ids, the sort mark).
#include "client/core/client_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using test::TempDir;

// Collects the column ids of a header in position order, so a test can compare a grid's whole
// column arrangement as one vector.
std::vector<int> Ids(const GridHeaderSettings& header) {
  std::vector<int> ids;
  for (const auto& column : header.columns) ids.push_back(column.id);
  return ids;
}

// Parses INI text held in memory instead of a file on disk, so the range and id cases need no
// temporary directory; the texts use CRLF line ends.
ClientSettingsFile LoadText(const std::string& ini_text) {
  return LoadClientSettings(*IniFile::FromBytes(ini_text));
}

// The fresh temporary directory holds no file yet, so every value checked below must come from the
// loader's defaults.
TEST(ClientSettingsFile, AMissingFileGivesTheDefaults) {
  TempDir dir;
  IniFile ini(dir.File("Korvanegui.ini"));
  const ClientSettingsFile file = LoadClientSettings(ini);
  const TSettings& s = file.settings;

  EXPECT_EQ(s.FConflictHigh, 0x00FFFF);
  EXPECT_EQ(s.FConflictHighHi, 0x008080);
  EXPECT_EQ(s.FConflictLow, 0x0000FF);
  EXPECT_EQ(s.FConflictLowHi, 0x000080);
  EXPECT_EQ(s.FRunning, 0x00FF00);
  EXPECT_EQ(s.FRunningHi, 0x008000);
  EXPECT_EQ(s.FInactiveText, 0x808080);
  EXPECT_TRUE(s.FOverlay);
  EXPECT_EQ(s.FPresetFerolo, 0xFFFFFF);
  EXPECT_EQ(s.FPresetFeroloHi, -13);
  EXPECT_EQ(s.FPresetDorvex, 0xC0C0C0);
  EXPECT_EQ(s.FPresetDorvexHi, 0x800080);

  EXPECT_EQ(s.FDisplay, 2);
  EXPECT_EQ(s.FRdsPart, 10);
  EXPECT_EQ(s.FRdsFull, 60);
  EXPECT_EQ(s.FFeroloPoll, 60);
  EXPECT_EQ(s.FTransmitDelay, 2);
  EXPECT_EQ(s.FDefaultBookingDuration, 60);

  // Each of the four fonts defaults to an empty family and size 0, which the messages read as the
  // desktop's font, and to a plain style.
  for (const TSetFont* font : {&s.FListFont, &s.FPrintFont, &s.FPrintHeaderFont, &s.FPrintFooterFont}) {
    EXPECT_EQ(font->FFontName, "") << "the desktop's family";
    EXPECT_EQ(font->FFontSize, 0) << "the desktop's size";
    EXPECT_FALSE(font->FFontBold);
    EXPECT_FALSE(font->FFontItalic);
  }
  // All four page margins share one default of 2500.
  for (int margin : {s.FPageLeft, s.FPageTop, s.FPageBottom, s.FPageRight}) EXPECT_EQ(margin, 2500);
  EXPECT_EQ(s.FSchupoFile, "");  // the sound shipped with the program
  EXPECT_FALSE(s.FShowTunerPresets);

  const WindowSettings& w = file.window;
  EXPECT_EQ(w.host, "127.0.0.1");
  EXPECT_EQ(w.port, 54321);
  EXPECT_EQ(w.top, 165);
  EXPECT_EQ(w.left, 411);
  EXPECT_EQ(w.width, 865);
  EXPECT_EQ(w.height, 705);
  EXPECT_EQ(w.current_tab, 1);
  // The default order is the identity: position i shows column id i, with six booking columns and
  // five preset columns.
  EXPECT_EQ(Ids(w.booking_header), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Ids(w.preset_header), (std::vector<int>{0, 1, 2, 3, 4}));
  for (const auto* header : {&w.booking_header, &w.preset_header}) {
    // The width is optional, and a default header has no stored width for any column.
    for (const auto& column : header->columns) EXPECT_FALSE(column.width) << "the grid fits it to its contents";
    EXPECT_EQ(header->sort_position, 0);  // no sort keys: the first column carries mark 0
    EXPECT_EQ(header->sort_direction, 0);
  }
}

// Only widths the operator set are in the file: a column without one is
// fitted to its contents, and saving it removes a width stored earlier.
// An empty or negative width reads as none.
TEST(ClientSettingsFile, OnlyTheOperatorsColumnWidthsAreStored) {
  TempDir dir;
  const std::string path = dir.File("Korvanegui.ini");
  {
    IniFile ini(path);
    // Positions 0 to 4 get a key and position 5 gets none, so the sixth column covers the absent
    // key; a stored 0 is kept as a width, unlike the empty and the negative value.
    ini.WriteString("settings", "Booking_Col_0_Width", "120");
    ini.WriteString("settings", "Booking_Col_1_Width", "");
    ini.WriteString("settings", "Booking_Col_2_Width", "-5");
    ini.WriteString("settings", "Booking_Col_3_Width", "0");
    ini.WriteString("settings", "Booking_Col_4_Width", "300");
  }
  // The braces above close the writing IniFile before the file is opened again here.
  ClientSettingsFile file = LoadClientSettings(IniFile(path));
  std::vector<std::optional<int>> widths;
  for (const auto& column : file.window.booking_header.columns) widths.push_back(column.width);
  // Traced: 120 and 300 stay as stored, the empty value at 1 and the -5 at 2 read as none, the 0
  // at 3 is kept, and position 5 had no key.
  EXPECT_EQ(widths, (std::vector<std::optional<int>>{120, std::nullopt, std::nullopt, 0, 300, std::nullopt}));

  // After this reset only positions 3 and 4 still hold a width, so the save must drop both the 120
  // written earlier and the keys of the other positions.
  file.window.booking_header.columns[0].width.reset();  // handed back to fitting
  {
    IniFile ini(path);
    SaveClientSettings(ini, file);
  }
  IniFile saved(path);
  for (int position = 0; position < kBookingColumnCount; ++position) {
    const std::string key = "Booking_Col_" + std::to_string(position) + "_Width";
    // A width key must exist exactly for positions 3 and 4, while every position keeps its _ID key
    // even when its width key is removed.
    EXPECT_EQ(saved.ValueExists("settings", key), position == 3 || position == 4) << key;
    EXPECT_TRUE(saved.ValueExists("settings", "Booking_Col_" + std::to_string(position) + "_ID")) << position;
  }
  EXPECT_EQ(saved.ReadInteger("settings", "Booking_Col_4_Width", -1), 300);
}

// The desktop's font (the default) stays the desktop's across a save; the
// Windows default that earlier versions wrote to every file reads as the
// desktop's font too; any font an operator chose stays as stored.
TEST(ClientSettingsFile, TheDesktopsFontStaysTheDesktopsAndStoredFontsStay) {
  TempDir dir;
  const std::string path = dir.File("Korvanegui.ini");
  {
    IniFile ini(path);
    // Saves the defaults loaded from the still missing file into that file, so the desktop's font
    // goes through one write and one read.
    SaveClientSettings(ini, LoadClientSettings(ini));
  }
  // TSetFont{} is the empty family, size 0, neither bold nor italic, the same values the defaults
  // test expects.
  EXPECT_EQ(LoadClientSettings(IniFile(path)).settings.FListFont, TSetFont{});

  // The [font] prefixes none, pr_, prh_ and prf_ belong to the list, print, print header and print
  // footer fonts, as the expectations below pair them.
  const ClientSettingsFile old = LoadText(
      "[font]\r\nname=MS Sans Serif\r\nsize=8\r\nbold=0\r\nitalic=0\r\n"
      "pr_name=MS Sans Serif\r\npr_size=10\r\n"
      "prh_name=MS Sans Serif\r\nprh_size=8\r\nprh_bold=1\r\n"
      "prf_name=DejaVu Serif\r\nprf_size=\r\n");
  // The list font's entry is exactly the old default and so reads as the desktop's font; the print
  // font differs in size and the header font in bold, so both stay as stored.
  EXPECT_EQ(old.settings.FListFont, TSetFont{}) << "the old default";
  EXPECT_EQ(old.settings.FPrintFont, (TSetFont{"MS Sans Serif", 10, false, false})) << "chosen: another size";
  EXPECT_EQ(old.settings.FPrintHeaderFont, (TSetFont{"MS Sans Serif", 8, true, false})) << "chosen: bold";
  // An empty prf_size reads as size 0, the desktop's size, while the stored family is kept.
  EXPECT_EQ(old.settings.FPrintFooterFont, (TSetFont{"DejaVu Serif", 0, false, false})) << "the desktop's size";
}

// A file without the window's bounds lets the window choose its first size;
// one with any of them (every file the program wrote) uses them.
TEST(ClientSettingsFile, TheWindowsBoundsCountAsStoredOnceTheFileHoldsThem) {
  struct Case {
    const char* ini;
    bool stored;
  };
  // Only Form_ keys inside [settings] count: other [settings] keys and a Form_Width in [global] do
  // not; one bound is enough, and section and key names match without regard to case.
  const Case cases[] = {
      {"", false},
      {"[settings]\r\nCurrent_Tab=2\r\nBooking_Col_0_Width=90\r\n", false},
      {"[global]\r\nForm_Width=900\r\n", false},
      {"[settings]\r\nForm_Width=900\r\n", true},
      {"[SETTINGS]\r\nform_top=10\r\n", true},
      {"[settings]\r\nForm_Top=10\r\nForm_Left=20\r\nForm_Width=900\r\nForm_Height=600\r\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowBoundsStored(*IniFile::FromBytes(c.ini)), c.stored) << c.ini;

  TempDir dir;
  IniFile ini(dir.File("Korvanegui.ini"));
  EXPECT_FALSE(WindowBoundsStored(ini));
  // Saving what was loaded from a missing file already writes the bounds.
  SaveClientSettings(ini, LoadClientSettings(ini));
  EXPECT_TRUE(WindowBoundsStored(ini)) << "the program writes its bounds at close";
}

TEST(ClientSettingsFile, AWrittenFileReadsBackEqual) {
  TempDir dir;
  const std::string path = dir.File("Korvanegui.ini");
  // Starts from the defaults of a missing file and sets fields at or near their range edges, such
  // as display 120, rds_part 3600, duration 32767 and a zero margin, so the round trip is not
  // rejected by clamping at load.
  ClientSettingsFile written = LoadClientSettings(IniFile(path));
  TSettings& s = written.settings;
  s.FConflictHigh = 0x123456;
  s.FRunningHi = -5;  // a system colour stays a number
  s.FPresetDorvexHi = 0;
  s.FInactiveText = 0x010203;
  s.FOverlay = false;
  s.FDisplay = 120;
  s.FRdsPart = 3600;
  s.FRdsFull = 61;
  s.FFeroloPoll = 90;
  s.FTransmitDelay = 5;
  s.FDefaultBookingDuration = 32767;
  s.FPageLeft = 0;
  s.FPageRight = 1234;
  s.FListFont = {"DejaVu Sans", 11, true, false};
  s.FPrintFont = {"Schöne Schrift", 9, false, true};
  s.FPrintHeaderFont = {"Liberation Serif", 14, true, true};
  s.FPrintFooterFont = {"Mono", 1, false, false};
  s.FSchupoFile = "/home/op/Töne/alarm 1.wav";
  s.FShowTunerPresets = true;
  WindowSettings& w = written.window;
  w.top = -20;
  w.left = 1900;
  w.width = 1000;
  w.height = 600;
  w.current_tab = 2;
  // Booking ids in reverse order with widths of 0, none and small values; position 3 has no width
  // and must read back as none.
  w.booking_header.columns = {{5, 80}, {4, 0}, {3, 120}, {2, std::nullopt}, {1, 7}, {0, 300}};
  w.booking_header.sort_position = 3;
  w.booking_header.sort_direction = 1;
  w.preset_header.columns = {{1, 60}, {0, 61}, {2, 62}, {4, 63}, {3, 64}};
  w.preset_header.sort_position = 4;
  w.preset_header.sort_direction = 0;
  {
    IniFile ini(path);
    SaveClientSettings(ini, written);
  }

  IniFile reread(path);
  // Comparing the whole struct also covers the optional widths and both sort marks set above.
  EXPECT_EQ(LoadClientSettings(reread), written);
  // The file's own spelling: keys with blanks, booleans as 1/0, a system
  // colour as its negative number; Host and Port are never written.
  EXPECT_EQ(reread.ReadString("settings", "show tuner presets", ""), "1");
  EXPECT_EQ(reread.ReadString("color", "overlay", ""), "0");
  EXPECT_EQ(reread.ReadString("color", "running_hi", ""), "-5");
  EXPECT_EQ(reread.ReadString("printer page", "right", ""), "1234");
  EXPECT_EQ(reread.ReadString("Schupo", "AudioFile", ""), "/home/op/Töne/alarm 1.wav");
  EXPECT_EQ(reread.ReadString("font", "prh_name", ""), "Liberation Serif");
  EXPECT_EQ(reread.ReadString("settings", "Booking_Col_2_ID", ""), "3");
  EXPECT_FALSE(reread.ValueExists("global", "Host"));
  EXPECT_FALSE(reread.ValueExists("global", "Port"));
  // The sections come back in the order the save writes them, and no [global] section appears.
  EXPECT_EQ(reread.ReadSections(),
            (std::vector<std::string>{"settings", "color", "timings", "font", "printer page", "Schupo"}));
}

TEST(ClientSettingsFile, ValuesOutsideTheDialogsRangesAreClampedAtLoad) {
  struct Case {
    std::string ini;
    // A pointer to an int member of TSettings, so one table can check a different timing field in
    // each case.
    int TSettings::*field;
    int expected;
  };
  // A value outside the range becomes the nearer bound, e.g. rds_part 1 gives 2 and 99999 gives
  // 3600; ferolo_poll 0 and -5 both give 60, which is also its default.
  const std::vector<Case> cases = {
      {"[timings]\r\ndisplay=0\r\n", &TSettings::FDisplay, 2},
      {"[timings]\r\ndisplay=121\r\n", &TSettings::FDisplay, 120},
      {"[timings]\r\nrds_part=1\r\n", &TSettings::FRdsPart, 2},
      {"[timings]\r\nrds_part=99999\r\n", &TSettings::FRdsPart, 3600},
      {"[timings]\r\nrds_full=59\r\n", &TSettings::FRdsFull, 60},
      {"[timings]\r\nrds_full=3601\r\n", &TSettings::FRdsFull, 3600},
      {"[timings]\r\nferolo_poll=0\r\n", &TSettings::FFeroloPoll, 60},
      {"[timings]\r\nferolo_poll=-5\r\n", &TSettings::FFeroloPoll, 60},
      {"[timings]\r\nferolo_poll=7200\r\n", &TSettings::FFeroloPoll, 3600},
      {"[timings]\r\ntransmit_delay=0\r\n", &TSettings::FTransmitDelay, 1},
      {"[timings]\r\ntransmit_delay=11\r\n", &TSettings::FTransmitDelay, 10},
      {"[timings]\r\ndefault_booking_duration=0\r\n", &TSettings::FDefaultBookingDuration, 1},
      {"[timings]\r\ndefault_booking_duration=40000\r\n", &TSettings::FDefaultBookingDuration, 32767},
      // No number: the default.
      {"[timings]\r\nferolo_poll=zehn\r\n", &TSettings::FFeroloPoll, 60},
      {"[timings]\r\ndisplay=\r\n", &TSettings::FDisplay, 2},
      // In range: as stored.
      {"[timings]\r\ntransmit_delay=7\r\n", &TSettings::FTransmitDelay, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadText(c.ini).settings.*c.field, c.expected) << c.ini;

  // Current_Tab 7 falls back to 2, the highest tab; font sizes of 0 and -3 become 1, unlike an
  // empty size, which reads as the desktop's size 0.
  const ClientSettingsFile odd = LoadText(
      "[settings]\r\nCurrent_Tab=7\r\n[font]\r\nsize=0\r\npr_size=-3\r\nprh_size=12\r\n");
  EXPECT_EQ(odd.window.current_tab, 2);
  EXPECT_EQ(odd.settings.FListFont.FFontSize, 1);
  EXPECT_EQ(odd.settings.FPrintFont.FFontSize, 1);
  EXPECT_EQ(odd.settings.FPrintHeaderFont.FFontSize, 12);
  EXPECT_EQ(LoadText("[settings]\r\nCurrent_Tab=-1\r\n").window.current_tab, 0);
}

TEST(ClientSettingsFile, ColumnIdsAreUniqueAfterLoad) {
  struct Case {
    std::vector<std::string> booking_ids, preset_ids;  // "" leaves the key out
    std::vector<int> booking_expected, preset_expected;
  };
  // Third booking case traced: 7 lies outside 0..5, counts as taken and moves on to (7+1) mod 6 =
  // 2; -1 moves on to 0; the first 0 finds 0 taken and takes 1; the next 0 passes 0, 1 and 2 to 3.
  // In the fourth, 2147483647 gives 2 and -2147483648 gives 5 without overflow, and each missing
  // key starts from its own position, so position 4 wraps past 4 and 5 to 0.
  const std::vector<Case> cases = {
      // A taken id moves on to the next free one.
      {{"2", "2", "4", "0", "1", "5"}, {}, {2, 3, 4, 0, 1, 5}, {0, 1, 2, 3, 4}},
      {{"5", "5", "5", "5", "5", "5"}, {"4", "4", "4", "4", "4"}, {5, 0, 1, 2, 3, 4}, {4, 0, 1, 2, 3}},
      // Ids outside the header count as taken and move on mod n.
      {{"7", "-1", "0", "0", "0", "0"}, {"4", "4", "x", "9", "-7"}, {2, 0, 1, 3, 4, 5}, {4, 0, 2, 1, 3}},
      {{"2147483647", "-2147483648", "", "", "", ""}, {}, {2, 5, 3, 4, 0, 1}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::string ini = "[settings]\r\n";
    for (size_t i = 0; i < c.booking_ids.size(); ++i) {
      if (!c.booking_ids[i].empty()) ini += "Booking_Col_" + std::to_string(i) + "_ID=" + c.booking_ids[i] + "\r\n";
    }
    for (size_t i = 0; i < c.preset_ids.size(); ++i) {
      if (!c.preset_ids[i].empty()) ini += "Preset_Col_" + std::to_string(i) + "_ID=" + c.preset_ids[i] + "\r\n";
    }
    const ClientSettingsFile file = LoadText(ini);
    EXPECT_EQ(Ids(file.window.booking_header), c.booking_expected) << ini;
    EXPECT_EQ(Ids(file.window.preset_header), c.preset_expected) << ini;
  }
}

TEST(ClientSettingsFile, TheSortMarkSitsOnAnExistingPositionOrNowhere) {
  // Sort id 5 is the last booking position and is kept; with no direction key the preset mark gets
  // direction 0.
  const ClientSettingsFile marked =
      LoadText("[settings]\r\nBooking_Sort_ID=5\r\nBooking_Sort_Dir=1\r\nPreset_Sort_ID=2\r\n");
  EXPECT_EQ(marked.window.booking_header.sort_position, 5);
  EXPECT_EQ(marked.window.booking_header.sort_direction, 1);
  EXPECT_EQ(marked.window.preset_header.sort_position, 2);
  EXPECT_EQ(marked.window.preset_header.sort_direction, 0);

  // A position the header does not have, or no direction (-1), is no mark;
  // writing the header back then keeps the stored sort keys as they were.
  TempDir dir;
  const std::string path = dir.File("Korvanegui.ini");
  IniFile ini(path);
  // 6 is one past the last of the six booking positions; the preset position 3 exists, but
  // direction -1 makes it no mark.
  ini.WriteString("settings", "Booking_Sort_ID", "6");
  ini.WriteString("settings", "Booking_Sort_Dir", "1");
  ini.WriteString("settings", "Preset_Sort_ID", "3");
  ini.WriteString("settings", "Preset_Sort_Dir", "-1");
  const ClientSettingsFile unmarked = LoadClientSettings(ini);
  EXPECT_EQ(unmarked.window.booking_header.sort_position, GridHeaderSettings::kNoSortMark);
  EXPECT_EQ(unmarked.window.preset_header.sort_position, GridHeaderSettings::kNoSortMark);
  // With no mark the save leaves the four sort keys alone, so the values written above read back
  // unchanged.
  SaveClientSettings(ini, unmarked);
  IniFile reread(path);
  EXPECT_EQ(reread.ReadString("settings", "Booking_Sort_ID", ""), "6");
  EXPECT_EQ(reread.ReadString("settings", "Booking_Sort_Dir", ""), "1");
  EXPECT_EQ(reread.ReadString("settings", "Preset_Sort_ID", ""), "3");
  EXPECT_EQ(reread.ReadString("settings", "Preset_Sort_Dir", ""), "-1");
}

TEST(ClientSettingsFile, AnEmptySoundSettingMeansTheShippedSound) {
  // An empty setting resolves to sounds/schupo.wav under the given program directory; any other
  // value is returned as it is.
  EXPECT_EQ(SchupoSoundFile("", "/opt/korvane"), "/opt/korvane/sounds/schupo.wav");
  EXPECT_EQ(SchupoSoundFile("/tmp/a.wav", "/opt/korvane"), "/tmp/a.wav");
}

}  // namespace
}  // namespace korvane
