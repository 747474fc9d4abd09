// The address scan: range check at the start, one address per step, found
// tuners added once and pushed, known tuners marked unreachable, the end.
#include "server/tuner_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/global_lists.h"
#include "server/commit_path.h"
#include "server/list_changes.h"
#include "server/server_ini.h"
#include "server/tcp_message.h"
#include "protocol/line_format.h"
#include "platform/ini_file.h"
#include "platform/rw_lock.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// A bus of simulated devices by address: type text and station name. An
// address without a device does not answer (10); "throw" as type makes the
// probe raise.
struct FakeBusDevices {
  // Guards the bus data, which the test reads while probes write to it.
  std::mutex mutex;
  std::map<int, std::pair<std::string, std::string>> devices;
  std::vector<int> probed;
};
// Global because the interface factory builds each FakeBus with no access to the fixture.
FakeBusDevices bus_devices;

class FakeBus : public TVEKInterface {
 public:
  int Open() override { return 0; }
  bool GetRemoteMode(int* error) override {
    std::lock_guard guard(bus_devices.mutex);
    // Each probe records its address, whether or not a device answers there, so Probed lists every
    // address scanned.
    bus_devices.probed.push_back(Address());
    if (error && !bus_devices.devices.count(Address())) *error = kErrUnreachable;
    return false;
  }
  int ReadMeasurement(int32_t number, Variant& value) override {
    std::lock_guard guard(bus_devices.mutex);
    auto it = bus_devices.devices.find(Address());
    // Only measurement 0 is served, and it gives the type text.
    if (number != 0 || it == bus_devices.devices.end()) return kErrUnreachable;
    if (it->second.first == "throw") throw std::runtime_error("bus control gone");
    value = Variant::Bstr(it->second.first);
    return 0;
  }
  int ReadSetting(int32_t number, Variant& value) override {
    std::lock_guard guard(bus_devices.mutex);
    auto it = bus_devices.devices.find(Address());
    // Both setting numbers give the same station name.
    if ((number != 257 && number != 513) || it == bus_devices.devices.end()) return kErrUnreachable;
    value = Variant::Bstr(it->second.second);
    return 0;
  }
};

class TunerScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    OutQueue.Clear();
    InterfaceFactory factory;
    // Every bus interface the scan creates is a FakeBus, so its probes reach bus_devices.
    factory.new_vek = [] { return std::make_unique<FakeBus>(); };
    SetInterfaceFactory(std::move(factory));
    std::lock_guard guard(bus_devices.mutex);
    // The bus data is global and would otherwise carry over from the previous test.
    bus_devices.devices.clear();
    bus_devices.probed.clear();
  }
  void TearDown() override {
    // The scan is stopped before the commit path closes and the lists are freed.
    scan_.Stop();
    commits_.Close();
    SetInterfaceFactory({});
    OutQueue.Clear();
    FreeLists();
  }

  static void AddDevice(int address, std::string type, std::string name) {
    std::lock_guard guard(bus_devices.mutex);
    bus_devices.devices[address] = {std::move(type), std::move(name)};
  }
  static std::vector<int> Probed() {
    std::lock_guard guard(bus_devices.mutex);
    return bus_devices.probed;
  }
  static ItemList BusRange(int from_port, int from, int to_port, int to) {
    return ItemList{"FromComType=vek", "FromComPort=" + std::to_string(from_port),
                    "FromAddress=" + std::to_string(from), "ToComType=vek",
                    "ToComPort=" + std::to_string(to_port), "ToAddress=" + std::to_string(to)};
  }
  // Runs steps until the scan ends; the number of steps that said "go on".
  // The tuners a test put into the lists are what the store holds.
  int RunToEnd(int bound = 200) {
    // The commit path is opened before stepping so that found tuners can be stored. A range of n
    // addresses gives n - 1 steps, because the step on the last address returns false; addresses 0
    // to 5 give 5.
    commits_.Open(ini_);
    int steps = 0;
    while (scan_.Step()) {
      if (++steps > bound) {
        ADD_FAILURE() << "the scan does not end";
        break;
      }
    }
    return steps;
  }
  static std::vector<std::string> Pushes() {
    std::vector<std::string> lines;
    for (const TTcpMessage& message : OutQueue.TakeAll()) lines.push_back(message.Text);
    return lines;
  }
  static TunerPtr Tuner(const std::string& id) {
    return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
  }

  // The members are initialized in declaration order, and that order matters: commits_ and
  // take_in_ take server_lock_, take_in_ takes the commit order, and scan_ takes take_in_ and
  // callbacks that use log_, saved_ and commits_.
  RwLock server_lock_;
  std::shared_ptr<TServerIni> ini_ = std::make_shared<TServerIni>(std::shared_ptr<IniFile>(IniFile::FromBytes("")));
  CommitPath commits_{server_lock_, nullptr};
  TunerTakeIn take_in_{server_lock_, commits_.Order()};
  std::vector<std::string> log_;
  std::vector<std::string> saved_;
  TTunerScan scan_{{[this](std::string line) { log_.push_back(std::move(line)); },
                    [this](const TunerPtr& tuner) {
                      // Only tuners that AddFoundTuner reports as stored are recorded.
                      if (AddFoundTuner(commits_, tuner)) saved_.push_back(tuner->Id());
                    }},
                   take_in_};
};

