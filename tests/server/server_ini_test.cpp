// The server ini: settings of [global], loading the element lists (also a
// partly broken file) and rewriting a list.
#include "server/server_ini.h"

#include <gtest/gtest.h>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using test::ServerIniBuilder;

// Collects the ids of the list's snapshot in snapshot order, so the tests can check both which
// elements loaded and the order they are in.
std::vector<std::string> Ids(ElementList& list) {
  std::vector<std::string> ids;
  for (const ElementPtr& element : list.Snapshot()) ids.push_back(element->Id());
  return ids;
}

// SetUp creates the global element lists and TearDown frees them, so each test starts with empty
// Tuners, Presets and Bookings.
class ServerIniTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateLists(); }
  void TearDown() override { FreeLists(); }

  // Writes the text as Korvane.ini in the temp dir and builds a TServerIni over a shared IniFile
  // of that path; the returned reference stays valid until the next Open or the end of the test,
  // because ini_ owns the object.
  TServerIni& Open(const std::string& text) {
    path_ = dir_.WriteFile("Korvane.ini", text);
    ini_ = std::make_unique<TServerIni>(std::make_shared<IniFile>(path_));
    return *ini_;
  }
  // A fresh IniFile of the same path shows what was stored on disk, not what the open TServerIni
  // holds in memory.
  IniFile OnDisk() const { return IniFile(path_); }

  test::TempDir dir_;
  std::string path_;
  std::unique_ptr<TServerIni> ini_;
};

TEST(ServerSettingsTest, DefaultsAndReadableValues) {
  struct Case {
    std::string global;
    int port, poll, caching, snmp;
    double prepare;
  };
  // The first row with an empty [global] gives all the defaults; the second shows that a comma
  // works as the decimal sign ("0,01" gives 0.01) and that -1 is taken for the caching time.
  const std::vector<Case> cases = {
      {"", 54321, 1000, 60, 1000, 0.0007},
      {"TCP_Port=4000\r\nPoll_Delay=250\r\nTuner_Data_Caching_Time=-1\r\nSNMP_Timeout=3000\r\n"
       "Prepare_Time=0,01\r\n",
       4000, 250, -1, 3000, 0.01},
      {"Prepare_Time=0.5\r\n", 54321, 1000, 60, 1000, 0.5},
      // A value that cannot be read as a number counts as missing.
      {"TCP_Port=port\r\nPoll_Delay=12x\r\nPrepare_Time=bald\r\n", 54321, 1000, 60, 1000, 0.0007},
  };
  for (const Case& c : cases) {
    // The "[global]" header is put before each case's keys so they land in that section.
    auto ini = IniFile::FromBytes("[global]\r\n" + c.global);
    const ServerSettings s = ServerSettings::Read(*ini);
    EXPECT_EQ(s.tcp_port, c.port) << c.global;
    EXPECT_EQ(s.poll_delay, c.poll) << c.global;
    EXPECT_EQ(s.caching_minutes, c.caching) << c.global;
    EXPECT_EQ(s.snmp_timeout, c.snmp) << c.global;
    EXPECT_DOUBLE_EQ(s.prepare_time, c.prepare) << c.global;
  }
  // A file with no [global] section at all still reads as ini version "1.0".
  auto empty = IniFile::FromBytes("");
  EXPECT_EQ(ServerSettings::Read(*empty).ini_version, "1.0");
  // A negative number of caching minutes stays negative as a time, which stands for no age limit.
  EXPECT_LT(ServerSettings{.caching_minutes = -1}.CacheTunerDataTime(), 0);
}

