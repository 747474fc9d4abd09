// The frame layer byte by byte against a scripted device on a
// pseudo-terminal: what goes out, how replies are read, and the error code of
// every way an answer can go wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <thread>

#include "buscontrol/bus_protocol.h"
#include "buscontrol/pty_peer.h"
#include "buscontrol/vek_checksum.h"
#include "buscontrol/vek_error.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PtyPeer;

// Family byte of every frame in these tests; it appears unchanged in each address frame and
// acknowledge, and 0x1D in the fault table is a family the bus never addressed.
constexpr uint8_t kFam = 0x1C;
// The device byte is twice the address in the address phase and one more in the reply phase: 12
// gives 0x18 and 0x19, and address 8 gives 0x10 and 0x11 in the test further down.
constexpr int kAddress = 12;  // device bytes 18 / 19

// Device acknowledge 10 <second> FAM D. The second byte says what is acknowledged: 0x11 after the
// address, 0x12 after the data frame, as ServeQuery sends them. The device byte defaults to
// kAddress's address-phase byte.
Bytes Ack(uint8_t second, uint8_t device = 0x18) { return {0x10, second, kFam, device}; }

// Reply frame with explicit (possibly wrong) check bytes.
Bytes RawReply(const Bytes& doubled_data, uint8_t c1, uint8_t c2, uint8_t device = 0x19) {
  // Reply frames carry the reply-phase device byte, 0x19 for kAddress by default. The data must
  // already be doubled, since it is copied to the line unchanged.
  Bytes frame{0x10, 0x02, kFam, device};
  frame.insert(frame.end(), doubled_data.begin(), doubled_data.end());
  // Closes with 10 03 and the two check bytes exactly as given, so a test can break either one.
  frame.insert(frame.end(), {0x10, 0x03, c1, c2});
  return frame;
}

// Check bytes the device would compute over the undoubled data.
VekChecksum CheckOf(const Bytes& data) {
  VekChecksum check;
  check.Add(data);
  return check;
}

class BusProtocolTest : public ::testing::Test {
 protected:
  // The bus finds port 4 through KORVANE_COM4, so the variable must point at the peer before
  // OpenPort; TearDown removes it again.
  void SetUp() override {
    ::setenv("KORVANE_COM4", peer_.path().c_str(), 1);
    ASSERT_TRUE(bus_.OpenPort(4));
    // A loaded machine may hold the peer up longer than a real bus would;
    // tests of the time-outs set the bus's own.
    bus_.SetTimeouts(5000, 2000);
  }
  void TearDown() override { ::unsetenv("KORVANE_COM4"); }

  struct Result {
    bool ok;
    int code;
    Bytes reply;
  };
  // Runs the device script on its own thread while the bus queries on this one. Joining before the
  // error code is read keeps the references the thread captured alive. The reply starts as {0xEE},
  // so a failed query that empties it can be told from one that leaves it alone.
  Result Query(const std::function<void(PtyPeer&)>& device, int address = kAddress) {
    std::thread device_thread([&] { device(peer_); });
    Bytes reply{0xEE};
    bool ok = bus_.TransactQuery(kFam, address, "LOG?", {}, reply);
    device_thread.join();
    return {ok, bus_.GetErrorCode(), reply};
  }
  Result Command(const std::function<void(PtyPeer&)>& device) {
    std::thread device_thread([&] { device(peer_); });
    bool ok = bus_.Transact(kFam, kAddress, "PWD=", {});
    device_thread.join();
    return {ok, bus_.GetErrorCode(), {}};
  }

  PtyPeer peer_;
  CBusProtocol bus_;
};

TEST_F(BusProtocolTest, QueryFramesAndReplyUndoubling) {
  Bytes data{0x10, 0x02};  // on the line: 10 10 10 02
  VekChecksum check = CheckOf(data);
  test::QueryCapture capture;
  // Each 0x10 in the data goes out as 10 10, so the device sends four data bytes for two and the
  // bus must hand back the two undoubled.
  Result result = Query([&](PtyPeer& p) { capture = test::ServeQuery(p, RawReply({0x10, 0x10, 0x10, 0x02}, check.A(), check.B())); });
  ASSERT_TRUE(result.ok) << result.code;
  EXPECT_EQ(result.reply, data);
  EXPECT_EQ(capture.address, (Bytes{0x10, 0x04, 0x10, 0x05, kFam, 0x18}));
  EXPECT_EQ(capture.data_frame, BuildDataFrame("LOG?", {}));
  EXPECT_EQ(capture.reply_address, (Bytes{0x10, 0x04, 0x10, 0x05, kFam, 0x19}));
  // A non-empty reply is acknowledged with 10 12; the empty reply in the next test gets 10 04
  // instead.
  EXPECT_EQ(capture.reply_ack, (Bytes{0x10, 0x12}));
}

TEST_F(BusProtocolTest, EmptyReplyIsAcknowledgedWithEot) {
  test::QueryCapture capture;
  Result result = Query([&](PtyPeer& p) { capture = test::ServeQuery(p, BuildReplyFrame(kFam, 0x19, {})); });
  ASSERT_TRUE(result.ok) << result.code;
  EXPECT_TRUE(result.reply.empty());
  EXPECT_EQ(capture.reply_ack, (Bytes{0x10, 0x04}));
}

