// Polling and scanning over the real access classes: the bus control
// (libvek.so) with the bus simulator on a pseudo-terminal, and snmpd on
// loopback addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "access/interface_access.h"
#include "access/snmp_access.h"
#include "model/interface_factory.h"
#include "access/bus_controls.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "server/list_changes.h"
#include "server/server_ini.h"
#include "server/tcp_message.h"
#include "server/tuner_poll.h"
#include "server/tuner_scan.h"
#include "protocol/line_format.h"
#include "platform/icmp_ping.h"
#include "platform/rw_lock.h"
#include "support/bus_control_registry.h"
#include "support/snmpd_harness.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

// Bus port of the simulated adapter; tuner ids on it read vek_6_<address>.
constexpr int kPort = 6;

// Takes every queued line out of OutQueue, so each check sees only the lines sent since the
// previous call.
std::vector<std::string> Pushes() {
  std::vector<std::string> lines;
  for (const TTcpMessage& message : OutQueue.TakeAll()) lines.push_back(message.Text);
  return lines;
}

// Null when no element has the id or the element found is not a tuner.
TunerPtr Tuner(const std::string& id) { return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners)); }

// Runs polling and scanning directly, with no TCP service, so the lines a service would send land
// in OutQueue. The members depend on each other in declaration order, which is also their
// construction order: the commit path uses the server lock, the take-in uses the commit path's
// line order, and the scan uses the take-in.
class PollScanOverAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateListsWithBusControls();
    OutQueue.Clear();
    InstallInterfaceAccess();
  }
  void TearDown() override {
    // The scan stops before the commit path closes and the lists are freed, so no step runs
    // against freed lists; the simulated port goes only after that.
    scan_.Stop();
    commits_.Close();
    FreeListsWithBusControls();
    com_.reset();
    SetInterfaceFactory({});
    OutQueue.Clear();
  }
  void StartBus() {
    // The bus control is registered before the simulated port exists, so the tuner interfaces
    // built afterwards can create it.
    registry_.Register();
    com_ = std::make_unique<SimulatedComPort>(kPort);
  }
  int RunToEnd() {
    commits_.Open(ini_);
    int steps = 0;
    // Counts the steps that return true, at most 299: a range of five addresses gives four,
    // because the step on the last address returns false and ends the loop.
    while (scan_.Step() && ++steps < 300) {
    }
    return steps;
  }

  test::BusControlRegistry registry_;
  std::unique_ptr<SimulatedComPort> com_;
  RwLock server_lock_;
  std::shared_ptr<TServerIni> ini_ = std::make_shared<TServerIni>(std::shared_ptr<IniFile>(IniFile::FromBytes("")));
  CommitPath commits_{server_lock_, nullptr};
  TunerTakeIn take_in_{server_lock_, commits_.Order()};
  std::vector<std::string> log_;
  // The scan's log lines collect in log_; each tuner it finds is added through the commit path,
  // which sends the added line.
  TTunerScan scan_{{[this](std::string line) { log_.push_back(std::move(line)); },
                    [this](const TunerPtr& tuner) { AddFoundTuner(commits_, tuner); }},
                   take_in_};
};

TEST_F(PollScanOverAccess, BusTunerThatStopsAnsweringTurnsUnreachableAndBack) {
  StartBus();
  com_->sim().AddDevice(SimFamily::kFerolo, 12);
  TunerPtr tuner = CreateTuner("ferolo");
  tuner->SetText(TElement::kId, "vek_6_12");
  tuner->SetInterface(std::shared_ptr<TComInterface>(NewVEKInterface(kPort, 12)));
  Tuners.Add(tuner);  // loaded tuners start unreachable
  PollQueue queue;
  // PollNextTuner takes the next id out of the queue, so the id is queued again before each call
  // and each call polls this one tuner once.
  const auto poll = [&] {
    queue.Add(std::make_shared<TString>("vek_6_12"));
    return PollNextTuner(queue, take_in_);
  };

  ASSERT_TRUE(poll());
  EXPECT_EQ(tuner->GetState(), kTunerFree);
  // The first answer brings the loaded tuner from unreachable to free, state 0, and pushes that
  // change.
  EXPECT_EQ(Pushes(), std::vector<std::string>{"300 \"Info=tunerstate\" \"TunerId=vek_6_12\" \"State=0\""});

  com_->sim().SetFault(SimFault::kNoAnswer, true, 12);
  ASSERT_TRUE(poll());
  EXPECT_EQ(tuner->GetState(), kTunerUnreachable);
  // An unanswered poll makes the tuner unreachable and pushes state 4.
  EXPECT_EQ(Pushes(), std::vector<std::string>{"300 \"Info=tunerstate\" \"TunerId=vek_6_12\" \"State=4\""});
  ASSERT_TRUE(poll());  // still silent: pushed only once
  EXPECT_TRUE(Pushes().empty());

  com_->sim().SetFault(SimFault::kNoAnswer, false, 12);
  ASSERT_TRUE(poll());
  EXPECT_EQ(tuner->GetState(), kTunerFree);
  EXPECT_EQ(Pushes(), std::vector<std::string>{"300 \"Info=tunerstate\" \"TunerId=vek_6_12\" \"State=0\""});
}

