// The ini upgrade chain: hand-written files of every old layout upgrade to
// their expected current files; current, unknown and failing cases leave the
// file as it was; the fault cases of old files (colliding ids, empty and
// repeated list entries, moves onto the same section, half-converted files).
#include "server/ini_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/com_interface.h"
#include "model/booking.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/text_util.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using test::TempDir;
using Status = UpgradeResult::Status;

std::string DataPath(const std::string& name) {
  return (std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/data/ini_upgrade" / name).string();
}

std::string ReadData(const std::string& name) {
  const std::string path = DataPath(name);
  if (!std::filesystem::exists(path)) ADD_FAILURE() << "missing fixture " << path;
  return TempDir::ReadFile(path);
}

// Sections and keys compare without regard to case, values exactly; the
// order of sections and keys is not compared.
using Content = std::map<std::string, std::map<std::string, std::string>>;

Content ContentOf(const IniFile& ini) {
  Content content;
  for (const std::string& section : ini.ReadSections()) {
    auto& keys = content[AsciiLower(section)];
    for (auto& [key, value] : ini.ReadSectionValues(section)) keys[AsciiLower(key)] = value;
  }
  return content;
}

void ExpectSameSections(const IniFile& actual, const IniFile& expected) {
  const Content got = ContentOf(actual);
  const Content want = ContentOf(expected);
  for (auto& [section, keys] : want) {
    auto it = got.find(section);
    if (it == got.end()) {
      ADD_FAILURE() << "missing section [" << section << "]";
      continue;
    }
    EXPECT_EQ(it->second, keys) << "in section [" << section << "]";
  }
  for (auto& [section, keys] : got) {
    EXPECT_TRUE(want.count(section)) << "unexpected section [" << section << "]";
  }
}

void ExpectSameSections(const IniFile& actual, const std::string& expected_text) {
  ExpectSameSections(actual, *IniFile::FromBytes(expected_text));
}

// Loads one element list the way the server does at start: every non-empty
// listed id whose type names a class.
template <typename Create>
auto LoadList(IniFile& ini, const std::string& kind, Create create) {
  std::vector<decltype(create(std::string()))> elements;
  const int count = ini.ReadInteger("global", kind + "Count", 0);
  for (int i = 1; i <= count; ++i) {
    const std::string id = ini.ReadString(kind + "List", "ID_" + std::to_string(i), "");
    if (id.empty()) continue;
    auto element = create(ini.ReadString(kind + "_" + id, "Type", "ferolo"));
    if (!element) continue;
    element->LoadFromIni(ini, id);
    elements.push_back(element);
  }
  return elements;
}

template <typename Element>
std::vector<std::string> IdsOf(const std::vector<Element>& elements) {
  std::vector<std::string> ids;
  for (const auto& element : elements) ids.push_back(element->Id());
  return ids;
}

// ---- the hand-written files of every old layout ----

struct FixtureCase {
  std::string file;
  std::string version;
  std::vector<std::string> tuner_ids;
  std::vector<std::string> preset_ids;
  std::vector<std::string> booking_tuner_ids;  // TunerId of each booking, in list order
};

class IniUpgradeFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(IniUpgradeFixture, UpgradesToTheExpectedFileOnceAndKeepsABackup) {
  const FixtureCase& c = GetParam();
  TempDir dir;
  const std::string original = ReadData(c.file + ".ini");
  const std::string path = dir.WriteFile("Korvane.ini", original);

  IniFile ini(path);
  std::string message;
  UpgradeResult result = UpgradeIni(ini, &message);
  ASSERT_EQ(result.status, Status::kUpgraded) << result.message;
  EXPECT_EQ(result.from_version, c.version);
  EXPECT_EQ(message, result.message);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();

  const std::unique_ptr<IniFile> expected = IniFile::FromBytes(ReadData(c.file + "_expected.ini"));
  ExpectSameSections(ini, *expected);
  ExpectSameSections(IniFile(path), *expected);  // what reached the disk

  EXPECT_EQ(result.backup_path, path + ".bak-" + c.version);
  EXPECT_EQ(TempDir::ReadFile(result.backup_path), original);

  // Every tuner loads, and its id is its interface's address id.
  const std::vector<TunerPtr> tuners = LoadList(ini, "Tuner", CreateTuner);
  EXPECT_EQ(IdsOf(tuners), c.tuner_ids);
  for (const TunerPtr& tuner : tuners) {
    ASSERT_TRUE(tuner->GetInterface()) << tuner->Id();
    EXPECT_EQ(tuner->GetInterface()->GetAddressId(), tuner->Id());
  }
  EXPECT_EQ(IdsOf(LoadList(ini, "Preset", CreatePreset)), c.preset_ids);
  // Every booking loads and names one of those tuners, the alert tuner, or
  // (its old tuner gone) none.
  const auto bookings =
      LoadList(ini, "Booking", [](const std::string&) { return std::make_shared<TBooking>(); });
  std::vector<std::string> booking_tuner_ids;
  for (const auto& booking : bookings) booking_tuner_ids.push_back(booking->TunerId());
  EXPECT_EQ(booking_tuner_ids, c.booking_tuner_ids);
  EXPECT_TRUE(std::any_of(bookings.begin(), bookings.end(), [](const auto& b) { return b->IsAlert(); }));

  const std::string upgraded = TempDir::ReadFile(path);
  IniFile again(path);
  EXPECT_EQ(UpgradeIni(again).status, Status::kCurrent);
  EXPECT_EQ(TempDir::ReadFile(path), upgraded);
  EXPECT_FALSE(std::filesystem::exists(path + ".bak-1.3"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, IniUpgradeFixture,
                         ::testing::Values(
                             FixtureCase{"v1_0",
                                         "1.0",
                                         {"vek_2_5", "vek_2_12", "snmp_192.168.0.20"},
                                         {"100", "200"},
                                         {"vek_2_5", "schupo", "snmp_192.168.0.20", ""}},
                             FixtureCase{"v1_1",
                                         "1.1",
                                         {"vek_3_4", "vek_3_8", "snmp_10.1.2.31"},
                                         {"p1", "sat2"},
                                         {"vek_3_8", "schupo", "snmp_10.1.2.31"}},
                             FixtureCase{"v1_2",
                                         "1.2",
                                         {"vek_2_5", "vek_1_9", "vek_4_9", "snmp_192.168.10.40"},
                                         {"42"},
                                         {"vek_2_5", "schupo", "vek_1_9", "", "snmp_192.168.10.40"}}),
                         [](const auto& info) { return info.param.file; });

// ---- files the chain must not touch ----

struct UntouchedCase {
  std::string name;
  std::string version_line;  // "" for none
  Status status;
};

class IniUpgradeUntouched : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(IniUpgradeUntouched, LeavesTheFileByteForByte) {
  const UntouchedCase& c = GetParam();
  TempDir dir;
  // Content that every step would change if it ran: a global COM port, a
  // bus tuner without address, an old alert id and a booking of an
  // unlisted tuner.
  const std::string content =
      "; hand-edited\r\n[global]\r\n" + c.version_line +
      "TunerCount=1\r\nBookingCount=2\r\nFeroloCount=7\r\nComPort=4\r\n"
      "[TunerList]\r\nID_1=vek_2_5\r\n"
      "[Tuner_vek_2_5]\r\nName=A\r\nComType=vek\r\nComPort=2\r\n"
      "[BookingList]\r\nID_1=1\r\nID_2=2\r\n"
      "[Booking_1]\r\nTunerId=schupo\r\n[Booking_2]\r\nTunerId=vek_2_5\r\n";
  const std::string path = dir.WriteFile("Korvane.ini", content);

  IniFile ini(path);
  UpgradeResult result = UpgradeIni(ini);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(TempDir::ReadFile(path), content);
  EXPECT_EQ(ini.Serialize(), IniFile::FromBytes(content)->Serialize());
  EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path().filename(), "Korvane.ini");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  if (c.status == Status::kUnknownVersion) {
    EXPECT_NE(result.message.find("Unknown IniVersion"), std::string::npos) << result.message;
    EXPECT_FALSE(result.Ok());
  } else {
    EXPECT_TRUE(result.message.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, IniUpgradeUntouched,
    ::testing::Values(UntouchedCase{"current", "IniVersion=1.3\r\n", Status::kCurrent},
                      UntouchedCase{"current_with_blanks", "IniVersion= 1.3 \r\n", Status::kCurrent},
                      UntouchedCase{"newer", "IniVersion=1.4\r\n", Status::kUnknownVersion},
                      UntouchedCase{"empty_value", "IniVersion=\r\n", Status::kUnknownVersion},
                      UntouchedCase{"comma", "IniVersion=1,2\r\n", Status::kUnknownVersion},
                      UntouchedCase{"text", "IniVersion=neu\r\n", Status::kUnknownVersion}),
    [](const auto& info) { return info.param.name; });

// A file without a version and without tuner keys runs the whole chain:
// the rename of the missing FeroloCount leaves an empty TunerCount, and
// what [global] held stays.
TEST(IniUpgrade, FileWithoutTunersGetsTheVersionAndAnEmptyTunerCount) {
  struct Case {
    const char* before;
    const char* after;
  };
  for (const Case& c : {Case{"", "[global]\nIniVersion=1.3\nTunerCount=\n"},
                        Case{"[global]\r\nTCP_Port=54321\r\n",
                             "[global]\nTCP_Port=54321\nIniVersion=1.3\nTunerCount=\n"}}) {
    TempDir dir;
    const std::string path = dir.File("Korvane.ini");
    if (*c.before != '\0') dir.WriteFile("Korvane.ini", c.before);
    IniFile ini(path);
    UpgradeResult result = UpgradeIni(ini);
    ASSERT_EQ(result.status, Status::kUpgraded) << result.message;
    EXPECT_EQ(result.backup_path.empty(), *c.before == '\0');
    ExpectSameSections(IniFile(path), c.after);
  }
}

// A current file that lost its IniVersion runs the whole chain from 1.0; no
// step may damage what already has the new layout (COM ports, ids, the
// alert tuner "schupo", the counts).
TEST(IniUpgrade, CurrentFileWithoutVersionSurvivesTheWholeChain) {
  const std::string current = ReadData("v1_2_expected.ini");
  std::unique_ptr<IniFile> ini = IniFile::FromBytes(current);
  ini->DeleteKey("global", "IniVersion");

  UpgradeResult result = UpgradeIni(*ini);
  ASSERT_EQ(result.status, Status::kUpgraded) << result.message;
  EXPECT_EQ(result.from_version, "1.0");
  // The only trace: the port that 1.1 -> 1.2 gives every tuner without one,
  // here the SNMP tuner, which never reads it.
  std::unique_ptr<IniFile> expected = IniFile::FromBytes(current);
  expected->WriteInteger("Tuner_snmp_192.168.10.40", "ComPort", 1);
  ExpectSameSections(*ini, *expected);
  EXPECT_EQ(ini->ReadSections(), IniFile::FromBytes(current)->ReadSections());  // nothing moved
}

// ---- the fault cases of old files ----

struct FaultCase {
  std::string name;
  std::string before;
  std::string after;
  bool notes;  // the run reports what it did
};

class IniUpgradeFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(IniUpgradeFault, ConvertsSoundly) {
  const FaultCase& c = GetParam();
  std::unique_ptr<IniFile> ini = IniFile::FromBytes(c.before);
  UpgradeResult result = UpgradeIni(*ini);
  ASSERT_EQ(result.status, Status::kUpgraded) << result.message;
  ExpectSameSections(*ini, c.after);
  EXPECT_EQ(!result.notes.empty(), c.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniUpgradeFault,
    ::testing::Values(
        // Two tuners that map to one address id stay two tuners.
        FaultCase{"colliding_address_ids",
                  "[global]\nIniVersion=1.2\nTunerCount=2\nBookingCount=2\n"
                  "[TunerList]\nID_1=5\nID_2=05\n"
                  "[Tuner_5]\nName=Erster\nComPort=1\n[Tuner_05]\nName=Zweiter\nComPort=1\n"
                  "[BookingList]\nID_1=a\nID_2=b\n[Booking_a]\nTunerId=5\n[Booking_b]\nTunerId=05\n",
                  "[global]\nIniVersion=1.3\nTunerCount=2\nBookingCount=2\n"
                  "[TunerList]\nID_1=vek_1_5\nID_2=vek_1_5 (1)\n"
                  "[Tuner_vek_1_5]\nName=Erster\nComPort=1\nComType=vek\nAddress=5\n"
                  "[Tuner_vek_1_5 (1)]\nName=Zweiter\nComPort=1\nComType=vek\nAddress=5\n"
                  "[BookingList]\nID_1=a\nID_2=b\n"
                  "[Booking_a]\nTunerId=vek_1_5\n[Booking_b]\nTunerId=vek_1_5 (1)\n",
                  true},
        // Ids that are no bus address and have no Address key give address 0.
        FaultCase{"colliding_non_numeric_ids",
                  "[global]\nIniVersion=1.2\nTunerCount=3\n"
                  "[TunerList]\nID_1=abc\nID_2=xyz\nID_3=0\n"
                  "[Tuner_abc]\nName=A\nComPort=1\n[Tuner_xyz]\nName=X\nComPort=1\n"
                  "[Tuner_0]\nName=Null\nComPort=1\n",
                  "[global]\nIniVersion=1.3\nTunerCount=3\n"
                  "[TunerList]\nID_1=vek_1_0\nID_2=vek_1_0 (1)\nID_3=vek_1_0 (2)\n"
                  "[Tuner_vek_1_0]\nName=A\nComPort=1\nComType=vek\nAddress=0\n"
                  "[Tuner_vek_1_0 (1)]\nName=X\nComPort=1\nComType=vek\nAddress=0\n"
                  "[Tuner_vek_1_0 (2)]\nName=Null\nComPort=1\nComType=vek\nAddress=0\n",
                  true},
        FaultCase{"snmp_hosts_differing_in_case",
                  "[global]\nIniVersion=1.2\nTunerCount=2\n[TunerList]\nID_1=n1\nID_2=n2\n"
                  "[Tuner_n1]\nComType=snmp\nHost=tuner.local\n"
                  "[Tuner_n2]\nComType=snmp\nHost=TUNER.local\n",
                  "[global]\nIniVersion=1.3\nTunerCount=2\n"
                  "[TunerList]\nID_1=snmp_tuner.local\nID_2=snmp_tuner.local (1)\n"
                  "[Tuner_snmp_tuner.local]\nComType=snmp\nHost=tuner.local\nPort=161\n"
                  "readCommunity=tarvil\nwriteCommunity=gosmerk\n"
                  "[Tuner_snmp_tuner.local (1)]\nComType=snmp\nHost=TUNER.local\nPort=161\n"
                  "readCommunity=tarvil\nwriteCommunity=gosmerk\n",
                  true},
        // Two tuners that swap ids: neither section lands on the other.
        FaultCase{"ids_swapped",
                  "[global]\nIniVersion=1.2\nTunerCount=2\n[TunerList]\nID_1=vek_1_2\nID_2=vek_1_1\n"
                  "[Tuner_vek_1_2]\nName=Eins\nComPort=1\nAddress=1\n"
                  "[Tuner_vek_1_1]\nName=Zwei\nComPort=1\nAddress=2\n",
                  "[global]\nIniVersion=1.3\nTunerCount=2\n[TunerList]\nID_1=vek_1_1\nID_2=vek_1_2\n"
                  "[Tuner_vek_1_1]\nName=Eins\nComPort=1\nAddress=1\nComType=vek\n"
                  "[Tuner_vek_1_2]\nName=Zwei\nComPort=1\nAddress=2\nComType=vek\n",
                  false},
        // An empty or missing entry is no tuner (no "Tuner_" section, no
        // vek_1_0); the list closes up.
        FaultCase{"empty_list_entries",
                  "[global]\nIniVersion=1.2\nTunerCount=4\n"
                  "[TunerList]\nID_1=5\nID_2=\nID_4=6\n"
                  "[Tuner_5]\nComPort=1\n[Tuner_6]\nComPort=1\n",
                  "[global]\nIniVersion=1.3\nTunerCount=2\n[TunerList]\nID_1=vek_1_5\nID_2=vek_1_6\n"
                  "[Tuner_vek_1_5]\nComPort=1\nComType=vek\nAddress=5\n"
                  "[Tuner_vek_1_6]\nComPort=1\nComType=vek\nAddress=6\n",
                  true},
        FaultCase{"empty_entries_before_1_1",
                  "[global]\nFeroloCount=2\nComPort=3\n[FeroloList]\nID_1=\nID_2=4\n"
                  "[Ferolo_4]\nName=Vier\n",
                  "[global]\nIniVersion=1.3\nTunerCount=1\n[TunerList]\nID_1=vek_3_4\n"
                  "[Tuner_vek_3_4]\nName=Vier\nComPort=3\nComType=vek\nAddress=4\n",
                  true},
        // A repeated entry is the same tuner; its bookings are converted once.
        FaultCase{"repeated_entries",
                  "[global]\nIniVersion=1.2\nTunerCount=2\nBookingCount=2\n"
                  "[TunerList]\nID_1=5\nID_2=5\n[Tuner_5]\nName=F\nComPort=2\n"
                  "[BookingList]\nID_1=b\nID_2=B\n[Booking_b]\nTunerId=5\n",
                  "[global]\nIniVersion=1.3\nTunerCount=1\nBookingCount=2\n"
                  "[TunerList]\nID_1=vek_2_5\n[Tuner_vek_2_5]\nName=F\nComPort=2\nComType=vek\nAddress=5\n"
                  "[BookingList]\nID_1=b\nID_2=B\n[Booking_b]\nTunerId=vek_2_5\n",
                  true},
        // A tuner whose old id already is its address id stays where it is.
        FaultCase{"id_equal_to_new_id",
                  "[global]\nIniVersion=1.2\nTunerCount=1\n[TunerList]\nID_1=VEK_1_5\n"
                  "[Tuner_VEK_1_5]\nName=Gross\nComType=vek\nComPort=1\nAddress=5\n",
                  "[global]\nIniVersion=1.3\nTunerCount=1\n[TunerList]\nID_1=vek_1_5\n"
                  "[Tuner_vek_1_5]\nName=Gross\nComType=vek\nComPort=1\nAddress=5\n",
                  false},
        // A stale section under a new id belongs to no tuner: it is replaced,
        // not merged.
        FaultCase{"stale_section_under_new_id",
                  "[global]\nIniVersion=1.2\nTunerCount=1\n[TunerList]\nID_1=5\n"
                  "[Tuner_5]\nName=Neu\nComPort=1\n"
                  "[Tuner_vek_1_5]\nName=Alt\nType=dorvex\nSubType=dorvexa\n",
                  "[global]\nIniVersion=1.3\nTunerCount=1\n[TunerList]\nID_1=vek_1_5\n"
                  "[Tuner_vek_1_5]\nName=Neu\nComPort=1\nComType=vek\nAddress=5\n",
                  true},
        // A tuner that already has its own port keeps it; the others get the
        // file's port.
        FaultCase{"own_com_port_kept",
                  "[global]\nIniVersion=1.1\nComPort=3\nTunerCount=2\n[TunerList]\nID_1=4\nID_2=6\n"
                  "[Tuner_4]\nName=Vier\n[Tuner_6]\nName=Sechs\nComPort=2\n",
                  "[global]\nIniVersion=1.3\nTunerCount=2\n[TunerList]\nID_1=vek_3_4\nID_2=vek_2_6\n"
                  "[Tuner_vek_3_4]\nName=Vier\nComPort=3\nComType=vek\nAddress=4\n"
                  "[Tuner_vek_2_6]\nName=Sechs\nComPort=2\nComType=vek\nAddress=6\n",
                  false},
        // 1.0 without any global port: COM 1. A TunerCount next to the
        // FeroloCount is replaced by it.
        FaultCase{"default_port_and_both_counts",
                  "[global]\nFeroloCount=1\nTunerCount=9\n[FeroloList]\nID_1=12\n[Ferolo_12]\nName=Z\n",
                  "[global]\nIniVersion=1.3\nTunerCount=1\n[TunerList]\nID_1=vek_1_12\n"
                  "[Tuner_vek_1_12]\nName=Z\nComPort=1\nComType=vek\nAddress=12\n",
                  false},
        // Bookings: the old alert id 0 becomes schupo, an unlisted tuner and
        // a missing TunerId the empty text; an unlisted booking section is
        // not touched and no section is made for a listed booking without one.
        FaultCase{"booking_tuner_ids",
                  "[global]\nIniVersion=1.2\nTunerCount=1\nBookingCount=4\n[TunerList]\nID_1=5\n"
                  "[Tuner_5]\nComPort=1\n"
                  "[BookingList]\nID_1=a\nID_2=b\nID_3=c\nID_4=gone\n"
                  "[Booking_a]\nTunerId=0\n[Booking_b]\nTunerId=6\n[Booking_c]\nName=Ohne\n"
                  "[Booking_x]\nTunerId=5\n",
                  "[global]\nIniVersion=1.3\nTunerCount=1\nBookingCount=4\n[TunerList]\nID_1=vek_1_5\n"
                  "[Tuner_vek_1_5]\nComPort=1\nComType=vek\nAddress=5\n"
                  "[BookingList]\nID_1=a\nID_2=b\nID_3=c\nID_4=gone\n"
                  "[Booking_a]\nTunerId=schupo\n[Booking_b]\nTunerId=\n[Booking_c]\nName=Ohne\nTunerId=\n"
                  "[Booking_x]\nTunerId=5\n",
                  false}),
    [](const auto& info) { return info.param.name; });

// Generated 1.2 files full of clashing, repeated, empty and odd tuner ids:
// every listed tuner keeps its own section (none merged, none lost), the
// list holds each once, and every booking follows its tuner.
TEST(IniUpgrade, GeneratedFilesLoseAndMergeNothing) {
  const std::vector<std::string> pool = {"5",       "05",      "abc",  "vek_1_5", "VEK_1_5", "0",
                                         "vek_1_0", "schupo",  "x y",  "",        "7",       "snmp_h"};
  std::mt19937 random(20261214);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 400; ++round) {
    std::unique_ptr<IniFile> ini = IniFile::FromBytes("[global]\nIniVersion=1.2\n");
    const int count = 1 + pick(6);
    ini->WriteInteger("global", "TunerCount", count);
    std::map<std::string, std::string> name_of;  // old id in lower case -> its section's Name
    for (int i = 1; i <= count; ++i) {
      const std::string id = pool[pick(static_cast<int>(pool.size()))];
      if (pick(8) == 0) continue;  // missing entry
      ini->WriteString("TunerList", "ID_" + std::to_string(i), id);
      if (id.empty() || pick(6) == 0) continue;  // listed without a section
      const std::string section = "Tuner_" + id;
      if (!ini->SectionExists(section)) {
        name_of[AsciiLower(id)] = "N" + std::to_string(i);
        ini->WriteString(section, "Name", "N" + std::to_string(i));
      }
      if (pick(2)) ini->WriteInteger(section, "ComPort", 1 + pick(2));
      if (pick(3) == 0) ini->WriteInteger(section, "Address", pick(3) - 1);
      if (pick(4) == 0) {
        ini->WriteString(section, "ComType", "snmp");
        ini->WriteString(section, "Host", pick(2) ? "h" : "H");
      }
    }
    ini->WriteInteger("global", "BookingCount", static_cast<int>(pool.size()));
    for (size_t i = 0; i < pool.size(); ++i) {
      ini->WriteString("BookingList", "ID_" + std::to_string(i + 1), "b" + std::to_string(i));
      ini->WriteString("Booking_b" + std::to_string(i), "TunerId", pool[i]);
    }
    const std::string before = ini->Serialize();

    UpgradeResult result = UpgradeIni(*ini);
    ASSERT_EQ(result.status, Status::kUpgraded) << result.message << "\n" << before;

    const int listed = ini->ReadInteger("global", "TunerCount", -1);
    std::set<std::string> new_ids;
    std::map<std::string, std::string> new_id_of_name;
    for (int i = 1; i <= listed; ++i) {
      const std::string id = ini->ReadString("TunerList", "ID_" + std::to_string(i), "");
      ASSERT_FALSE(id.empty()) << before;
      ASSERT_TRUE(new_ids.insert(AsciiLower(id)).second) << id << " listed twice\n" << before;
      ASSERT_TRUE(ini->SectionExists("Tuner_" + id)) << before;
      const std::string name = ini->ReadString("Tuner_" + id, "Name", "");
      if (!name.empty()) {
        ASSERT_TRUE(new_id_of_name.emplace(name, id).second) << before;
      }
    }
    for (auto& [old_id, name] : name_of) {
      EXPECT_TRUE(new_id_of_name.count(name)) << "tuner " << old_id << " lost\n" << before;
    }
    for (size_t i = 0; i < pool.size(); ++i) {
      const std::string tuner = ini->ReadString("Booking_b" + std::to_string(i), "TunerId", "?");
      auto old = name_of.find(AsciiLower(pool[i]));
      if (pool[i] == "0" || pool[i] == "schupo") {
        EXPECT_EQ(tuner, "schupo") << before;
      } else if (old != name_of.end()) {
        EXPECT_EQ(tuner, new_id_of_name[old->second]) << pool[i] << "\n" << before;
      } else {
        EXPECT_TRUE(tuner.empty() || new_ids.count(AsciiLower(tuner))) << tuner << "\n" << before;
      }
    }
  }
}

// Moving a section onto itself, or renaming a key onto itself, keeps it.
class ExposedConvert : public TIniConvert {
 public:
  using TIniConvert::MoveSection;
  using TIniConvert::RenameKey;
  using TIniConvert::TIniConvert;
};

TEST(IniConvert, MoveAndRenameOntoThemselvesKeepTheData) {
  std::unique_ptr<IniFile> ini = IniFile::FromBytes("[Tuner_ABC]\nName=N\nComPort=2\n[global]\nX=1\n");
  ExposedConvert convert(*ini, "1.0");
  convert.MoveSection("Tuner_ABC", "tuner_abc");
  convert.RenameKey("global", "X", "x");
  convert.RenameKey("global", "Missing", "X");
  ExpectSameSections(*ini, "[Tuner_ABC]\nName=N\nComPort=2\n[global]\nX=1\n");

  convert.MoveSection("Tuner_ABC", "Tuner_def");
  convert.MoveSection("Tuner_none", "Tuner_def");
  convert.RenameKey("global", "X", "Y");
  ExpectSameSections(*ini, "[Tuner_def]\nName=N\nComPort=2\n[global]\nY=1\n");
}

TEST(IniConvert, StepsRefuseVersionsTheyDoNotKnow) {
  const std::string content = "[global]\nComPort=2\nTunerCount=1\n[TunerList]\nID_1=5\n";
  for (const char* version : {"1.4", "", "2.0"}) {
    std::unique_ptr<IniFile> ini = IniFile::FromBytes(content);
    TIniConvert_Current convert(*ini, version);
    EXPECT_FALSE(convert.Execute()) << version;
    EXPECT_EQ(ini->Serialize(), IniFile::FromBytes(content)->Serialize()) << version;
  }
  std::unique_ptr<IniFile> ini = IniFile::FromBytes(content);
  TIniConvert_1_1 newer_than_step(*ini, "1.2");
  EXPECT_FALSE(newer_than_step.Execute());
  EXPECT_EQ(ini->ReadString("global", "ComPort", ""), "2");
}

// ---- writing ----

TEST(IniUpgrade, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string original = ReadData("v1_1.ini");
  const std::string path = dir.WriteFile("Korvane.ini", original);
  IniFile ini(path);
  ini.SetReplaceHookForTest([](const std::string&) { return false; });

  UpgradeResult result = UpgradeIni(ini);
  EXPECT_EQ(result.status, Status::kFailed);
  EXPECT_FALSE(result.Ok());
  EXPECT_NE(result.message.find("failed"), std::string::npos) << result.message;
  EXPECT_EQ(TempDir::ReadFile(path), original);
  EXPECT_EQ(ini.ReadString("global", "IniVersion", ""), "1.1");
  EXPECT_EQ(ini.ReadString("global", "ComPort", ""), "3");

  ini.SetReplaceHookForTest(nullptr);
  result = UpgradeIni(ini);
  ASSERT_EQ(result.status, Status::kUpgraded) << result.message;
  ExpectSameSections(IniFile(path), *IniFile::FromBytes(ReadData("v1_1_expected.ini")));
}

TEST(IniUpgrade, AnEarlierBackupIsNeverOverwritten) {
  TempDir dir;
  const std::string path = dir.WriteFile("Korvane.ini", ReadData("v1_2.ini"));
  dir.WriteFile("Korvane.ini.bak-1.2", "earlier");
  dir.WriteFile("Korvane.ini.bak-1.2-2", "earlier too");

  IniFile ini(path);
  UpgradeResult result = UpgradeIni(ini);
  ASSERT_EQ(result.status, Status::kUpgraded) << result.message;
  EXPECT_EQ(result.backup_path, path + ".bak-1.2-3");
  EXPECT_EQ(TempDir::ReadFile(result.backup_path), ReadData("v1_2.ini"));
  EXPECT_EQ(TempDir::ReadFile(path + ".bak-1.2"), "earlier");
  EXPECT_NE(result.message.find(result.backup_path), std::string::npos);
}

}  // namespace
}  // namespace korvane
