/*
 * Tests the SNMP access interface at the level of setting numbers and Variants, below the device
 * classes. It runs against a real snmpd started once per suite, against an in-process
 * FakeSnmpAgent whose handler shapes every reply, and under host locks, bad addresses and missing
 * ICMP rights. Tuner builds each interface through NewSNMPInterface after InstallInterfaceAccess,
 * so the factory's choice of class is checked too. Booleans and enumerations travel one higher at
 * the agent and come back as I4. Refusals, garbled replies and silence end in kErrSnmpNoAnswer,
 * and malformed addresses end in kErrInvalidAddress before any packet is sent.
 */
#include "access/snmp_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "access/access_log.h"
#include "access/interface_access.h"
#include "access/snmp_session.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/interface_lock.h"
#include "model/model_error.h"
#include "platform/icmp_ping.h"
#include "support/fake_snmp_agent.h"
#include "support/snmpd_agent.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;
using test::FakeSnmpAgent;
using test::SnmpMessage;

// Object-id prefix the fake agent must see on every write; the write-type test appends each
// setting's suffix to it.
constexpr const char* kBase = "1.3.6.1.4.1.21222.1.4.1";

// A server-side SNMP interface, made the way the model makes every interface.
std::unique_ptr<TSNMPAccessInterface> Tuner(const std::string& host, int port) {
  InstallInterfaceAccess();
  std::unique_ptr<TComInterface> made = NewSNMPInterface(host, port, "tarvil", "gosmerk");
  auto* access = dynamic_cast<TSNMPAccessInterface*>(made.get());
  if (!access) return nullptr;
  // Ownership passes to the returned pointer only once the cast has succeeded. On a failed cast,
  // made still owns the object and frees it, and the caller gets nullptr.
  made.release();
  return std::unique_ptr<TSNMPAccessInterface>(access);
}

// Answers every request with the response FakeSnmpAgent builds for it, so reads succeed and write
// echoes match what was sent.
FakeSnmpAgent::Handler Echoing() {
  return [](const std::optional<SnmpMessage>& request) {
    return std::vector{FakeSnmpAgent::Send(FakeSnmpAgent::ResponseTo(*request))};
  };
}

class SnmpAccessAgainstSnmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::SnmpdHarness::Options options;
    // Seeds two agent values so the enumeration reads have known numbers: settings 290 and 288
    // come back as 10 and 1 from the agent's 11 and 2.
    options.start_values = {{".3.6.7.0", "11"}, {".3.6.2.0", "2"}};
    test::SnmpdAgent::Start(options);
  }
  static void TearDownTestSuite() { test::SnmpdAgent::Stop(); }
  void SetUp() override {
    if (!test::SnmpdAgent::Running()) GTEST_SKIP() << "snmpd is not installed";
    SetSnmpTimeout(2000);
    tuner_ = Tuner("127.0.0.1", test::SnmpdAgent::Port());
    ASSERT_NE(tuner_, nullptr);
  }
  // What the agent holds, read past the interface.
  std::string AgentText(const std::string& suffix) const { return test::SnmpdAgent::Text(suffix); }

  std::unique_ptr<TSNMPAccessInterface> tuner_;
};

TEST_F(SnmpAccessAgainstSnmpd, ReadsSettingsAndMeasurementsInTheProgramsForm) {
  struct Case {
    int32_t number;
    Variant expected;
  } cases[] = {
      {258, Variant::Bstr("8750")},     // text
      {0, Variant::Bstr("ferolo")},     // the family code at the start of the device type
      {290, Variant::I4(10)},           // enumeration: the agent's 11 is the program's 10
      {288, Variant::I4(1)},            // TP: agent 2
      {293, Variant::Bstr("KORVANE ")}, // PS keeps its blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    Variant value;
    ASSERT_EQ(tuner_->ReadSetting(c.number, value), kErrSuccess);
    EXPECT_EQ(value, c.expected);
  }
  // A measurement read of 290 gives the same converted value. A preset read with preset 7 returns
  // the live frequency, since presets never reach the agent.
  Variant measurement, preset;
  EXPECT_EQ(tuner_->ReadMeasurement(290, measurement), kErrSuccess);
  EXPECT_EQ(measurement, Variant::I4(10));
  EXPECT_EQ(tuner_->ReadPresetSetting(258, 7, preset), kErrSuccess);
  EXPECT_EQ(preset, Variant::Bstr("8750"));
}

