/*
 * Exercises SnmpSession, a one-shot SNMP client that sends a single Get or Set to an IPv4 peer and
 * waits up to a time-out for the matching answer. The fixture tests talk to a real snmpd that is
 * started once for the suite and skipped when it is absent. The other tests use FakeSnmpAgent,
 * whose callback decides which datagrams go back and which records each request for inspection.
 * Together they pin down the wire format, the input checks that stop bad peers and OIDs before
 * sending, and how non-matching replies are dropped while the wait goes on.
 */
#include "access/snmp_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/fake_snmp_agent.h"
#include "support/snmpd_agent.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;
using test::FakeSnmpAgent;
using test::SnmpMessage;

constexpr const char* kFrequency = "1.3.6.1.4.1.21222.1.4.1.2.3.1.0";
constexpr const char* kStationName = "1.3.6.1.4.1.21222.1.4.1.2.7.1.0";
constexpr const char* kDeviceType = "1.3.6.1.4.1.21222.1.4.1.1.3.1.2.1";
// The tail .3.6.7.0 of this OID is the key that SetUpTestSuite seeds with "11", which
// GetsIntegersAndStrings reads back.
constexpr const char* kPty = "1.3.6.1.4.1.21222.1.4.1.3.6.7.0";

// One snmpd for the suite: starting it takes a moment.
class SnmpSessionAgainstSnmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::SnmpdHarness::Options options;
    // Preloading the value before the agent starts means the read of kPty does not depend on any
    // earlier Set.
    options.start_values = {{".3.6.7.0", "11"}};
    test::SnmpdAgent::Start(options);
  }
  static void TearDownTestSuite() { test::SnmpdAgent::Stop(); }
  void SetUp() override {
    // Skipping each test instead of failing the suite lets machines without snmpd still run the
    // fake-agent tests below.
    if (!test::SnmpdAgent::Running()) GTEST_SKIP() << "snmpd is not installed";
  }
  // Every call builds a new session. Only tests that measure time-outs pass a short one; the
  // default is long enough not to interfere.
  SnmpSession Session(milliseconds timeout = milliseconds(60000)) const {
    return SnmpSession("127.0.0.1", test::SnmpdAgent::Port(), timeout);
  }
};

TEST_F(SnmpSessionAgainstSnmpd, GetsIntegersAndStrings) {
  SnmpResult frequency = Session().Get("tarvil", kFrequency);
  ASSERT_EQ(frequency.status, SnmpStatus::kOk) << SnmpStatusText(frequency.status);
  ASSERT_TRUE(frequency.value.has_value());
  EXPECT_EQ(frequency.value->type, SnmpValue::Type::kInteger);
  EXPECT_EQ(frequency.value->TextForm(), "8750");

  SnmpResult type = Session().Get("tarvil", kDeviceType);
  ASSERT_TRUE(type.Ok());
  ASSERT_TRUE(type.value.has_value());
  EXPECT_EQ(type.value->type, SnmpValue::Type::kOctetString);
  // Only the first six bytes are compared, so the agent may append more text to the device type.
  EXPECT_EQ(type.value->text.substr(0, 6), "ferolo");

  SnmpResult pty = Session().Get("tarvil", kPty);
  ASSERT_TRUE(pty.Ok());
  EXPECT_EQ(pty.value->TextForm(), "11");
}

TEST_F(SnmpSessionAgainstSnmpd, SetIsEchoedAndKept) {
  // The write community is used here. The echoed value is checked, and a Get on a fresh session
  // confirms the agent kept it.
  SnmpResult set = Session().Set("gosmerk", kFrequency, SnmpValue::Integer(10270));
  ASSERT_TRUE(set.Ok()) << SnmpStatusText(set.status);
  EXPECT_EQ(set.value->TextForm(), "10270");
  EXPECT_EQ(Session().Get("tarvil", kFrequency).value->TextForm(), "10270");
}

