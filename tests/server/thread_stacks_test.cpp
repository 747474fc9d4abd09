// The server's client threads and tuner request workers run on stacks of
// their own size (tcp_server.h, tracked_threads.h), far smaller than the
// system's default. Here their heaviest work runs on half that size: the
// first request that reaches a bus port creates its bus control on the
// thread that asks (reading the class registry, loading the library,
// opening the port), SNMP requests, RDS lists, bookings with their
// conflicts. A thread that outgrew its stack would end the test program,
// so the sizes keep a margin of at least two.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/interface_access.h"
#include "model/interface_factory.h"
#include "platform/icmp_ping.h"
#include "platform/sized_thread.h"
#include "platform/tcp_server.h"
#include "server/tracked_threads.h"
#include "support/bus_control_registry.h"
#include "support/snmpd_agent.h"
#include "tests/server/property_fixture.h"
#include "tests/server/qt_environment.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

using test::ServiceLine;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

// Two bus ports, so that each kind of thread creates a bus control.
constexpr int kWorkerPort = 7;
constexpr int kClientPort = 8;
constexpr int kFm = 3;
const std::string kWorkerTuner = "vek_7_3";
const std::string kClientTuner = "vek_8_3";
const std::string kSnmpTuner = "snmp_127.0.0.1";

// Starts every thread on half the stack the server asks for.
SizedThread OnHalfTheStack(size_t stack_size, std::function<void()> body) {
  return SizedThread(stack_size / 2, std::move(body));
}

class ThreadStacks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::SnmpdAgent::Start(); }
  static void TearDownTestSuite() { test::SnmpdAgent::Stop(); }

  void SetUp() override {
    registry_.Register();
    InstallInterfaceAccess();
    for (int port : {kWorkerPort, kClientPort}) {
      ports_.push_back(std::make_unique<SimulatedComPort>(port));
      ports_.back()->sim().AddDevice(SimFamily::kFerolo, kFm);
    }
    snmp_ = test::SnmpdAgent::Running() && IcmpEchoAvailable().status == IcmpEchoStatus::kReply;
    std::vector<std::string> ids{kWorkerTuner, kClientTuner};
    std::string sections = BusTuner(kWorkerTuner, kWorkerPort) + BusTuner(kClientTuner, kClientPort);
    if (snmp_) {
      ids.push_back(kSnmpTuner);
      sections +=
          test::TunerSection(kSnmpTuner, "ferolo",
                             {"ComType=snmp", "Host=127.0.0.1", "Port=" + std::to_string(test::SnmpdAgent::Port()),
                              "readCommunity=tarvil", "writeCommunity=gosmerk"});
    }
    test::TestService::Options options = test::RequestsOnly();
    options.client_thread_starter = OnHalfTheStack;
    server_ = std::make_unique<test::TestService>(test::ServerIni(ids, sections), options);
    ASSERT_TRUE(server_->Started());
    server_->Service().Threads().SetThreadStarter(OnHalfTheStack);
    ASSERT_TRUE(client_.Connect(server_->Port()));
  }

  void TearDown() override {
    server_.reset();
    ports_.clear();
    SetInterfaceFactory({});
  }

  static std::string BusTuner(const std::string& id, int port) {
    return test::TunerSection(id, "ferolo",
                              {"ComType=vek", "ComPort=" + std::to_string(port), "Address=" + std::to_string(kFm)});
  }

  int Code(const std::string& command, const std::vector<std::string>& items) {
    auto reply = client_.Request(command, items);
    if (!reply) {
      ADD_FAILURE() << command << ": no reply";
      return 0;
    }
    return reply->code;
  }

  test::BusControlRegistry registry_;
  std::vector<std::unique_ptr<SimulatedComPort>> ports_;
  bool snmp_ = false;
  std::unique_ptr<test::TestService> server_;
  test::ServiceClient client_;
};

TEST_F(ThreadStacks, TheHeaviestRequestsRunOnHalfTheStackTheirThreadsGet) {
  ASSERT_GT(TcpServer::kClientStackSize / 2, SizedThread::StackSizeFor(1));
  ASSERT_GT(TrackedThreads::kStackSize / 2, SizedThread::StackSizeFor(1));

  // A worker creates the first port's bus control, the client's thread the
  // second one's ("recall ferolo" runs on it).
  EXPECT_EQ(Code("get ferolo", {"TunerId=" + kWorkerTuner, "Property=frequency", "Force=1"}), 200);
  EXPECT_EQ(Code("recall ferolo", {"TunerId=" + kClientTuner, "PresetId=3"}), 200);
  for (const std::string& tuner : {kWorkerTuner, kClientTuner}) {
    SCOPED_TRACE(tuner);
    EXPECT_EQ(Code("set ferolo", {"TunerId=" + tuner, "Property=name", "Value=Stapel"}), 200);
    EXPECT_EQ(Code("get ferolo", {"TunerId=" + tuner, "Property=rds", "Force=1"}), 200);
    EXPECT_EQ(Code("get ferolo", {"TunerId=" + tuner, "Property=audio level", "Force=1"}), 200);
  }
  if (snmp_) {
    EXPECT_EQ(Code("recall ferolo", {"TunerId=" + kSnmpTuner, "PresetId=2"}), 200);
    EXPECT_EQ(Code("get ferolo", {"TunerId=" + kSnmpTuner, "Property=rds", "Force=1"}), 200);
    EXPECT_EQ(Code("set ferolo", {"TunerId=" + kSnmpTuner, "Property=frequency", "Value=9870"}), 200);
  }

  // The element commands on the client's thread: a booking with its
  // conflicts, a change that is stored, the lists.
  EXPECT_EQ(Code("add", {"Object=preset", "Type=ferolo", "ObjectId=p1", "Name=Stapel"}), 200);
  std::string last_changed;
  for (const char* id : {"b1", "b2"}) {
    auto added =
        client_.Request("add", {"Object=booking", std::string("ObjectId=") + id, "TunerId=" + kWorkerTuner,
                                "PresetId=p1", "StartDate=46006", "EndDate=46006", "StartTime=0,5", "EndTime=0,6"});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->code, 200);
    last_changed = (*added)["LastChanged"];
  }
  EXPECT_EQ(Code("get conflicts", {}), 200);
  EXPECT_EQ(
      Code("write", {"Object=booking", "ObjectId=b2", "LastChanged=" + last_changed, "StartTime=0,7", "EndTime=0,8"}),
      200);
  EXPECT_EQ(Code("read", {"Object=booking", "ObjectId=b1"}), 200);
  EXPECT_EQ(Code("get ids", {"Object=tuner"}), 200);
  EXPECT_EQ(Code("system get", {"Property=poll delay"}), 200);
  EXPECT_EQ(Code("del", {"Object=booking", "ObjectId=b1"}), 200);
}

}  // namespace
}  // namespace korvane