TEST_F(SnmpAccessAgainstSnmpd, TestToneTravelsAsTwoAndOne) {
  ASSERT_EQ(tuner_->WriteSetting(262, Variant::Bool(true), VT_BOOL), kErrSuccess);
  EXPECT_EQ(AgentText(".2.6.2.0"), "2");
  Variant value;
  ASSERT_EQ(tuner_->ReadSetting(262, value), kErrSuccess);
  EXPECT_EQ(value, Variant::I4(1));

  // The preset number 3 is ignored: the write lands on the live object, and the agent's value goes
  // from 2 to 1.
  ASSERT_EQ(tuner_->WritePresetSetting(262, 3, Variant::Bool(false), VT_BOOL), kErrSuccess);
  EXPECT_EQ(AgentText(".2.6.2.0"), "1");
  ASSERT_EQ(tuner_->ReadSetting(262, value), kErrSuccess);
  EXPECT_EQ(value, Variant::I4(0));
}

// 3 is written as the agent's 4 and read back as I4 3, not as the UI1 that was written.
TEST_F(SnmpAccessAgainstSnmpd, EnumerationsAreWrittenPlusOneAndReadBackTheSame) {
  ASSERT_EQ(tuner_->WriteSetting(260, Variant::UI1(3), VT_UI1), kErrSuccess);
  EXPECT_EQ(AgentText(".2.4.1.0"), "4");
  Variant value;
  ASSERT_EQ(tuner_->ReadSetting(260, value), kErrSuccess);
  EXPECT_EQ(value, Variant::I4(3));
}

TEST_F(SnmpAccessAgainstSnmpd, NumbersAndTextsAreWrittenAsTheyAre) {
  ASSERT_EQ(tuner_->WriteSetting(258, Variant::I2(10270), VT_I2), kErrSuccess);
  EXPECT_EQ(AgentText(".2.3.1.0"), "10270");
  // A name with a non-ASCII letter and a trailing blank survives the round trip unchanged.
  ASSERT_EQ(tuner_->WriteSetting(257, Variant::Bstr("Küche 1 "), VT_BSTR), kErrSuccess);
  Variant name;
  ASSERT_EQ(tuner_->ReadSetting(257, name), kErrSuccess);
  EXPECT_EQ(name, Variant::Bstr("Küche 1 "));
}

TEST_F(SnmpAccessAgainstSnmpd, RefusedWritesAreFailures) {
  // A measurement is not writable; a text into a number is the wrong type.
  EXPECT_EQ(tuner_->WriteSetting(290, Variant::I4(3), VT_I4), kErrSnmpNoAnswer);
  EXPECT_EQ(tuner_->WriteSetting(258, Variant::Bstr("x"), VT_BSTR), kErrSnmpNoAnswer);
  // A second interface whose write community is replaced by the read community. The agent refuses
  // its write, and the check after it confirms that 9000 never landed.
  auto reader = Tuner("127.0.0.1", test::SnmpdAgent::Port());
  reader->SetText(TSNMPInterface::kWriteCommunity, "tarvil");  // may only read
  EXPECT_EQ(reader->WriteSetting(258, Variant::I2(9000), VT_I2), kErrSnmpNoAnswer);
  EXPECT_NE(AgentText(".2.3.1.0"), "9000");
}

TEST_F(SnmpAccessAgainstSnmpd, CloneTalksLikeTheOriginal) {
  std::unique_ptr<TComInterface> clone = tuner_->Clone();
  ASSERT_NE(dynamic_cast<TSNMPAccessInterface*>(clone.get()), nullptr);
  Variant value;
  EXPECT_EQ(clone->ReadSetting(0, value), kErrSuccess);
  EXPECT_EQ(value, Variant::Bstr("ferolo"));
}

// The call fails before any packet is built, and ReadSetting leaves the caller's Variant as it
// was.
TEST(SnmpAccess, DisplayModeHasNoObjectIdAndSendsNothing) {
  FakeSnmpAgent agent(Echoing());
  auto tuner = Tuner("127.0.0.1", agent.Port());
  Variant value = Variant::I4(77);
  EXPECT_EQ(tuner->ReadSetting(1, value), kErrSnmpNoAnswer);
  EXPECT_EQ(value, Variant::I4(77)) << "left untouched";
  EXPECT_EQ(tuner->WriteSetting(1, Variant::UI1(2), VT_UI1), kErrSnmpNoAnswer);
  EXPECT_EQ(agent.Requests(), 0);
}