// Octet strings are 1252 on the wire: what goes out as UTF-8 comes back the same.
TEST_F(SnmpSessionAgainstSnmpd, OctetStringsCrossTheWireAs1252) {
  // The cases are an umlaut, the € sign (a single byte in 1252 but absent from Latin-1), pure
  // ASCII and the empty string; each is written and then read back.
  for (const char* name : {"Küche 1", "Ärger€", "plain", ""}) {
    SCOPED_TRACE(name);
    SnmpResult set = Session().Set("gosmerk", kStationName, SnmpValue::OctetString(name));
    ASSERT_TRUE(set.Ok()) << SnmpStatusText(set.status);
    SnmpResult get = Session().Get("tarvil", kStationName);
    ASSERT_TRUE(get.Ok());
    EXPECT_EQ(get.value->text, name);
  }
}

TEST_F(SnmpSessionAgainstSnmpd, AgentRefusalsAreErrors) {
  // The read community may not write; a measurement is not writable; a wrong type is refused.
  SnmpResult read_only = Session().Set("tarvil", kFrequency, SnmpValue::Integer(9000));
  EXPECT_EQ(read_only.status, SnmpStatus::kAgentError);
  EXPECT_NE(read_only.error_status, 0);
  EXPECT_EQ(Session().Set("gosmerk", kPty, SnmpValue::Integer(3)).status, SnmpStatus::kAgentError);
  EXPECT_EQ(Session().Set("gosmerk", kFrequency, SnmpValue::OctetString("x")).status, SnmpStatus::kAgentError);
  // An instance the agent does not serve comes back as an agent error, not as an empty value.
  EXPECT_EQ(Session().Get("tarvil", "1.3.6.1.4.1.21222.1.4.1.9.9.0").status, SnmpStatus::kAgentError);
}

TEST_F(SnmpSessionAgainstSnmpd, UnknownCommunityIsIgnoredByTheAgent) {
  auto started = SteadyClock::now();
  // The agent drops a request with an unknown community without answering, so only a timeout is
  // possible. The bound allows 700 ms of scheduling slack over the 300 ms wait.
  EXPECT_EQ(Session(milliseconds(300)).Get("wrong", kFrequency).status, SnmpStatus::kTimeout);
  EXPECT_LT(SteadyClock::now() - started, milliseconds(300 + 700));
}

TEST_F(SnmpSessionAgainstSnmpd, ParallelRequestsFromManyThreads) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  // 8 threads × 10 Gets = 80. The count reaches 80 only if sessions running concurrently never
  // take one another's answers.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        SnmpResult result = Session().Get("tarvil", kDeviceType);
        if (result.Ok() && result.value && result.value->text.starts_with("ferolo")) ++good;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 80);
}

TEST(SnmpSession, NothingListeningGivesNoAnswerWithinTheTimeOut) {
  int port = 0;
  {
    // Binding a fake agent and then destroying it yields a port that was just free. Depending on
    // how the local stack reports a closed port, the outcome is a timeout or an immediate failure.
    FakeSnmpAgent closed([](const auto&) { return std::vector<FakeSnmpAgent::Reply>{}; });
    port = closed.Port();
  }  // the port is free again: nothing listens there now
  auto started = SteadyClock::now();
  SnmpResult result = SnmpSession("127.0.0.1", port, milliseconds(400)).Get("tarvil", kFrequency);
  EXPECT_FALSE(result.Ok());
  EXPECT_TRUE(result.status == SnmpStatus::kTimeout || result.status == SnmpStatus::kFailed);
  EXPECT_LT(SteadyClock::now() - started, milliseconds(400 + 600));
}

