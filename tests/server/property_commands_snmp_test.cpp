// The tuner property commands over loopback TCP against an FM tuner reached
// by SNMP: snmpd with the tuner agent script.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "access/interface_access.h"
#include "access/snmp_access.h"
#include "access/snmp_session.h"
#include "model/interface_factory.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "platform/icmp_ping.h"
#include "platform/rw_lock.h"
#include "tests/server/property_fixture.h"
#include "tests/server/qt_environment.h"
#include "support/snmpd_agent.h"

namespace korvane {
namespace {

using test::ServiceClient;
using test::ServiceLine;
using test::TestService;
using std::chrono::milliseconds;

// Registers a global environment so that a QCoreApplication exists for the whole test binary;
// gtest takes ownership of the pointer, and the variable exists only so the registration runs
// during static initialisation.
[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

constexpr const char* kBase = "1.3.6.1.4.1.21222.1.4.1";
const std::string kFmId = "snmp_127.0.0.1";
const std::string kGoneId = "snmp_198.51.100.1";  // a documentation network: no echo
const std::string kSatId = "snmp_127.0.0.3";      // satellite values have no object ids

class PropertyCommandsOverSnmp : public ::testing::Test {
 protected:
  // The agent is started once per suite and stopped after its last test, and SetUp skips every
  // test when it is not running.
  static void SetUpTestSuite() { test::SnmpdAgent::Start(); }
  static void TearDownTestSuite() { test::SnmpdAgent::Stop(); }

  void SetUp() override {
    if (!test::SnmpdAgent::Running()) GTEST_SKIP() << "snmpd is not installed";
    // The unreachable-host test depends on ICMP echo probes, so the tests are skipped where this
    // process may not send them.
    if (IcmpEchoAvailable().status != IcmpEchoStatus::kReply) GTEST_SKIP() << "no ICMP permission";
    InstallInterfaceAccess();
    // Lowers the SNMP timeout to 500 for each test, and TearDown puts back 1000, so requests to
    // the silent documentation host end sooner.
    SetSnmpTimeout(500);
    const std::string sections = Tuner(kFmId, "ferolo", "127.0.0.1") + Tuner(kGoneId, "ferolo", "198.51.100.1") +
                                 Tuner(kSatId, "dorvex", "127.0.0.3");
    server_ = std::make_unique<TestService>(test::ServerIni({kFmId, kGoneId, kSatId}, sections),
                                            test::RequestsOnly());
    ASSERT_TRUE(server_->Started());
    ASSERT_TRUE(client_.Connect(server_->Port()));
  }

  void TearDown() override {
    // The server is destroyed first, so it is gone before the interface factory installed in SetUp
    // is cleared.
    server_.reset();
    SetInterfaceFactory({});
    SetSnmpTimeout(1000);
  }

  // Builds one ini section of SNMP type that points at the local agent's port; the read and write
  // communities are the same ones AgentText and AgentSet use.
  static std::string Tuner(const std::string& id, const std::string& type, const std::string& host) {
    return test::TunerSection(id, type,
                              {"ComType=snmp", "Host=" + host, "Port=" + std::to_string(test::SnmpdAgent::Port()),
                               "readCommunity=tarvil", "writeCommunity=gosmerk"});
  }

  // What the agent holds, and writing to it past the server.
  static std::string AgentText(const std::string& suffix) {
    // Reads straight from the agent with the read community, bypassing the server, so the test
    // sees what a set really wrote.
    SnmpResult result = Session().Get("tarvil", kBase + suffix);
    // Gives "(failed)" when the request fails or returns no value, and "?" when the value has no
    // text form, so a mismatch shows which of these happened.
    return result.Ok() && result.value ? result.value->TextForm().value_or("?") : "(failed)";
  }
  static void AgentSet(const std::string& suffix, int32_t value) {
    ASSERT_TRUE(Session().Set("gosmerk", kBase + suffix, SnmpValue::Integer(value)).Ok());
  }
  // Each call opens a fresh session with its own 60000 ms timeout, which does not depend on
  // SetSnmpTimeout.
  static SnmpSession Session() { return SnmpSession("127.0.0.1", test::SnmpdAgent::Port(), milliseconds(60000)); }

  ServiceLine Call(const std::string& command, const std::vector<std::string>& items) {
    return test::Call(client_, command, items);
  }

  std::unique_ptr<TestService> server_;
  ServiceClient client_;
};

TEST_F(PropertyCommandsOverSnmp, SetGetAndRecall) {
  AgentSet(".2.3.1.0", 8750);
  // Force=1 makes the server ask the agent instead of its cache; this first contact pushes exactly
  // one tunerstate with State 0.
  ServiceLine get = Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency", "Force=1"});
  EXPECT_EQ(get.code, 200);
  EXPECT_EQ(get["Value"], "8750");
  auto states = client_.TakePushes("tunerstate");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["State"], "0");

  ServiceLine set = Call("set ferolo", {"TunerId=" + kFmId, "Property=name", "Value=Radio Eins"});
  EXPECT_EQ(set.code, 200);
  // The eight-character result shows the name is cut to "Radio Ei" before it is written, and the
  // changed push carries the cut value.
  EXPECT_EQ(AgentText(".2.7.1.0"), "Radio Ei");
  auto changed = client_.TakePushes("changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["Value"], "Radio Ei");
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=name"})["Value"], "Radio Ei");
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=name", "Force=1"})["Value"], "Radio Ei");

  // A value with trailing letters is still accepted: the agent ends up holding 9060, so only the
  // leading digits are used.
  EXPECT_EQ(Call("set ferolo", {"TunerId=" + kFmId, "Property=frequency", "Value=9060xyz"}).code, 200);
  EXPECT_EQ(AgentText(".2.3.1.0"), "9060");
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"})["Value"], "9060");

  // The agent's tuner has no presets of its own: a recall succeeds at once.
  ServiceLine recall = Call("recall ferolo", {"TunerId=" + kFmId, "PresetId=4"});
  EXPECT_EQ(recall.code, 200);
  EXPECT_EQ(client_.TakePushes("recalled").size(), 1u);

  // Signal strength, PS and date come from the agent's fixed data, not from anything this test
  // wrote.
  ServiceLine signal = Call("get ferolo", {"TunerId=" + kFmId, "Property=signal strength"});
  EXPECT_EQ(signal["Value"], "55");
  ServiceLine rds = Call("get ferolo", {"TunerId=" + kFmId, "Property=rds"});
  EXPECT_EQ(rds["PS"], "KORVANE ");
  EXPECT_EQ(rds["Date"], "14.12.2026");
}

TEST_F(PropertyCommandsOverSnmp, TheCacheAnswersWithoutAskingTheAgent) {
  AgentSet(".2.3.2.0", 1);
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=input", "Force=1"})["Value"], "1");
  AgentSet(".2.3.2.0", 2);  // behind the server's back
  // Without Force the cached 1 is returned, although the agent now holds 2.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=input"})["Value"], "1");
  // A forced read fetches 2 and also refreshes the cache, which the next unforced read confirms.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=input", "Force=1"})["Value"], "2");
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=input"})["Value"], "2");
}

TEST_F(PropertyCommandsOverSnmp, AHostWithoutEchoAnswers409AndItsStateIsPushedOnce) {
  // The tuner was reachable before (as after a booking started on it).
  auto tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(kGoneId, Tuners));
  ASSERT_NE(tuner, nullptr);
  // A free state plus a cached frequency let the first unforced get answer 9000 without contacting
  // the host.
  tuner->SetState(kTunerFree);
  tuner->CacheValue("frequency", 0, "9000");

  ServiceClient other;
  ASSERT_TRUE(other.Connect(server_->Port()));
  const std::vector<std::string> get = {"TunerId=" + kGoneId, "Property=frequency"};
  EXPECT_EQ(Call("get ferolo", get)["Value"], "9000") << "a reachable tuner answers from its cache";
  ServiceLine gone = Call("get ferolo", {"TunerId=" + kGoneId, "Property=frequency", "Force=1"});
  EXPECT_EQ(gone.code, 409);
  // The state change is pushed to every connected client, not only to the one that asked.
  for (ServiceClient* client : {&client_, &other}) {
    auto states = client->TakePushes("tunerstate");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["State"], "4");
  }
  EXPECT_EQ(tuner->GetState(), kTunerUnreachable);
  EXPECT_FALSE(tuner->HasCache());
  EXPECT_EQ(Call("get ferolo", get).code, 409) << "an unreachable tuner is never answered from the cache";
  EXPECT_EQ(Call("set ferolo", {"TunerId=" + kGoneId, "Property=input", "Value=1"}).code, 409);
  // The later 409 answers push nothing, because the tuner is already unreachable and its cache is
  // gone.
  EXPECT_TRUE(client_.TakePushes().empty());
}

TEST_F(PropertyCommandsOverSnmp, AValueTheRoadCannotCarryAnswers400) {
  // Satellite values have no object ids: the device access raises, the
  // request still answers and the server lock is released.
  ServiceLine reply = Call("get dorvex", {"TunerId=" + kSatId, "Property=frequency", "Force=1"});
  EXPECT_EQ(reply.code, 400);
  EXPECT_EQ(reply["Error"], "unknown error");
  // Taking the write lock on another thread blocks if the failed request left the server lock
  // held.
  auto writer = std::async(std::launch::async, [this] { WriteGuard write(server_->Service().ServerLock()); });
  if (writer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the server lock was left held";
    // _Exit ends the process without running destructors, because the future's destructor would
    // wait forever on the blocked thread.
    std::_Exit(1);
  }
}

// A tuner without interface cannot be reached.
TEST_F(PropertyCommandsOverSnmp, ATunerWithoutInterfaceAnswers409) {
  // The tuner is added to the global list without going through an interface factory, so it has no
  // interface and a plain get answers 409 and pushes State 4.
  auto tuner = std::make_shared<TFeroloTuner>();
  tuner->SetText(TElement::kId, "loose");
  tuner->SetState(kTunerFree);
  Tuners.Add(tuner);
  EXPECT_EQ(Call("get ferolo", {"TunerId=loose", "Property=frequency"}).code, 409);
  auto states = client_.TakePushes("tunerstate");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["State"], "4");
}

}  // namespace
}  // namespace korvane