TEST_F(TunerScanTest, ProbesEachAddressOfTheRangeOncePerStepThenEnds) {
  ASSERT_EQ(scan_.Start(BusRange(2, 1, 2, 3)), kCodeOk);
  EXPECT_TRUE(scan_.Running());
  EXPECT_TRUE(scan_.Step());
  EXPECT_TRUE(scan_.Step());
  // The step on address 3 probes it, returns false and ends the scan; a further Step does nothing.
  EXPECT_FALSE(scan_.Step());  // the last address
  EXPECT_FALSE(scan_.Running());
  EXPECT_FALSE(scan_.Step());
  EXPECT_EQ(Probed(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log_, (std::vector<std::string>{"Scanning for Tuner ID vek_2_1", "Scanning for Tuner ID vek_2_2",
                                            "Scanning for Tuner ID vek_2_3"}));
  EXPECT_EQ(Tuners.Count(), 0u);
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(TunerScanTest, AddsTheFeroloAndDorvexTunersItFindsOnce) {
  // The surrounding spaces in the name are expected to be trimmed away ("Jazz").
  AddDevice(1, "Ferolo", "  Jazz  ");
  AddDevice(2, "Gizmo", "Other");  // not a tuner type of ours
  // The type text matches regardless of case; the tuner's type is stored in lower case.
  AddDevice(4, "DORVEX", "Sat 1");
  ASSERT_EQ(scan_.Start(BusRange(2, 0, 2, 5)), kCodeOk);
  // Six addresses, 0 to 5, give five steps that go on.
  EXPECT_EQ(RunToEnd(), 5);

  ASSERT_EQ(Tuners.Count(), 2u);
  const TunerPtr ferolo = Tuner("vek_2_1");
  ASSERT_TRUE(ferolo);
  EXPECT_EQ(ferolo->GetTunerType(), "ferolo");
  EXPECT_EQ(ferolo->GetText(TElement::kName), "Jazz");
  EXPECT_EQ(ferolo->GetState(), kTunerFree);
  ASSERT_TRUE(ferolo->GetInterface());
  EXPECT_EQ(ferolo->GetInterface()->GetAddressId(), "vek_2_1");
  const TunerPtr dorvex = Tuner("vek_2_4");
  ASSERT_TRUE(dorvex);
  EXPECT_EQ(dorvex->GetTunerType(), "dorvex");
  EXPECT_EQ(dorvex->GetText(TElement::kName), "Sat 1");
  EXPECT_EQ(saved_, (std::vector<std::string>{"vek_2_1", "vek_2_4"}));

  const std::vector<std::string> pushes = Pushes();
  ASSERT_EQ(pushes.size(), 2u);
  // Each added tuner is pushed as an "added" line that carries its LastChanged and Type.
  EXPECT_EQ(pushes[0].rfind("300 \"Info=added\" \"Object=tuner\" \"ObjectId=vek_2_1\" \"LastChanged=", 0), 0u)
      << pushes[0];
  EXPECT_NE(pushes[0].find("\"Type=ferolo\""), std::string::npos) << pushes[0];
  EXPECT_NE(pushes[1].find("\"ObjectId=vek_2_4\""), std::string::npos) << pushes[1];
  EXPECT_NE(pushes[1].find("\"Type=dorvex\""), std::string::npos) << pushes[1];

  // The same range again finds the same tuners and adds nothing.
  ASSERT_EQ(scan_.Start(BusRange(2, 0, 2, 5)), kCodeOk);
  RunToEnd();
  EXPECT_EQ(Tuners.Count(), 2u);
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(TunerScanTest, KnownTunersAreMarkedUnreachableButNeverAddedAgain) {
  AddDevice(2, "Ferolo", "Known");
  for (const char* id : {"vek_2_1", "vek_2_2"}) {
    TunerPtr tuner = CreateTuner("ferolo");
    tuner->SetText(TElement::kId, id);
    // One known tuner is free and the other already unreachable; nothing answers at address 1,
    // while address 2 has a device.
    tuner->SetState(id == std::string("vek_2_1") ? kTunerFree : kTunerUnreachable);
    Tuners.Add(tuner);
  }
  ASSERT_EQ(scan_.Start(BusRange(2, 1, 2, 2)), kCodeOk);
  RunToEnd();
  EXPECT_EQ(Tuner("vek_2_1")->GetState(), kTunerUnreachable);
  // An address that answers does not bring a known tuner back, so vek_2_2 stays as it was. Only
  // vek_2_1 changes state, so it is the only push.
  EXPECT_EQ(Tuner("vek_2_2")->GetState(), kTunerUnreachable);  // left to the poll
  EXPECT_EQ(Pushes(), std::vector<std::string>{"300 \"Info=tunerstate\" \"TunerId=vek_2_1\" \"State=4\""});
  EXPECT_EQ(Tuners.Count(), 2u);
}

// A tuner drives the device at its address whatever its id (one added by
// hand as "bus12", or kept from an older layout): a scan must not add a
// second tuner for that device.
TEST_F(TunerScanTest, AnAddressWithATunerUnderAnotherIdIsKnown) {
  AddDevice(12, "Ferolo", "Bus");
  AddDevice(13, "Ferolo", "Neu");
  TunerPtr bus12 = CreateTuner("ferolo");
  bus12->SetText(TElement::kId, "bus12");
  auto at12 = std::make_shared<FakeBus>();
  // The tuner is matched by its interface's port and address, not by its id.
  at12->SetComPort(2);
  at12->SetAddress(12);
  bus12->SetInterface(at12);
  bus12->SetState(kTunerFree);
  Tuners.Add(bus12);

  ASSERT_EQ(scan_.Start(BusRange(2, 10, 2, 15)), kCodeOk);
  RunToEnd();
  EXPECT_EQ(Tuner("vek_2_12"), nullptr);
  EXPECT_NE(Tuner("vek_2_13"), nullptr);
  EXPECT_EQ(Tuners.Count(), 2u);
  EXPECT_EQ(saved_, std::vector<std::string>{"vek_2_13"});

  // Known means known for the unreachable mark too.
  {
    std::lock_guard guard(bus_devices.mutex);
    bus_devices.devices.erase(12);
  }
  ASSERT_EQ(scan_.Start(BusRange(2, 12, 2, 12)), kCodeOk);
  // Drains the pushes of the first scan so that only the unreachable mark is compared.
  Pushes();
  RunToEnd();
  EXPECT_EQ(bus12->GetState(), kTunerUnreachable);
  EXPECT_EQ(Pushes(), std::vector<std::string>{"300 \"Info=tunerstate\" \"TunerId=bus12\" \"State=4\""});
}

TEST_F(TunerScanTest, RefusesRangesThatWouldNotEndAndEndsTheRunningScan) {
  const std::vector<std::pair<const char*, ItemList>> refused = {
      {"first above last", BusRange(2, 5, 2, 3)},
      {"ports differ", BusRange(2, 1, 3, 3)},
      {"beyond the bus", BusRange(2, 120, 2, 128)},
      {"negative address", BusRange(2, -2147483647, 2, 1)},
      {"kinds differ", ItemList{"FromComType=vek", "ToComType=snmp", "FromComPort=1", "ToHost=10.0.0.1"}},
      {"unknown kind", ItemList{"FromComType=tcp", "ToComType=tcp"}},
      {"no kind", ItemList{}},
      {"host name", ItemList{"FromComType=snmp", "ToComType=snmp", "FromHost=tuner", "ToHost=10.0.0.1"}},
      {"hosts reversed",
       ItemList{"FromComType=snmp", "ToComType=snmp", "FromHost=192.168.1.20", "ToHost=192.168.1.3"}},
  };
  for (const auto& [what, request] : refused) {
    // A valid scan is started first so that each refused range can be seen to end it. No Step runs
    // in the loop, so nothing is probed.
    ASSERT_EQ(scan_.Start(BusRange(2, 1, 2, 3)), kCodeOk);
    // A refused range answers kCodeUnknownError and also stops the scan that was running.
    EXPECT_EQ(scan_.Start(request), kCodeUnknownError) << what;
    EXPECT_FALSE(scan_.Running()) << what;
    EXPECT_FALSE(scan_.Step()) << what;
  }
  EXPECT_TRUE(Probed().empty());
}

TEST_F(TunerScanTest, ANewScanReplacesTheRunningOne) {
  ASSERT_EQ(scan_.Start(BusRange(1, 10, 1, 20)), kCodeOk);
  EXPECT_TRUE(scan_.Step());
  ASSERT_EQ(scan_.Start(ItemList{"FromComType=VEK", "FromComPort=3", "FromAddress=7", "ToComType=Vek",
                                 "ToComPort=3", "ToAddress=8"}),
            kCodeOk);  // the kind is taken in lower case
  // Address 10 was already probed by the replaced scan. The new range 7 to 8 has two addresses and
  // so gives one step that goes on.
  EXPECT_EQ(RunToEnd(), 1);
  EXPECT_EQ(Probed(), (std::vector<int>{10, 7, 8}));
  EXPECT_EQ(log_.back(), "Scanning for Tuner ID vek_3_8");
}

TEST_F(TunerScanTest, NetworkRangeWithLeadingZerosEndsAtItsLastAddress) {
  // Address-only SNMP interfaces: nothing answers, only the stepping counts.
  ASSERT_EQ(scan_.Start(ItemList{"FromComType=snmp", "FromHost=10.0.0.254", "ToComType=snmp",
                                 "ToHost=010.000.001.01"}),
            kCodeOk);
  EXPECT_EQ(RunToEnd(), 3);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Scanning for Tuner ID snmp_10.0.0.254", "Scanning for Tuner ID snmp_10.0.0.255",
                      "Scanning for Tuner ID snmp_10.0.1.0", "Scanning for Tuner ID snmp_10.0.1.1"}));
}