TEST(SnmpSession, SilentAgentTimesOutAfterTheTimeOut) {
  FakeSnmpAgent silent([](const auto&) { return std::vector<FakeSnmpAgent::Reply>{}; });
  auto started = SteadyClock::now();
  SnmpResult result = SnmpSession("127.0.0.1", silent.Port(), milliseconds(300)).Get("tarvil", kFrequency);
  auto took = SteadyClock::now() - started;
  EXPECT_EQ(result.status, SnmpStatus::kTimeout);
  // The lower bound of 290 ms allows for clock granularity: the session must wait out the whole
  // time-out instead of returning early.
  EXPECT_GE(took, milliseconds(290));
  EXPECT_LT(took, milliseconds(300 + 600));
  EXPECT_EQ(silent.Requests(), 1) << "no retries";
}

TEST(SnmpSession, RequestCarriesCommunityTypeAndBinding) {
  FakeSnmpAgent agent([](const std::optional<SnmpMessage>& request) {
    return std::vector{FakeSnmpAgent::Send(FakeSnmpAgent::ResponseTo(*request))};
  });
  SnmpSession session("127.0.0.1", agent.Port(), milliseconds(60000));
  ASSERT_TRUE(session.Get("tarvil", kFrequency).Ok());
  auto get = agent.LastRequest();
  ASSERT_TRUE(get.has_value());
  EXPECT_EQ(get->version, 0);
  EXPECT_EQ(get->community, "tarvil");
  EXPECT_EQ(get->pdu_type, test::asn::kGetRequest);
  EXPECT_EQ(get->oid, kFrequency);
  // A Get carries its binding with an empty octet string as the value.
  EXPECT_EQ(get->value_type, test::asn::kOctetString);
  EXPECT_EQ(get->value, "");

  ASSERT_TRUE(session.Set("gosmerk", kStationName, SnmpValue::OctetString("Küche")).Ok());
  auto set = agent.LastRequest();
  EXPECT_EQ(set->community, "gosmerk");
  EXPECT_EQ(set->pdu_type, test::asn::kSetRequest);
  EXPECT_EQ(set->value_type, test::asn::kOctetString);
  // UTF-8 "Küche" goes out as 1252: ü becomes the single byte 0xFC, so the wire string is five
  // bytes long.
  EXPECT_EQ(set->value, "K\xFC" "che");

  ASSERT_TRUE(session.Set("gosmerk", kFrequency, SnmpValue::Integer(-3)).Ok());
  set = agent.LastRequest();
  EXPECT_EQ(set->value_type, test::asn::kInteger);
  // A negative integer must survive encoding; IntegerValue decodes the wire content back to -3.
  EXPECT_EQ(set->IntegerValue(), -3);
}

// Only a dotted-decimal IPv4 address and a port 1..65535 ever reach the wire.
TEST(SnmpSession, MalformedPeerNeverReachesTheWire) {
  FakeSnmpAgent agent([](const std::optional<SnmpMessage>& request) {
    return std::vector{FakeSnmpAgent::Send(FakeSnmpAgent::ResponseTo(*request))};
  });
  // These are names, transport prefixes, host:port, a trailing space, the wrong count of octets,
  // hex, empty, IPv6 and an octet above 255.
  const char* hosts[] = {"localhost", "udp:127.0.0.1", "tcp:127.0.0.1", "127.0.0.1:161", "127.0.0.1 ",
                         "127.0.0", "127.0.0.1.1", "0x7f.0.0.1", "", "unix:/tmp/x", "[::1]", "127.0.0.256"};
  for (const char* host : hosts) {
    SCOPED_TRACE(host);
    EXPECT_EQ(SnmpSession(host, agent.Port(), milliseconds(300)).Get("tarvil", kFrequency).status,
              SnmpStatus::kBadAddress);
  }
  // Ports outside 1..65535 are refused the same way as bad hosts.
  for (int port : {0, -1, 65536, 100000}) {
    EXPECT_EQ(SnmpSession("127.0.0.1", port, milliseconds(300)).Get("tarvil", kFrequency).status,
              SnmpStatus::kBadAddress);
  }
  SnmpSession session("127.0.0.1", agent.Port(), milliseconds(300));
  // These are empty, a single arc, non-digits, an empty arc, a trailing dot, and an arc larger
  // than 4294967295.
  for (const char* oid : {"", "1", "1.3.6.x", "1..3", "1.3.", "1.3.6.1.99999999999"}) {
    SCOPED_TRACE(oid);
    EXPECT_EQ(session.Get("tarvil", oid).status, SnmpStatus::kBadOid);
  }
  // Zero requests shows that every rejection above happened before anything was sent.
  EXPECT_EQ(agent.Requests(), 0);
  // Leading zeros are decimal: this is 127.0.0.1, not an octal surprise.
  EXPECT_TRUE(SnmpSession("127.000.000.001", agent.Port(), milliseconds(60000)).Get("tarvil", kFrequency).Ok());
  EXPECT_EQ(agent.Requests(), 1);
}