TEST_F(PollScanOverAccess, BusScanFindsExactlyTheDevicesOfTheRange) {
  StartBus();
  com_->sim().AddDevice(SimFamily::kFerolo, 2);
  com_->sim().AddDevice(SimFamily::kDorvex, 4);
  com_->sim().AddDevice(SimFamily::kFerolo, 9);  // outside the range
  ASSERT_EQ(scan_.Start(ItemList{"FromComType=vek", "FromComPort=6", "FromAddress=1", "ToComType=vek",
                                 "ToComPort=6", "ToAddress=5"}),
            kCodeOk);
  // Addresses 1 to 5 give four steps that return true and a last one that ends the scan; the
  // device at 9 lies outside and is never added.
  EXPECT_EQ(RunToEnd(), 4);
  EXPECT_FALSE(scan_.Running());
  ASSERT_EQ(Tuners.Count(), 2u);
  EXPECT_EQ(Tuner("vek_6_2")->GetTunerType(), "ferolo");
  EXPECT_EQ(Tuner("vek_6_2")->GetText(TElement::kName), "Ferolo");
  EXPECT_EQ(Tuner("vek_6_4")->GetTunerType(), "dorvex");
  EXPECT_EQ(Tuner("vek_6_4")->GetText(TElement::kName), "Dorvex");
  // Five lines logged for the five addresses of the range.
  EXPECT_EQ(log_.size(), 5u);
  const std::vector<std::string> pushes = Pushes();
  ASSERT_EQ(pushes.size(), 2u);
  // The added lines come in address order, 2 before 4.
  EXPECT_NE(pushes[0].find("\"ObjectId=vek_6_2\""), std::string::npos);
  EXPECT_NE(pushes[1].find("\"ObjectId=vek_6_4\""), std::string::npos);
}

TEST_F(PollScanOverAccess, NetworkScanFindsTheOneLoopbackAddressWithAnAgent) {
  // Without snmpd or the right to send ICMP echo requests the test is skipped rather than failed.
  if (!test::SnmpdHarness::Available()) GTEST_SKIP() << "snmpd is not installed";
  if (IcmpEchoAvailable().status != IcmpEchoStatus::kReply) GTEST_SKIP() << "no ICMP permission";
  test::SnmpdHarness::Options options;
  options.extra_addresses = {"127.0.0.3"};
  test::SnmpdHarness snmpd(options);
  // A short SNMP timeout keeps the addresses without an agent quick; EXPECT_EQ does not return, so
  // the timeout is set back to 1000 even when the step count is wrong.
  SetSnmpTimeout(300);
  ASSERT_EQ(scan_.Start(ItemList{"FromComType=snmp", "FromHost=127.0.0.2",
                                 "FromPort=" + std::to_string(snmpd.Port()), "ToComType=snmp",
                                 "ToHost=127.0.0.4"}),
            kCodeOk);
  EXPECT_EQ(RunToEnd(), 2);
  SetSnmpTimeout(1000);
  ASSERT_EQ(Tuners.Count(), 1u);
  const TunerPtr found = Tuner("snmp_127.0.0.3");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetTunerType(), "ferolo");
  EXPECT_EQ(found->GetText(TElement::kName), "KORVANE");
  // The found tuner's network interface keeps the port the scan used, not a default one.
  auto* network = dynamic_cast<TSNMPInterface*>(found->GetInterface().get());
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(network->Port(), snmpd.Port());
}

}  // namespace
}  // namespace korvane
