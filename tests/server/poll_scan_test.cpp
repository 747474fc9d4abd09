// "poll tuner", "scan tuner" and "scan running" over loopback TCP, against
// the bus control with the bus simulator on a pseudo-terminal and against
// snmpd on loopback addresses.
#include "server/service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/global_lists.h"
#include "model/tuner.h"
#include "support/bus_control_registry.h"
#include "support/server_ini_fixture.h"
#include "platform/icmp_ping.h"
#include "platform/ini_file.h"
#include "support/snmpd_harness.h"
#include "support/test_service.h"
#include "tests/server/qt_environment.h"
#include "tests/server/service_client.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::ServerIniBuilder;
using test::ServiceClient;

// Only a QCoreApplication: these tests drive the service over TCP and build no widgets.
[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

// Bus port of the simulated adapter; tuner ids on it read vek_7_<address>.
constexpr int kPort = 7;

// Builds a bus scan request with both ends on kPort: BusRange(1, 5) asks for FromAddress=1 up to
// ToAddress=5.
std::string BusRange(int from, int to) {
  return "scan tuner \"FromComType=vek\" \"FromComPort=" + std::to_string(kPort) + "\" \"FromAddress=" +
         std::to_string(from) + "\" \"ToComType=vek\" \"ToComPort=" + std::to_string(kPort) +
         "\" \"ToAddress=" + std::to_string(to) + "\"";
}

// The control is registered and the simulated port created before any test starts the service, so
// the service can reach the bus from its first poll; at the end the service stops before the port
// goes.
class PollScanServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.Register();
    com_ = std::make_unique<SimulatedComPort>(kPort);
  }
  void TearDown() override {
    server_.reset();
    com_.reset();
  }

  // Short poll delay and SNMP time-out keep the steps quick.
  void Start(ServerIniBuilder ini) {
    ini.Global("IniVersion", "1.3").Global("Poll_Delay", "20").Global("SNMP_Timeout", "300");
    server_ = std::make_unique<test::TestService>(ini.Text());
    // service_ only borrows the service that server_ owns and stays valid while server_ lives.
    service_ = &server_->Service();
    ini_path_ = server_->IniPath();
    ASSERT_TRUE(server_->Started());
    ASSERT_TRUE(client_.Connect(server_->Port()));
  }
  // Asks "scan running" until it answers 0; false after the bound.
  bool WaitScanEnd(std::chrono::seconds bound = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string reply = client_.Request("scan running");
      if (reply.find("\"Value=0\"") != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::vector<std::string> ScanLog() {
    std::vector<std::string> lines;
    for (const std::string& line : server_->LogLines()) {
      // rfind at position 0 tests the prefix; its 22 characters are cut off, leaving the tuner id.
      if (line.rfind("Scanning for Tuner ID ", 0) == 0) lines.push_back(line.substr(22));
    }
    return lines;
  }
  static int StateOf(const std::string& id) {
    auto tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
    // -1 when no tuner has the id, a value that matches no state.
    return tuner ? tuner->GetState() : -1;
  }
  static bool WaitState(const std::string& id, int state) {
    // Up to 6000 waits of 10 ms, about 60 seconds.
    for (int i = 0; i < 6000 && StateOf(id) != state; ++i) std::this_thread::sleep_for(10ms);
    return StateOf(id) == state;
  }

  test::BusControlRegistry registry_;
  std::unique_ptr<SimulatedComPort> com_;
  std::unique_ptr<test::TestService> server_;
  TSrvMain* service_ = nullptr;
  std::string ini_path_;
  ServiceClient client_;
};

TEST_F(PollScanServiceTest, TunerThatStopsAnsweringTurnsUnreachableAndBack) {
  com_->sim().AddDevice(SimFamily::kFerolo, 12);
  Start(ServerIniBuilder().Tuner(kPort, 12));
  ASSERT_TRUE(WaitState("vek_7_12", kTunerFree));  // the poll cycle of the start

  com_->sim().SetFault(SimFault::kNoAnswer, true, 12);
  // The first request of this client gets AnswerId 1; the state change follows later as a push,
  // hence the wait for it.
  EXPECT_EQ(client_.Request("poll tuner"), "200 \"AnswerId=1\"");
  EXPECT_TRUE(client_.WaitPush({"\"Info=tunerstate\"", "\"TunerId=vek_7_12\"", "\"State=4\""}));

  com_->sim().SetFault(SimFault::kNoAnswer, false, 12);
  EXPECT_EQ(client_.Request("poll tuner"), "200 \"AnswerId=2\"");
  EXPECT_TRUE(client_.WaitPush({"\"Info=tunerstate\"", "\"TunerId=vek_7_12\"", "\"State=0\""}));
}

// An unplugged adapter takes its tuners out of reach at the next poll, as a
// silent device does, and the log says which port and why.
TEST_F(PollScanServiceTest, TunersBehindAnUnpluggedPortTurnUnreachableAndBack) {
  com_->sim().AddDevice(SimFamily::kFerolo, 12);
  Start(ServerIniBuilder().Tuner(kPort, 12));
  ASSERT_TRUE(WaitState("vek_7_12", kTunerFree));

  // Stopping the simulator takes the adapter and its device node away, so the next poll cannot
  // open the port.
  com_->sim().Stop();
  EXPECT_EQ(client_.Request("poll tuner"), "200 \"AnswerId=1\"");
  EXPECT_TRUE(client_.WaitPush({"\"Info=tunerstate\"", "\"TunerId=vek_7_12\"", "\"State=4\""}));
  // The log line names the port number together with its device path.
  EXPECT_TRUE(server_->LogHas("COM port 7 (" + com_->link_path() + ") cannot be opened"));

  // Starting the simulator again lets the next poll open the port and bring the tuner back to
  // state 0.
  ASSERT_TRUE(com_->sim().Start());
  EXPECT_EQ(client_.Request("poll tuner"), "200 \"AnswerId=2\"");
  EXPECT_TRUE(client_.WaitPush({"\"Info=tunerstate\"", "\"TunerId=vek_7_12\"", "\"State=0\""}));
}

TEST_F(PollScanServiceTest, BusScanAddsExactlyTheDevicesOfTheRangeOnce) {
  com_->sim().AddDevice(SimFamily::kFerolo, 2);
  com_->sim().AddDevice(SimFamily::kDorvex, 4);
  com_->sim().AddDevice(SimFamily::kFerolo, 9);  // outside the range
  Start(ServerIniBuilder());

  EXPECT_EQ(client_.Request(BusRange(1, 5)), "200 \"AnswerId=1\"");
  // The scan goes on after its reply, so right after the request it counts as running.
  EXPECT_EQ(client_.Request("scan running"), "200 \"AnswerId=2\" \"Value=1\"");
  EXPECT_TRUE(client_.WaitPush({"\"Info=added\"", "\"Object=tuner\"", "\"ObjectId=vek_7_2\"", "\"Type=ferolo\""}));
  EXPECT_TRUE(client_.WaitPush({"\"Info=added\"", "\"Object=tuner\"", "\"ObjectId=vek_7_4\"", "\"Type=dorvex\""}));
  ASSERT_TRUE(WaitScanEnd());
  // One scan log line for each address from 1 to 5, those without a device included.
  EXPECT_EQ(ScanLog(), (std::vector<std::string>{"vek_7_1", "vek_7_2", "vek_7_3", "vek_7_4", "vek_7_5"}));

  IniFile ini(ini_path_);
  // Only the two found tuners are saved, listed in the order they were found, with their type,
  // name and address.
  EXPECT_EQ(ini.ReadInteger("global", "TunerCount", -1), 2);
  EXPECT_EQ(ini.ReadString("TunerList", "ID_1", ""), "vek_7_2");
  EXPECT_EQ(ini.ReadString("TunerList", "ID_2", ""), "vek_7_4");
  EXPECT_EQ(ini.ReadString("Tuner_vek_7_4", "Type", ""), "dorvex");
  EXPECT_EQ(ini.ReadString("Tuner_vek_7_4", "Name", ""), "Dorvex");
  EXPECT_EQ(ini.ReadString("Tuner_vek_7_4", "Address", ""), "4");

  // The same range again finds tuners that are already there.
  EXPECT_EQ(client_.Request(BusRange(2, 4)).rfind("200 ", 0), 0u);
  // Scanning 2 to 4 again meets both known tuners: no added push follows and the saved count stays
  // at 2.
  ASSERT_TRUE(WaitScanEnd());
  for (const std::string& push : client_.TakePushes()) EXPECT_EQ(push.find("Info=added"), std::string::npos) << push;
  EXPECT_EQ(IniFile(ini_path_).ReadInteger("global", "TunerCount", -1), 2);
}

TEST_F(PollScanServiceTest, ARefusedRangeAnswers400AndEndsTheRunningScan) {
  Start(ServerIniBuilder());
  // A full range from 0 to 127 keeps the scan busy while the next requests arrive.
  EXPECT_EQ(client_.Request(BusRange(0, 127)), "200 \"AnswerId=1\"");
  EXPECT_EQ(client_.Request("scan running"), "200 \"AnswerId=2\" \"Value=1\"");
  // From 5 down to 3 is refused with 400, and the refusal also ends the scan started before it.
  EXPECT_EQ(client_.Request(BusRange(5, 3)), "400 \"AnswerId=3\" \"Error=unknown error\"");
  EXPECT_EQ(client_.Request("scan running"), "200 \"AnswerId=4\" \"Value=0\"");
  // A range across two bus ports, a falling host range, a host name in place of an address and
  // mixed types are each refused.
  const std::vector<std::string> refused = {
      "scan tuner \"FromComType=vek\" \"FromComPort=7\" \"FromAddress=1\" \"ToComType=vek\" \"ToComPort=8\" "
      "\"ToAddress=3\"",
      "scan tuner \"FromComType=snmp\" \"FromHost=10.0.0.9\" \"ToComType=snmp\" \"ToHost=10.0.0.1\"",
      "scan tuner \"FromComType=snmp\" \"FromHost=tuner.local\" \"ToComType=snmp\" \"ToHost=10.0.0.1\"",
      "scan tuner \"FromComType=vek\" \"ToComType=snmp\"",
  };
  for (const std::string& request : refused) {
    EXPECT_EQ(client_.Request(request).rfind("400 ", 0), 0u) << request;
  }
  // Requests 1 to 4 above and the four refused ones 5 to 8 make this the ninth.
  EXPECT_EQ(client_.Request("scan running"), "200 \"AnswerId=9\" \"Value=0\"");
}

TEST_F(PollScanServiceTest, NetworkScanFindsTheLoopbackAddressWithAnAgent) {
  if (!test::SnmpdHarness::Available()) GTEST_SKIP() << "snmpd is not installed";
  if (IcmpEchoAvailable().status != IcmpEchoStatus::kReply) GTEST_SKIP() << "no ICMP permission";
  test::SnmpdHarness::Options options;
  options.extra_addresses = {"127.0.0.3"};
  test::SnmpdHarness snmpd(options);
  Start(ServerIniBuilder());
  EXPECT_EQ(client_.Request("scan tuner \"FromComType=snmp\" \"FromHost=127.0.0.2\" \"FromPort=" +
                            std::to_string(snmpd.Port()) + "\" \"ToComType=snmp\" \"ToHost=127.0.0.4\""),
            "200 \"AnswerId=1\"");
  EXPECT_TRUE(
      client_.WaitPush({"\"Info=added\"", "\"Object=tuner\"", "\"ObjectId=snmp_127.0.0.3\"", "\"Type=ferolo\""}));
  ASSERT_TRUE(WaitScanEnd());
  // All three addresses are scanned, the two without an agent included.
  EXPECT_EQ(ScanLog(), (std::vector<std::string>{"snmp_127.0.0.2", "snmp_127.0.0.3", "snmp_127.0.0.4"}));
  for (const std::string& push : client_.TakePushes()) EXPECT_EQ(push.find("Info=added"), std::string::npos) << push;
  IniFile ini(ini_path_);
  // The found tuner is saved with the host and port the scan used and the name its agent reported.
  EXPECT_EQ(ini.ReadInteger("global", "TunerCount", -1), 1);
  EXPECT_EQ(ini.ReadString("Tuner_snmp_127.0.0.3", "Host", ""), "127.0.0.3");
  EXPECT_EQ(ini.ReadInteger("Tuner_snmp_127.0.0.3", "Port", 0), snmpd.Port());
  EXPECT_EQ(ini.ReadString("Tuner_snmp_127.0.0.3", "Name", ""), "KORVANE");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A "scan tuner" that arrives while the service stops either runs before
// the stop (which then ends the scan) or not at all: no scan outlives the
// service, holding its bus port open and going on after the next start.
// The stop and then the request wait for the server lock, held here.
TEST_F(PollScanServiceTest, AScanRequestedWhileTheServiceStopsDoesNotOutliveIt) {
  Start(ServerIniBuilder());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // A new connection each round, as the stop closes the previous one; the first line read is the
    // greeting.
    test::LineClient raw;
    ASSERT_TRUE(raw.Connect(service_->ListeningPort()));
    ASSERT_TRUE(raw.ReadLine().has_value());
    // With the write side held here, StopServer on the other thread waits for the lock, and the
    // request sent meanwhile waits behind it.
    service_->ServerLock().BeginWrite();
    std::thread stop([this] { service_->StopServer(); });
    std::this_thread::sleep_for(100ms);  // the stop is under way
    raw.SendLine(BusRange(0, 127));      // the connection may be closed already
    std::this_thread::sleep_for(100ms);  // the request has come in
    // Releasing the lock lets both go on; whichever of the two ways they end, no scan may be
    // running once the stop is done.
    service_->ServerLock().EndWrite();
    stop.join();
    EXPECT_FALSE(service_->Scan().Running());
    // The service starts again so the next of the five rounds can race the same way.
    ASSERT_TRUE(service_->StartServer());
  }
}

}  // namespace
}  // namespace korvane