// Takes the message by value and changes only its id, so a reply can pose as the answer to another
// request.
SnmpMessage WithRequestId(SnmpMessage message, int32_t id) {
  message.request_id = id;
  return message;
}

// Whatever an agent sends back, the result is never a success it did not
// earn, and nothing crashes.
TEST(SnmpSession, GarbageAnswersAreNeverSuccess) {
  using Reply = FakeSnmpAgent::Reply;
  // Each case maps a request to the datagrams the fake agent returns. Undecodable, mismatched or
  // off-port datagrams are dropped, so the session times out. A matching response with
  // error_status set gives kAgentError, and a decodable request-type message ends the wait with
  // kFailed.
  struct Case {
    const char* what;
    std::function<std::vector<Reply>(const SnmpMessage&)> answer;
    SnmpStatus expected;
  } cases[] = {
      {"random bytes", [](const SnmpMessage&) { return std::vector<Reply>{{"\x30\x82\xFF\xFF garbage", false}}; },
       SnmpStatus::kTimeout},
      {"empty datagram", [](const SnmpMessage&) { return std::vector<Reply>{{"", false}}; }, SnmpStatus::kTimeout},
      {"truncated answer",
       [](const SnmpMessage& r) {
         std::string full = EncodeSnmp(FakeSnmpAgent::ResponseTo(r));
         // Cutting off the last 3 bytes leaves length headers that claim more content than is
         // present.
         return std::vector<Reply>{{full.substr(0, full.size() - 3), false}};
       },
       SnmpStatus::kTimeout},
      {"other request id",
       [](const SnmpMessage& r) {
         // The request id plus one: this mismatch alone is enough for the answer to be ignored.
         return std::vector{FakeSnmpAgent::Send(WithRequestId(FakeSnmpAgent::ResponseTo(r), r.request_id + 1))};
       },
       SnmpStatus::kTimeout},
      {"from another port",
       [](const SnmpMessage& r) {
         // The true flag sends from another port; a reply whose source differs from the port the
         // request went to is dropped.
         return std::vector<Reply>{{EncodeSnmp(FakeSnmpAgent::ResponseTo(r)), true}};
       },
       SnmpStatus::kTimeout},
      {"error status",
       [](const SnmpMessage& r) {
         SnmpMessage m = FakeSnmpAgent::ResponseTo(r);
         m.error_status = 5;
         m.error_index = 1;
         return std::vector{FakeSnmpAgent::Send(m)};
       },
       SnmpStatus::kAgentError},
      {"request instead of response",
       [](const SnmpMessage& r) { return std::vector{FakeSnmpAgent::Send(r)}; }, SnmpStatus::kFailed},
      {"version 2c answer",
       [](const SnmpMessage& r) {
         SnmpMessage m = FakeSnmpAgent::ResponseTo(r);
         // Version 1 on the wire is SNMPv2c, which this session discards like any other
         // non-matching datagram.
         m.version = 1;
         return std::vector{FakeSnmpAgent::Send(m)};
       },
       SnmpStatus::kTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // When the fake agent passes no decoded request, nothing is sent back.
    FakeSnmpAgent agent([&](const std::optional<SnmpMessage>& request) {
      return request ? c.answer(*request) : std::vector<Reply>{};
    });
    SnmpResult result = SnmpSession("127.0.0.1", agent.Port(), milliseconds(250)).Get("tarvil", kFrequency);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.status, c.expected) << SnmpStatusText(result.status);
  }
}