TEST_F(BusProtocolTest, DeviceByteOfAddressEightIsNotDoubled) {
  test::QueryCapture capture;
  // Address 8 gives device byte 0x10, the same value as the frame prefix, yet it goes out single
  // in the address frame.
  Result result = Query([&](PtyPeer& p) { capture = test::ServeQuery(p, BuildReplyFrame(kFam, 0x11, Bytes{0x01})); }, 8);
  ASSERT_TRUE(result.ok) << result.code;
  EXPECT_EQ(capture.address, (Bytes{0x10, 0x04, 0x10, 0x05, kFam, 0x10}));
  EXPECT_EQ(capture.reply_address, (Bytes{0x10, 0x04, 0x10, 0x05, kFam, 0x11}));
}

TEST_F(BusProtocolTest, OnlyTheFirstCheckByteCounts) {
  Bytes data{0x41, 0x42};
  VekChecksum check = CheckOf(data);
  // With the second check byte inverted the reply is still accepted.
  Result good = Query([&](PtyPeer& p) { test::ServeQuery(p, RawReply(data, check.A(), check.B() ^ 0xFF)); });
  ASSERT_TRUE(good.ok) << good.code;
  EXPECT_EQ(good.reply, data);

  // The device is played by hand because ServeQuery would wait, by default up to a minute, for an
  // acknowledge the bus never sends after a check failure.
  Result bad = Query([&](PtyPeer& p) {
    p.Read(6);
    p.Send(Ack(0x11));
    p.ReadFrame(2);
    p.Send(Ack(0x12));
    p.Read(6);
    p.Send(RawReply(data, check.A() ^ 0x01, check.B()));
  });
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.code, kVekCorruptedData);
  EXPECT_TRUE(bad.reply.empty());
  EXPECT_TRUE(peer_.ReadUntilQuiet(50ms).empty());  // no acknowledge after a failure
}

// Plays the device up to the reply phase, then `reply` bytes.
std::function<void(PtyPeer&)> ThenReply(Bytes reply) {
  // The reply is captured by value because the returned script runs after the argument is gone.
  // The second Read(6) takes the reply-phase address frame.
  return [reply](PtyPeer& p) {
    p.Read(6);
    p.Send(Ack(0x11));
    p.ReadFrame(2);
    p.Send(Ack(0x12));
    p.Read(6);
    p.Send(reply);
  };
}

// One row of the fault table: a device script and the bus error code it must produce.
struct FaultCase {
  const char* name;
  std::function<void(PtyPeer&)> device;
  int code;
};

TEST_F(BusProtocolTest, EveryBrokenAnswerHasItsCode) {
  // Short time-outs keep the silent cases quick. The first value bounds the wait for the first
  // byte, as SilenceLastsTheFirstByteTimeOut checks.
  bus_.SetTimeouts(300, 100);
  Bytes one{0x01};
  VekChecksum check = CheckOf(one);
  // The cases run in order on one open port. A broken-off acknowledge or reply ends as no answer,
  // and malformed bytes end as a bad answer.
  const FaultCase cases[] = {
      {"silence", [](PtyPeer&) {}, kVekNoAnswer},
      {"busy address", [](PtyPeer& p) { p.Read(6); p.Send({0x10, 0x3B}); }, kVekDeviceBusy},
      {"noise", [](PtyPeer& p) { p.Read(6); p.Send({0x55, 0x11, kFam, 0x18}); }, kVekBadAnswer},
      {"wrong second byte", [](PtyPeer& p) { p.Read(6); p.Send({0x10, 0x13, kFam, 0x18}); }, kVekBadAnswer},
      {"other device", [](PtyPeer& p) { p.Read(6); p.Send(Ack(0x11, 0x1A)); }, kVekWrongDevice},
      {"other family", [](PtyPeer& p) { p.Read(6); p.Send({0x10, 0x11, 0x1D, 0x18}); }, kVekWrongDevice},
      {"ack breaks off", [](PtyPeer& p) { p.Read(6); p.Send({0x10, 0x11, kFam}); }, kVekNoAnswer},
      {"data refused",
       [](PtyPeer& p) { p.Read(6); p.Send(Ack(0x11)); p.ReadFrame(2); p.Send(Ack(0x15)); }, kVekFrameRefused},
      {"data not acknowledged", [](PtyPeer& p) { p.Read(6); p.Send(Ack(0x11)); }, kVekNoAnswer},
      {"no reply", ThenReply({}), kVekNoAnswer},
      {"busy reply", ThenReply({0x10, 0x3B}), kVekDeviceBusy},
      {"reply without STX", ThenReply({0x10, 0x12, kFam, 0x19}), kVekBadAnswer},
      {"reply breaks off in its data", ThenReply({0x10, 0x02, kFam, 0x19, 0x01}), kVekNoAnswer},
      {"reply without check bytes", ThenReply({0x10, 0x02, kFam, 0x19, 0x01, 0x10, 0x03, check.A()}), kVekNoAnswer},
      {"reply from another device", ThenReply(RawReply(one, check.A(), check.B(), 0x1B)), kVekWrongDevice},
      {"reply that never ends", ThenReply([] {
         // Starts a reply and never ends it: 600 data bytes with no 10 03 must be cut off as a bad
         // answer instead of being read forever.
         Bytes endless{0x10, 0x02, kFam, 0x19};
         endless.insert(endless.end(), 600, 0x41);
         return endless;
       }()),
       kVekBadAnswer},
      {"no end of transfer",
       [&](PtyPeer& p) { ThenReply(RawReply(one, check.A(), check.B()))(p); p.Read(2); }, kVekNoAnswer},
      {"wrong end of transfer",
       [&](PtyPeer& p) { ThenReply(RawReply(one, check.A(), check.B()))(p); p.Read(2); p.Send({0x10, 0x05}); },
       kVekBadAnswer},
  };
  for (const FaultCase& c : cases) {
    Result result = Query(c.device);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.code, c.code) << c.name;
    EXPECT_TRUE(result.reply.empty()) << c.name;
    // Collects whatever the bus wrote that the script left unread, so the next case's script
    // starts at its own address frame.
    peer_.ReadUntilQuiet(20ms);
  }
}