TEST(SnmpAccess, DorvexNumbersThrowAndReleaseTheLocks) {
  FakeSnmpAgent agent(Echoing());
  auto tuner = Tuner("127.0.0.1", agent.Port());
  Variant value;
  EXPECT_THROW(tuner->ReadSetting(513, value), ModelError);
  EXPECT_THROW(tuner->WriteSetting(515, Variant::I4(1), VT_I4), ModelError);
  // Another thread gets the key lock and the interface's own lock at once.
  auto other = std::async(std::launch::async, [&] {
    KeyLockGuard key(FindInterfaceLock("SNMP 127.0.0.1", true));
    Variant frequency;
    return tuner->ReadSetting(258, frequency);
  });
  // Had either throw left a lock held, the other thread would block, and the sixty second wait
  // would end in a timeout instead of ready.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(other.get(), kErrSuccess);
}

// Each of these calls returns success or a neutral value without sending a request. The error
// texts for both failure codes are empty at this layer.
TEST(SnmpAccess, NoRemoteModePresetsOrCommands) {
  FakeSnmpAgent agent(Echoing());
  auto tuner = Tuner("127.0.0.1", agent.Port());
  EXPECT_EQ(tuner->SetRemoteMode(true), kErrSuccess);
  int error = 0;
  EXPECT_FALSE(tuner->GetRemoteMode(&error));
  EXPECT_EQ(error, 0) << "the caller's error stays as it was";
  error = 42;
  EXPECT_FALSE(tuner->GetRemoteMode(&error));
  EXPECT_EQ(error, 42);
  EXPECT_FALSE(tuner->GetRemoteMode());
  EXPECT_EQ(tuner->StoreSettings(), kErrSuccess);
  EXPECT_EQ(tuner->ActivatePreset(64), kErrSuccess);
  EXPECT_EQ(tuner->RunCommand(1, 8, CommandParams{}), kErrSuccess);
  EXPECT_EQ(tuner->BookingPresetNr(), 0);
  EXPECT_EQ(tuner->GetErrorText(kErrSnmpNoAnswer), "");
  EXPECT_EQ(tuner->GetErrorText(kErrUnreachable), "");
  EXPECT_EQ(agent.Requests(), 0);
}

TEST(SnmpAccess, ShortenedEchoMakesTheWriteFail) {
  // The agent echoes back only the first four bytes of any text. An eight-character write
  // therefore fails, while a four-character one, whose echo is whole, succeeds: the interface
  // compares the echo with what it sent.
  FakeSnmpAgent agent([](const std::optional<SnmpMessage>& request) {
    SnmpMessage answer = FakeSnmpAgent::ResponseTo(*request);
    if (answer.value_type == test::asn::kOctetString) answer.value = answer.value.substr(0, 4);
    return std::vector{FakeSnmpAgent::Send(answer)};
  });
  auto tuner = Tuner("127.0.0.1", agent.Port());
  EXPECT_EQ(tuner->WriteSetting(257, Variant::Bstr("ABCDEFGH"), VT_BSTR), kErrSnmpNoAnswer);
  auto sent = agent.LastRequest();
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->value, "ABCDEFGH") << "all 8 characters went out";
  EXPECT_EQ(tuner->WriteSetting(257, Variant::Bstr("ABCD"), VT_BSTR), kErrSuccess);
}

// Booleans leave as INTEGER 2 or 1, and the UI1 3 leaves as 4. 10270 is 0x281E and goes as those
// two bytes, while -1 goes as the single byte 0xFF. The text goes one byte per character: five
// bytes for Küche rather than its UTF-8 form.
TEST(SnmpAccess, WritesAreSentAsTheVariantTypeSays) {
  FakeSnmpAgent agent(Echoing());
  auto tuner = Tuner("127.0.0.1", agent.Port());
  struct Case {
    int32_t number;
    Variant value;
    VarType type;
    uint8_t asn;
    std::string content;
  } cases[] = {
      {262, Variant::Bool(true), VT_BOOL, test::asn::kInteger, "\x02"},
      {262, Variant::Bool(false), VT_BOOL, test::asn::kInteger, "\x01"},
      {260, Variant::UI1(3), VT_UI1, test::asn::kInteger, "\x04"},
      {258, Variant::I2(10270), VT_I2, test::asn::kInteger, "\x28\x1E"},
      {259, Variant::I4(-1), VT_I4, test::asn::kInteger, "\xFF"},
      {257, Variant::Bstr("Küche"), VT_BSTR, test::asn::kOctetString, "K\xFC" "che"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.Describe());
    EXPECT_EQ(tuner->WriteSetting(c.number, c.value, c.type), kErrSuccess);
    auto sent = agent.LastRequest();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->community, "gosmerk");
    // Maps each setting number to its object-id suffix: 257 name, 258 frequency, 259 input, 260
    // IF/MPX, and anything else to the test tone suffix used for 262.
    EXPECT_EQ(sent->oid, std::string(kBase) + (c.number == 257 ? ".2.7.1.0" : c.number == 258 ? ".2.3.1.0"
                                               : c.number == 259 ? ".2.3.2.0" : c.number == 260 ? ".2.4.1.0"
                                                                                   : ".2.6.2.0"));
    EXPECT_EQ(sent->value_type, c.asn);
    EXPECT_EQ(sent->value, c.content);
  }
}