TEST_F(TunerScanTest, AnAddressWhoseProbeThrowsIsLoggedAndPassed) {
  AddDevice(1, "throw", "");
  AddDevice(2, "Ferolo", "Next");
  ASSERT_EQ(scan_.Start(BusRange(4, 1, 4, 2)), kCodeOk);
  EXPECT_EQ(RunToEnd(), 1);
  EXPECT_TRUE(Tuner("vek_4_2"));
  EXPECT_FALSE(Tuner("vek_4_1"));
  // log_[1] follows the "Scanning" line for address 1. The probe's exception is logged, no tuner
  // is added for that address, and the scan goes on to address 2.
  EXPECT_EQ(log_[1], "Scan of vek_4_1: bus control gone");
}

// A tuner that cannot be stored is not served either: memory and file
// agree, and the next scan finds it again.
TEST_F(TunerScanTest, ATunerThatCannotBeStoredIsNotAdded) {
  AddDevice(1, "Ferolo", "Jazz");
  test::TempDir dir;
  auto ini = std::make_shared<TServerIni>(std::make_shared<IniFile>(dir.File("Korvane.ini")));
  // The hook makes every replacement of the ini file fail, so storing the found tuner fails.
  ini->Ini().SetReplaceHookForTest([](const std::string&) { return false; });
  CommitPath commits(server_lock_, nullptr);
  commits.Open(ini);
  // A scan of its own, so that found tuners go through this commit path with the failing file.
  TTunerScan scan({[this](std::string line) { log_.push_back(std::move(line)); },
                   [&](const TunerPtr& tuner) { AddFoundTuner(commits, tuner); }},
                  take_in_);
  ASSERT_EQ(scan.Start(BusRange(2, 1, 2, 1)), kCodeOk);
  EXPECT_FALSE(scan.Step());
  // The failed store keeps the tuner out of the list as well, and nothing is pushed.
  EXPECT_FALSE(Tuner("vek_2_1"));
  EXPECT_TRUE(Pushes().empty());
  EXPECT_EQ(log_.back().rfind("Tuner vek_2_1 could not be saved: ", 0), 0u) << log_.back();

  ini->Ini().SetReplaceHookForTest(nullptr);
  // With the hook removed, the same address is found again, stored as the first entry of
  // TunerList, and pushed.
  ASSERT_EQ(scan.Start(BusRange(2, 1, 2, 1)), kCodeOk);
  EXPECT_FALSE(scan.Step());
  EXPECT_TRUE(Tuner("vek_2_1"));
  EXPECT_EQ(Pushes().size(), 1u);
  EXPECT_EQ(IniFile(dir.File("Korvane.ini")).ReadString("TunerList", "ID_1", ""), "vek_2_1");
  commits.Close();
}

}  // namespace
}  // namespace korvane