TEST_F(BusProtocolTest, SilenceLastsTheFirstByteTimeOut) {
  bus_.SetTimeouts(200, 50);
  auto start = Clock::now();
  // The device never answers, so the call returns only after the 200 ms first-byte time-out.
  Result result = Command([](PtyPeer&) {});
  EXPECT_EQ(result.code, kVekNoAnswer);
  EXPECT_GE(Clock::now() - start, 200ms);
}

TEST_F(BusProtocolTest, CommandTransaction) {
  Bytes data_frame;
  // A command has no reply phase: it ends with the device's 10 12 after the data frame.
  Result result = Command([&](PtyPeer& p) {
    p.Read(6);
    p.Send(Ack(0x11));
    data_frame = p.ReadFrame(2);
    p.Send(Ack(0x12));
  });
  ASSERT_TRUE(result.ok) << result.code;
  EXPECT_EQ(data_frame, BuildDataFrame("PWD=", {}));
  EXPECT_TRUE(peer_.ReadUntilQuiet(30ms).empty());  // nothing after the data acknowledge
}

TEST_F(BusProtocolTest, BytesLeftOnTheLineAreDrainedBeforeEachFrame) {
  // This stale 10 11 would pass as a valid acknowledge. The busy code proves that the bus
  // discarded it before it wrote the address frame.
  peer_.Send({0x10, 0x11, kFam, 0x18});  // stale acknowledge from an earlier exchange
  // Gives the stale bytes time to reach the port before the command starts.
  std::this_thread::sleep_for(50ms);
  Result result = Command([](PtyPeer& p) {
    p.Read(6);
    p.Send({0x10, 0x3B});
  });
  EXPECT_EQ(result.code, kVekDeviceBusy);
}

TEST_F(BusProtocolTest, ClosedPortFailsWithFiveAndWritesNothing) {
  ASSERT_TRUE(bus_.ClosePort());
  Bytes reply;
  EXPECT_FALSE(bus_.Transact(kFam, kAddress, "PWD=", {}));
  EXPECT_EQ(bus_.GetErrorCode(), kVekNoPortOpen);
  EXPECT_FALSE(bus_.TransactQuery(kFam, kAddress, "LOG?", {}, reply));
  EXPECT_EQ(bus_.GetErrorCode(), kVekNoPortOpen);
  // Neither call wrote anything to the line.
  EXPECT_TRUE(peer_.ReadUntilQuiet(30ms).empty());
}

TEST_F(BusProtocolTest, CloseWithoutOpenPortGivesTheLastOpenError) {
  CBusProtocol fresh;
  // Nothing was ever opened, so there is no error yet: code 0.
  EXPECT_FALSE(fresh.ClosePort());
  EXPECT_EQ(fresh.GetErrorCode(), 0);
  EXPECT_FALSE(fresh.OpenPort(9));
  EXPECT_EQ(fresh.GetErrorCode(), kVekInvalidPort);
  // A close without an open port leaves the last open error in place.
  EXPECT_FALSE(fresh.ClosePort());
  EXPECT_EQ(fresh.GetErrorCode(), kVekInvalidPort);
}

TEST_F(BusProtocolTest, OversizedFrameIsRefusedBeforeAnythingIsSent) {
  Bytes payload(300, 0x10);  // 600 bytes doubled
  // Doubled, the frame exceeds the bus's limit, so it is refused before the address frame goes
  // out.
  EXPECT_FALSE(bus_.Transact(kFam, kAddress, "VEKS=", payload));
  EXPECT_EQ(bus_.GetErrorCode(), kVekInvalidValue);
  EXPECT_TRUE(peer_.ReadUntilQuiet(30ms).empty());
}

}  // namespace
}  // namespace korvane