// Whatever comes back that is not a proper answer gives 1, never 0.
TEST(SnmpAccess, GarbageAnswersGiveOne) {
  using Reply = FakeSnmpAgent::Reply;
  // Four bad replies in turn: a raw reply that is no proper answer, an error status, a value of
  // type NULL, and a response without its variable binding.
  std::vector<std::function<std::vector<Reply>(const SnmpMessage&)>> answers = {
      [](const SnmpMessage&) { return std::vector<Reply>{{"\x30\x03\x02\x01", false}}; },
      [](const SnmpMessage& r) {
        SnmpMessage m = FakeSnmpAgent::ResponseTo(r);
        m.error_status = 2;
        return std::vector{FakeSnmpAgent::Send(m)};
      },
      [](const SnmpMessage& r) {
        SnmpMessage m = FakeSnmpAgent::ResponseTo(r);
        m.value_type = test::asn::kNull;
        m.value.clear();
        return std::vector{FakeSnmpAgent::Send(m)};
      },
      [](const SnmpMessage& r) {
        SnmpMessage m = FakeSnmpAgent::ResponseTo(r);
        m.has_binding = false;
        return std::vector{FakeSnmpAgent::Send(m)};
      },
  };
  // The short timeout keeps the failing calls quick. It holds for every Tuner made in the loop and
  // is put back at the end.
  SetSnmpTimeout(300);
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    FakeSnmpAgent agent([&](const std::optional<SnmpMessage>& request) {
      // A request the fake hands over as empty gets no reply at all.
      return request ? answers[i](*request) : std::vector<Reply>{};
    });
    auto tuner = Tuner("127.0.0.1", agent.Port());
    Variant value;
    // Only index 3 reads successfully, as the empty text. Every write fails, since none of these
    // replies is a proper echo.
    EXPECT_EQ(tuner->ReadSetting(260, value), i == 3 ? kErrSuccess : kErrSnmpNoAnswer)
        << "an answer without the binding reads as the empty text";
    EXPECT_EQ(tuner->WriteSetting(260, Variant::UI1(1), VT_UI1), kErrSnmpNoAnswer);
  }
  SetSnmpTimeout(1000);
}

TEST(SnmpAccess, NoAgentGivesOneWithinTheTimeOut) {
  // The agent is destroyed at the end of the block, leaving a port with nothing behind it.
  int port = 0;
  {
    FakeSnmpAgent gone(Echoing());
    port = gone.Port();
  }
  SetSnmpTimeout(400);
  auto tuner = Tuner("127.0.0.1", port);
  SetSnmpTimeout(5000);  // taken over at creation: this tuner keeps 400 ms
  auto started = SteadyClock::now();
  Variant value = Variant::Bstr("untouched");
  EXPECT_EQ(tuner->ReadSetting(258, value), kErrSnmpNoAnswer);
  EXPECT_EQ(tuner->WriteSetting(258, Variant::I2(9000), VT_I2), kErrSnmpNoAnswer);
  // Two calls at 400 ms each plus 800 ms of slack give the 1600 ms bound, which the later 5000 ms
  // setting would exceed if it applied.
  EXPECT_LT(SteadyClock::now() - started, milliseconds(2 * 400 + 800));
  // Unlike the device layer, which writes "0", the interface leaves the Variant untouched on
  // failure.
  EXPECT_EQ(value, Variant::Bstr("untouched"));
  SetSnmpTimeout(1000);
}