TEST_F(ServerIniTest, LoadsTunersBookingsAndPresets) {
  ServerIniBuilder b;
  // Four tuner list entries and three presets go in, but only two of each load and the report
  // still counts as complete: the empty list entry and the types "other" and "radio" are left out
  // without an error.
  b.Tuner(1, 5).Tuner(1, 6, "DORVEX").Tuner(2, 7, "other").ListEntry("Tuner", "");
  b.Preset("p1").Preset("p2", "Dorvex").Preset("p3", "radio");
  b.Booking("b1", "vek_1_5", "p1", "24.12.2026", "10:00:00", "11:00:00");
  b.Booking("b2", "schupo", "", "24.12.2026", "12:00:00", "12:00:00");
  const LoadReport report = Open(b.Text()).LoadElements();

  EXPECT_TRUE(report.Complete());
  EXPECT_EQ(report.tuners, 2u);
  EXPECT_EQ(report.bookings, 2u);
  EXPECT_EQ(report.presets, 2u);
  EXPECT_EQ(Ids(Tuners), (std::vector<std::string>{"vek_1_5", "vek_1_6"}));
  EXPECT_EQ(Ids(Presets), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(Ids(Bookings), (std::vector<std::string>{"b1", "b2"}));
  // "DORVEX" in capitals still gives a TDorvexTuner, and "Dorvex" gives a TDorvexPreset, so the
  // type word is matched without regard to case.
  auto dorvex = std::dynamic_pointer_cast<TDorvexTuner>(FindElement("vek_1_6", Tuners));
  ASSERT_NE(dorvex, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TDorvexPreset>(FindElement("p2", Presets)), nullptr);
  // Every freshly loaded tuner starts as unreachable.
  for (const ElementPtr& element : Tuners.Snapshot()) {
    EXPECT_EQ(std::dynamic_pointer_cast<TBaseTuner>(element)->GetState(), kTunerUnreachable);
  }
}

TEST_F(ServerIniTest, MissingEntryIsDroppedByTheNextRewrite) {
  ServerIniBuilder b;
  b.Tuner(1, 1).ListEntry("Tuner", "").Tuner(1, 3);
  TServerIni& ini = Open(b.Text());
  // The load is needed first, because SaveListToIni writes the ids held in the in-memory Tuners
  // list.
  ini.LoadElements();
  ini.SaveListToIni(Tuners);
  IniFile disk = OnDisk();
  // The entry with an empty id is gone and the ids are numbered again without a gap: vek_1_3 moves
  // from ID_3 to ID_2.
  EXPECT_EQ(disk.ReadInteger("global", "TunerCount", -1), 2);
  EXPECT_EQ(disk.ReadSection("TunerList"), (std::vector<std::string>{"ID_1", "ID_2"}));
  EXPECT_EQ(disk.ReadString("TunerList", "ID_2", ""), "vek_1_3");
}

// One unreadable booking (its weekday mask is no binary number) must not
// stop the other bookings and the presets from loading, and must not vanish
// from the list when the list is written again.
TEST_F(ServerIniTest, BrokenSectionSkipsOnlyThatElementAndKeepsItListed) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1").Preset("p2");
  b.Booking("b1", "vek_1_1", "p1", "24.12.2026", "10:00:00", "11:00:00");
  b.Booking("bad", "vek_1_1", "p1", "24.12.2026", "10:00:00", "11:00:00", {{"IntervallWeeklyWDays", "1121111"}});
  b.Booking("b3", "vek_1_1", "p2", "24.12.2026", "12:00:00", "13:00:00");
  TServerIni& ini = Open(b.Text());
  const LoadReport report = ini.LoadElements();

  // Exactly one error is reported, and it names the section that failed.
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("Booking_bad"), std::string::npos);
  EXPECT_EQ(Ids(Bookings), (std::vector<std::string>{"b1", "b3"}));
  EXPECT_EQ(Ids(Presets), (std::vector<std::string>{"p1", "p2"}));
  // The id of the booking that failed to load is remembered, so later rewrites can keep it.
  EXPECT_EQ(ini.UnloadedIds("Booking"), std::vector<std::string>{"bad"});

  // A rewrite (here after b1 left the list) keeps the broken entry.
  Bookings.Remove(FindElement("b1", Bookings));
  // Loaded elements are written first and the unloaded id after them, so b3 becomes ID_1 and "bad"
  // ID_2, and the count covers both.
  ini.SaveListToIni(Bookings);
  IniFile disk = OnDisk();
  EXPECT_EQ(disk.ReadInteger("global", "BookingCount", -1), 2);
  EXPECT_EQ(disk.ReadString("BookingList", "ID_1", ""), "b3");
  EXPECT_EQ(disk.ReadString("BookingList", "ID_2", ""), "bad");

  // Once its section is gone, the entry is let go.
  ini.Ini().EraseSection("Booking_bad");
  ini.SaveListToIni(Bookings);
  EXPECT_EQ(OnDisk().ReadInteger("global", "BookingCount", -1), 1);
}

TEST_F(ServerIniTest, ListRewriteIsOneAtomicReplace) {
  ServerIniBuilder b;
  b.Preset("p1").Preset("p2").Preset("p3");
  TServerIni& ini = Open(b.Text());
  ini.LoadElements();
  int replaces = 0;
  // The hook counts file replaces: a list of three presets must be stored with a single replace.
  ini.Ini().SetReplaceHookForTest([&](const std::string&) {
    ++replaces;
    return true;
  });
  ini.SaveListToIni(Presets);
  EXPECT_EQ(replaces, 1);

  // A failed replace leaves the list on disk as it was.
  Presets.Remove(FindElement("p2", Presets));
  // A hook that returns false makes the replace fail, so SaveListToIni throws IniWriteError and
  // the file keeps its count of 3 and its ID_3.
  ini.Ini().SetReplaceHookForTest([](const std::string&) { return false; });
  EXPECT_THROW(ini.SaveListToIni(Presets), IniWriteError);
  IniFile disk = OnDisk();
  EXPECT_EQ(disk.ReadInteger("global", "PresetCount", -1), 3);
  EXPECT_EQ(disk.ReadString("PresetList", "ID_3", ""), "p3");
}

TEST_F(ServerIniTest, ElementListByWordAndIdList) {
  EXPECT_EQ(GetElementList("tuner"), &Tuners);
  EXPECT_EQ(GetElementList("preset"), &Presets);
  EXPECT_EQ(GetElementList("booking"), &Bookings);
  // Only the lower-case singular words are recognised; a capital letter, a plural or an empty word
  // gives nullptr.
  for (const char* word : {"Tuner", "tuners", "", "schupo"}) EXPECT_EQ(GetElementList(word), nullptr) << word;

  // The id list holds the count, then "ID<n>" and the id for each element. The list is empty here
  // because SetUp has just created it.
  EXPECT_EQ(GetIdList(Presets), (TStringArray{"Count", "0"}));
  ServerIniBuilder b;
  b.Preset("a").Preset("b");
  Open(b.Text()).LoadElements();
  EXPECT_EQ(GetIdList(Presets), (TStringArray{"Count", "2", "ID1", "a", "ID2", "b"}));
}

}  // namespace
}  // namespace korvane