// Datagrams that are not the answer are dropped and the wait goes on.
TEST(SnmpSession, StrayDatagramsBeforeTheAnswerAreDropped) {
  using Reply = FakeSnmpAgent::Reply;
  FakeSnmpAgent agent([](const std::optional<SnmpMessage>& request) {
    SnmpMessage answer = FakeSnmpAgent::ResponseTo(*request);
    answer.SetInteger(42);
    SnmpMessage spoofed = answer;
    spoofed.SetInteger(666);
    // Order matters: garbage, a wrong request id (xor 0x5A5A always changes it), a spoofed 666
    // from another port, then the real 42. Getting 42 shows that each stray was skipped and the
    // wait continued.
    return std::vector<Reply>{{"garbage", false},
                              FakeSnmpAgent::Send(WithRequestId(answer, request->request_id ^ 0x5A5A)),
                              {EncodeSnmp(spoofed), true},
                              FakeSnmpAgent::Send(answer)};
  });
  SnmpResult result = SnmpSession("127.0.0.1", agent.Port(), milliseconds(60000)).Get("tarvil", kFrequency);
  ASSERT_TRUE(result.Ok()) << SnmpStatusText(result.status);
  EXPECT_EQ(result.value->TextForm(), "42");
}

TEST(SnmpSession, AnswerWithoutTheBindingHasNoValue) {
  FakeSnmpAgent agent([](const std::optional<SnmpMessage>& request) {
    SnmpMessage answer = FakeSnmpAgent::ResponseTo(*request);
    // The answer names a different OID than the one asked for. The session still counts it as a
    // valid response, but attaches no value.
    answer.oid = "1.3.6.1.2.1.1.1.0";
    return std::vector{FakeSnmpAgent::Send(answer)};
  });
  SnmpResult result = SnmpSession("127.0.0.1", agent.Port(), milliseconds(60000)).Get("tarvil", kFrequency);
  ASSERT_TRUE(result.Ok());
  EXPECT_FALSE(result.value.has_value());
}

TEST(SnmpSession, ValueTypesAndTheirTextForm) {
  // INTEGER FF FE is two's complement -2. The 1252 byte FC comes back as UTF-8 ü. The Gauge's
  // leading 00 keeps 0xFFFFFFFF non-negative, so it reads 4294967295 as unsigned. NULL maps to
  // kOther with no text form.
  struct Case {
    uint8_t type;
    std::string content;
    SnmpValue::Type expected;
    std::optional<std::string> text;
  } cases[] = {
      {test::asn::kInteger, std::string("\xFF\xFE", 2), SnmpValue::Type::kInteger, "-2"},
      {test::asn::kOctetString, "K\xFC" "che", SnmpValue::Type::kOctetString, "Küche"},
      {test::asn::kGauge, std::string("\x00\xFF\xFF\xFF\xFF", 5), SnmpValue::Type::kUnsigned, "4294967295"},
      {test::asn::kNull, "", SnmpValue::Type::kOther, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSnmpAgent agent([&](const std::optional<SnmpMessage>& request) {
      SnmpMessage answer = FakeSnmpAgent::ResponseTo(*request);
      answer.value_type = c.type;
      answer.value = c.content;
      return std::vector{FakeSnmpAgent::Send(answer)};
    });
    SnmpResult result = SnmpSession("127.0.0.1", agent.Port(), milliseconds(60000)).Get("tarvil", kFrequency);
    ASSERT_TRUE(result.Ok());
    ASSERT_TRUE(result.value.has_value());
    EXPECT_EQ(result.value->type, c.expected);
    EXPECT_EQ(result.value->TextForm(), c.text);
  }
}

}  // namespace
}  // namespace korvane