TEST(SnmpAccess, MalformedAddressNeverReachesTheWire) {
  FakeSnmpAgent agent(Echoing());
  // Host names, a port inside the host, a scheme prefix, a stray bracket, an empty text, a
  // trailing blank and a three-part address are each refused by read, write and Open.
  for (const char* host : {"localhost", "127.0.0.1:161", "udp:127.0.0.1", "127.0.0.1]", "", "127.0.0.1 ", "1.2.3"}) {
    SCOPED_TRACE(host);
    auto tuner = Tuner(host, agent.Port());
    Variant value;
    EXPECT_EQ(tuner->ReadSetting(258, value), kErrInvalidAddress);
    EXPECT_EQ(tuner->WriteSetting(258, Variant::I2(1), VT_I2), kErrInvalidAddress);
    EXPECT_EQ(tuner->Open(), kErrInvalidAddress);
  }
  // 70000 is above 65535, the largest port, and is refused the same way.
  auto bad_port = Tuner("127.0.0.1", 70000);
  Variant value;
  EXPECT_EQ(bad_port->ReadSetting(258, value), kErrInvalidAddress);
  EXPECT_EQ(agent.Requests(), 0);
  // Zero-padded parts are decimal and reach the very address they show.
  auto padded = Tuner("127.000.000.001", agent.Port());
  EXPECT_EQ(padded->ReadSetting(258, value), kErrSuccess);
  EXPECT_EQ(agent.Requests(), 1);
}

// Requests to one host wait for each other across interface objects.
TEST(SnmpAccess, OneHostOneRequestAtATime) {
  FakeSnmpAgent agent(Echoing());
  auto first = Tuner("127.0.0.1", agent.Port());
  auto second = Tuner("127.0.0.1", agent.Port());
  auto other_host = Tuner("127.0.0.2", agent.Port());
  std::atomic<bool> done{false};
  std::thread waiting;
  {
    KeyLockGuard held(FindInterfaceLock(first->GetLockKey(), true));
    waiting = std::thread([&] {
      Variant value;
      second->ReadSetting(258, value);
      done = true;
    });
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_FALSE(done.load()) << "the second interface must wait for the host's lock";
    Variant value;
    // Any result but kErrInvalidAddress shows the call went through while the first host's lock
    // was held.
    EXPECT_NE(other_host->ReadSetting(258, value), kErrInvalidAddress) << "another host does not wait";
  }
  // Leaving the block freed the lock, so the waiting read can finish and join returns.
  waiting.join();
  EXPECT_TRUE(done.load());
}

TEST(SnmpAccess, OpenEchoesTheHost) {
  // The test skips where the process may not send ICMP echo. Loopback must answer, and the
  // documentation address must give up within the 300 ms timeout plus 700 ms of slack.
  if (IcmpEchoAvailable().status != IcmpEchoStatus::kReply) GTEST_SKIP() << "no ICMP permission";
  SetSnmpTimeout(1000);
  EXPECT_EQ(Tuner("127.0.0.1", 161)->Open(), kErrSuccess);
  SetSnmpTimeout(300);
  auto started = SteadyClock::now();
  EXPECT_EQ(Tuner("198.51.100.1", 161)->Open(), kErrUnreachable);  // a documentation network
  EXPECT_LT(SteadyClock::now() - started, milliseconds(300 + 700));
  SetSnmpTimeout(1000);
}

// Without ICMP permission Open says "unreachable" and the log hears it once.
TEST(SnmpAccessDeathTest, WithoutIcmpPermissionOpenIsUnreachableAndLoggedOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop privileges";
  // The threadsafe style re-executes the test binary for the child instead of forking the running
  // process as it is.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child drops to uid and gid 65534 and exits 3 if that fails. It exits 0 if unprivileged
  // echo still works, since then there is nothing to test. Otherwise it passes only if both Opens
  // are unreachable, CheckIcmpPermission reports false, and the sink counted exactly one line.
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
        if (IcmpEchoAvailable().status == IcmpEchoStatus::kReply) std::_Exit(0);  // ping_group_range admits all
        int lines = 0;
        SetAccessLogSink([&](std::string_view) { ++lines; });
        auto tuner = Tuner("127.0.0.1", 161);
        bool unreachable = tuner->Open() == kErrUnreachable && tuner->Open() == kErrUnreachable;
        bool checked = !CheckIcmpPermission();
        std::_Exit(unreachable && checked && lines == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane
