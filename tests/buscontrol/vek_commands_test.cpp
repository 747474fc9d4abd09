// The typed commands against the bus simulator over a pseudo-terminal:
// every command kind, the value records, the simulator's fault switches and
// the port's recovery after them.
#include <gtest/gtest.h>

#include <thread>

#include "buscontrol/vek_commands.h"
#include "buscontrol/vek_error.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The same family as 0x1C in the frame tests; kFerolo and kDorvex are the addresses of the two
// simulated devices.
constexpr uint8_t kFam = 28;
constexpr int kFerolo = 12;
constexpr int kDorvex = 13;

class VekCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim().AddDevice(SimFamily::kFerolo, kFerolo);
    sim().AddDevice(SimFamily::kDorvex, kDorvex);
    // A loaded machine may hold the simulator up longer than a real bus
    // would; tests of the time-outs set the bus's own.
    bus_.SetTimeouts(5000, 2000);
    ASSERT_TRUE(bus_.OpenPort(3)) << bus_.GetErrorCode();
    // Both devices are set remote because a local device refuses writes, as RemoteAndLocal shows.
    ASSERT_TRUE(bus_.SendSetRemote(kFam, kFerolo)) << bus_.GetErrorCode();
    ASSERT_TRUE(bus_.SendSetRemote(kFam, kDorvex)) << bus_.GetErrorCode();
  }

  VekSimulator& sim() { return port_.sim(); }
  // Copies the payload of the last data frame the simulator recorded for the device.
  Bytes LastPayload(int address) {
    Bytes payload;
    sim().WithDevice(address, [&](SimDevice& d) { payload = d.last_payload; });
    return payload;
  }

  // Declared before bus_, so the simulator is built first and destroyed after the bus.
  SimulatedComPort port_{3};
  CVekCommands bus_;
};

TEST_F(VekCommandsTest, RemoteAndLocal) {
  bool remote = false, local = true;
  ASSERT_TRUE(bus_.QueryIsRemote(kFam, kFerolo, remote));
  EXPECT_TRUE(remote);
  ASSERT_TRUE(bus_.SendSetLocal(kFam, kFerolo));
  ASSERT_TRUE(bus_.QueryIsRemote(kFam, kFerolo, remote));
  EXPECT_FALSE(remote);
  ASSERT_TRUE(bus_.QueryIsLocal(kFam, kFerolo, local));
  EXPECT_TRUE(local);

  // A local device refuses writes; its own code comes with "VEKE?".
  EXPECT_FALSE(bus_.SendSetting(kFam, kFerolo, 0, 12, VekValue(int16_t{9000})));
  // The device refuses the data frame; the reason comes only through QueryDeviceError.
  EXPECT_EQ(bus_.GetErrorCode(), kVekFrameRefused);
  int device_error = 0;
  ASSERT_TRUE(bus_.QueryDeviceError(kFam, kFerolo, device_error));
  EXPECT_EQ(device_error, 103);
}

TEST_F(VekCommandsTest, SettingsOfEveryTypeRoundTrip) {
  struct Case {
    int address;
    uint16_t preset;
    uint16_t id;
    VekValue value;
  };
  // One case for each value kind and several presets. Each value must be stored in the simulator
  // as sent and must read back equal.
  const Case cases[] = {
      {kFerolo, 0, 12, VekValue(int16_t{10110})},
      {kFerolo, 5, 12, VekValue(int16_t{8800})},
      {kFerolo, 0, 0, VekValue(uint8_t{0x10})},
      {kFerolo, 0, 22, VekValue(true)},
      {kFerolo, 64, 24, VekValue(std::string("Rad\xC3\xAF" "o 1"))},
      {kDorvex, 0, 13, VekValue(int32_t{12188000})},
      {kDorvex, 0, 35, VekValue(std::string("SAT 1"))},
      {kDorvex, 3, 29, VekValue(int16_t{-1})},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(bus_.SendSetting(kFam, c.address, c.preset, c.id, c.value)) << c.id << " " << bus_.GetErrorCode();
    EXPECT_EQ(sim().Setting(c.address, c.preset, c.id), c.value);
    VekValue read;
    int device_error = 0;
    ASSERT_TRUE(bus_.QuerySetting(kFam, c.address, c.preset, c.id, read, device_error)) << bus_.GetErrorCode();
    EXPECT_EQ(read, c.value);
  }
}

TEST_F(VekCommandsTest, SettingPayloadOnTheWire) {
  // Setting 300 does not exist, yet its payload was recorded: the refusal comes after the frame
  // has reached the device.
  EXPECT_FALSE(bus_.SendSetting(kFam, kFerolo, 0, 300, VekValue(int16_t{1})));  // the device has no setting 300
  // Preset and id open the payload big-endian: preset 0 as 00 00, id 300 as 01 2C.
  EXPECT_EQ(LastPayload(kFerolo), (Bytes{0x00, 0x00, 0x01, 0x2C, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
  bus_.SendSetting(kFam, kFerolo, 0, 22, VekValue(true));
  EXPECT_EQ(LastPayload(kFerolo), (Bytes{0, 0, 0, 22, 1, 1, 0, 0, 1}));
}

TEST_F(VekCommandsTest, TextAtItsLimitGoesOutAndOneMoreIsRefusedUnsent) {
  // Lets the simulator carry a 200-character text in one part.
  sim().WithDevice(kFerolo, [](SimDevice& d) { d.text_chunk = 200; });
  std::string text(200, 'x');
  // The device's own station name holds 8 characters: it refuses, but the
  // frame went out with length byte 201.
  EXPECT_FALSE(bus_.SendSetting(kFam, kFerolo, 0, 24, VekValue(text)));
  EXPECT_EQ(bus_.GetErrorCode(), kVekFrameRefused);
  Bytes payload = LastPayload(kFerolo);
  // Four bytes of preset and id, four of header, then 201 bytes for the 200 characters; byte 5
  // carries that 201.
  ASSERT_EQ(payload.size(), 4u + 4u + 201u);
  EXPECT_EQ(payload[5], 201);

  // The frame count before the two refused calls must stay the same, because neither call reaches
  // the line.
  int frames = sim().DataFrames(kFerolo);
  // 201 characters is one past the limit, so the call is refused before anything is sent.
  EXPECT_FALSE(bus_.SendSetting(kFam, kFerolo, 0, 24, VekValue(text + "y")));
  EXPECT_EQ(bus_.GetErrorCode(), kVekInvalidValue);
  EXPECT_FALSE(bus_.SendSetting(kFam, kFerolo, 0, 24, VekValue()));  // a type the bus cannot carry
  EXPECT_EQ(bus_.GetErrorCode(), kVekInvalidValue);
  EXPECT_EQ(sim().DataFrames(kFerolo), frames);

  // A measurement text of 200 characters comes back whole.
  sim().WithDevice(kFerolo, [&](SimDevice& d) { d.SetMeasurement(25, VekValue(text)); });
  VekValue value;
  int device_error = 0;
  ASSERT_TRUE(bus_.QueryMeasurement(kFam, kFerolo, 25, value, device_error));
  EXPECT_EQ(value, VekValue(text));
}

TEST_F(VekCommandsTest, DeviceRefusalsAndErrorRecords) {
  VekValue value;
  int device_error = 0;
  // Setting 99 is unknown. The device answers with an error record, its code goes to device_error
  // and value stays empty.
  EXPECT_FALSE(bus_.QuerySetting(kFam, kFerolo, 0, 99, value, device_error));
  EXPECT_EQ(bus_.GetErrorCode(), kVekDeviceErrorRecord);
  EXPECT_EQ(device_error, 201);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(value));

  // Setting 12 holds an int16, as the round-trip cases show, so a uint8 is refused.
  EXPECT_FALSE(bus_.SendSetting(kFam, kFerolo, 0, 12, VekValue(uint8_t{1})));  // wrong type
  EXPECT_EQ(bus_.GetErrorCode(), kVekFrameRefused);
  ASSERT_TRUE(bus_.QueryDeviceError(kFam, kFerolo, device_error));
  EXPECT_EQ(device_error, 203);

  // Preset 100 is rejected; VEKE? then reports 200.
  EXPECT_FALSE(bus_.SendRecallPreset(kFam, kFerolo, 100));
  ASSERT_TRUE(bus_.QueryDeviceError(kFam, kFerolo, device_error));
  EXPECT_EQ(device_error, 200);
}

TEST_F(VekCommandsTest, PresetsSaveAndRecall) {
  ASSERT_TRUE(bus_.SendSetting(kFam, kFerolo, 64, 12, VekValue(int16_t{9440})));
  // Recalling preset 64 copies the value written there into preset 0.
  ASSERT_TRUE(bus_.SendRecallPreset(kFam, kFerolo, 64));
  EXPECT_EQ(sim().Setting(kFerolo, 0, 12), VekValue(int16_t{9440}));
  ASSERT_TRUE(bus_.SendSaveSettings(kFam, kFerolo));
  int saves = 0;
  sim().WithDevice(kFerolo, [&](SimDevice& d) { saves = d.saves; });
  EXPECT_EQ(saves, 1);
}

TEST_F(VekCommandsTest, MeasurementsOfEveryType) {
  struct Case {
    int address;
    uint16_t id;
    VekValue value;
  };
  const Case cases[] = {
      {kFerolo, 0, VekValue(std::string("Ferolo"))},
      {kFerolo, 9, VekValue(uint8_t{1})},
      {kFerolo, 10, VekValue(int16_t{45})},
      {kDorvex, 0, VekValue(std::string("Dorvex"))},
      {kDorvex, 11, VekValue(int32_t{38000})},
  };
  for (const Case& c : cases) {
    VekValue value;
    int device_error = 0;
    ASSERT_TRUE(bus_.QueryMeasurement(kFam, c.address, c.id, value, device_error)) << bus_.GetErrorCode();
    EXPECT_EQ(value, c.value) << c.id;
  }
  // Measurement 18 is set on the simulator so that it yields a bool reply.
  sim().WithDevice(kFerolo, [](SimDevice& d) { d.SetMeasurement(18, VekValue(true)); });
  VekValue value;
  int device_error = 0;
  ASSERT_TRUE(bus_.QueryMeasurement(kFam, kFerolo, 18, value, device_error));
  EXPECT_EQ(value, VekValue(true));
}

TEST_F(VekCommandsTest, MeasurementTextInParts) {
  sim().WithDevice(kFerolo, [](SimDevice& d) {
    d.text_chunk = 2;
    d.SetMeasurement(25, VekValue(std::string("ABCDEF")));
  });
  int queries = sim().Queries(kFerolo);
  VekValue value;
  int device_error = 0;
  ASSERT_TRUE(bus_.QueryMeasurement(kFam, kFerolo, 25, value, device_error));
  EXPECT_EQ(value, VekValue(std::string("ABCDEF")));
  // ABCDEF in chunks of 2 arrives in three parts, each fetched by its own query: 6 / 2 = 3.
  EXPECT_EQ(sim().Queries(kFerolo) - queries, 3);
}

TEST_F(VekCommandsTest, DorvexServiceIdsEndWithAnErrorRecord) {
  std::vector<int32_t> ids;
  VekValue value;
  int device_error = 0;
  // The first query asks for id 21 and every later one for id 22. The loop stops at the first
  // failure, which here is the error record 301 after three values.
  for (uint16_t id = 21; bus_.QueryMeasurement(kFam, kDorvex, id, value, device_error); id = 22) {
    ids.push_back(std::get<int32_t>(value));
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{28106, 28107, 28108}));
  EXPECT_EQ(bus_.GetErrorCode(), kVekDeviceErrorRecord);
  EXPECT_EQ(device_error, 301);
}

TEST_F(VekCommandsTest, BrokenRepliesFailWithEight) {
  struct Case {
    const char* name;
    Bytes reply;
    std::function<bool()> run;
  };
  VekValue value;
  int device_error = 0;
  auto setting = [&] { return bus_.QuerySetting(kFam, kFerolo, 0, 12, value, device_error); };
  auto measurement = [&] { return bus_.QueryMeasurement(kFam, kFerolo, 10, value, device_error); };
  auto remote = [&] {
    bool flag = false;
    return bus_.QueryIsRemote(kFam, kFerolo, flag);
  };
  auto error = [&] {
    // Seeded with 4711 to prove that a failed query leaves the out parameter untouched.
    int code = 4711;
    bool ok = bus_.QueryDeviceError(kFam, kFerolo, code);
    EXPECT_EQ(code, 4711);  // unchanged on failure
    return ok;
  };
  // Each reply is queued raw in the simulator and must be refused as a bad answer.
  const Case cases[] = {
      {"partial text for a setting", {6, 2, 0, 0, 'A', 0}, setting},
      {"unknown record type", {7, 1, 0, 0, 1}, setting},
      {"short record", {3, 4, 0, 0, 1}, setting},
      {"no record at all", {}, measurement},
      {"unknown measurement type", {9, 1, 0, 0, 1}, measurement},
      {"empty LOG? reply", {}, remote},
      {"one-byte VEKE? reply", {1}, error},
  };
  for (const Case& c : cases) {
    // Queues the raw reply for the next query to Ferolo.
    sim().WithDevice(kFerolo, [&](SimDevice& d) { d.QueueReply(c.reply); });
    // Reset so that one case's value cannot carry into the next.
    value = VekValue();
    EXPECT_FALSE(c.run()) << c.name;
    EXPECT_EQ(bus_.GetErrorCode(), kVekBadAnswer) << c.name;
  }
  // A stale code from an earlier failure never stands for a new one.
  sim().WithDevice(kFerolo, [](SimDevice& d) { d.QueueReply({0, 2, 0, 0, 0, 220}); });
  EXPECT_FALSE(setting());
  // kVekDeviceErrorRecord replaces the kVekBadAnswer left by the last case.
  EXPECT_EQ(bus_.GetErrorCode(), kVekDeviceErrorRecord);
  EXPECT_EQ(device_error, 220);
}

TEST_F(VekCommandsTest, PartialTextThenErrorRecordDropsTheText) {
  sim().WithDevice(kFerolo, [](SimDevice& d) {
    // The partial text answers the first query and the error record answers the follow-up query.
    d.QueueReply(EncodeTextRecord(VekRecordType::kPartialText, "AB"));
    d.QueueReply(EncodeErrorRecord(301));
  });
  VekValue value;
  int device_error = 0;
  EXPECT_FALSE(bus_.QueryMeasurement(kFam, kFerolo, 25, value, device_error));
  EXPECT_EQ(bus_.GetErrorCode(), kVekDeviceErrorRecord);
  EXPECT_EQ(device_error, 301);
  // The AB already received is dropped, and value stays empty.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
}

TEST_F(VekCommandsTest, EndlessPartialTextsAreBounded) {
  sim().WithDevice(kFerolo, [](SimDevice& d) {
    // keep_last repeats this partial text for every later query, so the text never ends.
    d.QueueReply(EncodeTextRecord(VekRecordType::kPartialText, "x"), /*keep_last=*/true);
  });
  int queries = sim().Queries(kFerolo);
  VekValue value;
  int device_error = 0;
  EXPECT_FALSE(bus_.QueryMeasurement(kFam, kFerolo, 25, value, device_error));
  EXPECT_EQ(bus_.GetErrorCode(), kVekBadAnswer);
  // The bus gives up after exactly kMaxMeasurementParts queries.
  EXPECT_EQ(sim().Queries(kFerolo) - queries, CVekCommands::kMaxMeasurementParts);
}

TEST_F(VekCommandsTest, DeviceCommandsSendTheFirstNParameters) {
  std::array<int32_t, 8> params{7, -2, 3, 4, 5, 6, 7, 8};
  // Command 2 with count 2 sends only the first two of the eight parameters.
  ASSERT_TRUE(bus_.SendDeviceCommand(kFam, kDorvex, 2, 2, params)) << bus_.GetErrorCode();
  // Command and count go out big-endian as 00 02 00 02. Each parameter then follows as four
  // big-endian two's-complement bytes: 7 as 00 00 00 07, -2 as FF FF FF FE.
  Bytes expected{0, 2, 0, 2, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(LastPayload(kDorvex), expected);
  std::optional<SimDevice::DeviceCommand> received;
  sim().WithDevice(kDorvex, [&](SimDevice& d) { received = d.last_device_command; });
  ASSERT_TRUE(received);
  EXPECT_EQ(received->params, (std::vector<int32_t>{7, -2}));

  // Count 0 sends the four-byte header alone.
  ASSERT_TRUE(bus_.SendDeviceCommand(kFam, kFerolo, 1, 0, params));
  EXPECT_EQ(LastPayload(kFerolo), (Bytes{0, 1, 0, 0}));

  int frames = sim().DataFrames(kDorvex);
  // Counts below 0 or above the eight available parameters are refused unsent, as the unchanged
  // frame count shows.
  for (int count : {-1, 9}) {
    EXPECT_FALSE(bus_.SendDeviceCommand(kFam, kDorvex, 2, count, params));
    EXPECT_EQ(bus_.GetErrorCode(), kVekInvalidValue);
  }
  EXPECT_EQ(sim().DataFrames(kDorvex), frames);

  // Dorvex refuses command 2 with one parameter and reports 401.
  EXPECT_FALSE(bus_.SendDeviceCommand(kFam, kDorvex, 2, 1, params));
  int device_error = 0;
  ASSERT_TRUE(bus_.QueryDeviceError(kFam, kDorvex, device_error));
  EXPECT_EQ(device_error, 401);
}

TEST_F(VekCommandsTest, AbsentDeviceGivesNoAnswer) {
  // Short time-outs, because nobody answers and each call waits out the first-byte time-out.
  bus_.SetTimeouts(150, 60);
  bool remote = false;
  EXPECT_FALSE(bus_.QueryIsRemote(kFam, 40, remote));
  EXPECT_EQ(bus_.GetErrorCode(), kVekNoAnswer);
  EXPECT_FALSE(bus_.QueryIsRemote(kFam + 1, kFerolo, remote));  // other family
  EXPECT_EQ(bus_.GetErrorCode(), kVekNoAnswer);
}

// ---- fault switches -------------------------------------------------------

struct FaultCase {
  SimFault fault;
  int code;  // 0: the exchange still succeeds
};

// Lets gtest print a case as its fault name and expected code in failure messages.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << SimFaultName(c.fault) << " -> " << c.code; }

// Reuses the fixture's SetUp, so each fault runs against both devices set remote on an open port.
class SimulatorFaultTest : public VekCommandsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimulatorFaultTest, GivesItsCodeAndThePortWorksAgainAfterwards) {
  const FaultCase& c = GetParam();
  // The first-byte time-out is 250 ms. Failing cases use a 500 ms delay, well past it, and
  // succeeding cases use 50 ms; this is what separates the two kDelay rows.
  bus_.SetTimeouts(250, 100);
  sim().SetDelay(c.code ? 500ms : 50ms);
  VekValue value;
  int device_error = 0;

  // Only Ferolo misbehaves; Dorvex stays healthy to show whether the line still works.
  sim().SetFault(c.fault, true, kFerolo);
  bool ok = bus_.QueryMeasurement(kFam, kFerolo, 10, value, device_error);
  if (c.code == 0) {
    EXPECT_TRUE(ok) << bus_.GetErrorCode();
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(bus_.GetErrorCode(), c.code);
  }
  std::this_thread::sleep_for(c.fault == SimFault::kDelay ? 400ms : 20ms);  // late answers land and are drained
  if (c.fault != SimFault::kEndless) {  // a device that never stops talking jams the whole line
    EXPECT_TRUE(bus_.QueryMeasurement(kFam, kDorvex, 9, value, device_error)) << bus_.GetErrorCode();
  }

  // With the fault off, Ferolo must answer and accept a write again; measurement 10 reads 45, as
  // in MeasurementsOfEveryType.
  sim().SetFault(c.fault, false, kFerolo);
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(bus_.QueryMeasurement(kFam, kFerolo, 10, value, device_error)) << bus_.GetErrorCode();
  EXPECT_EQ(value, VekValue(int16_t{45}));
  EXPECT_TRUE(bus_.SendSetting(kFam, kFerolo, 0, 12, VekValue(int16_t{9000}))) << bus_.GetErrorCode();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimulatorFaultTest,
    ::testing::Values(FaultCase{SimFault::kNoAnswer, kVekNoAnswer}, FaultCase{SimFault::kDisappear, kVekNoAnswer},
                      FaultCase{SimFault::kBusy, kVekDeviceBusy}, FaultCase{SimFault::kNoise, kVekBadAnswer},
                      FaultCase{SimFault::kWrongEcho, kVekWrongDevice},
                      FaultCase{SimFault::kWrongCheck, kVekCorruptedData},
                      FaultCase{SimFault::kWrongSecondCheck, 0}, FaultCase{SimFault::kCutShort, kVekNoAnswer},
                      FaultCase{SimFault::kDelay, kVekNoAnswer}, FaultCase{SimFault::kDelay, 0},
                      FaultCase{SimFault::kEndless, kVekBadAnswer}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      // gtest names take only letters, digits and underscores, so dashes become underscores; the
      // suffix keeps the two kDelay rows apart.
      std::string name = SimFaultName(info.param.fault);
      name += info.param.code ? "_fails" : "_succeeds";
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// ---- the adapter goes away --------------------------------------------------

TEST_F(VekCommandsTest, ReopenAfterTheSimulatorVanishedAndCameBack) {
  bool remote = false;
  // Stopping the simulator takes the port's device away, and the bus closes its port on its own;
  // the loop waits for that.
  sim().Stop();
  auto deadline = Clock::now() + 60s;
  while (bus_.IsPortOpen() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(bus_.IsPortOpen());
  EXPECT_FALSE(bus_.QueryIsRemote(kFam, kFerolo, remote));
  EXPECT_EQ(bus_.GetErrorCode(), kVekNoPortOpen);  // the port failed: no port open

  EXPECT_FALSE(bus_.OpenPort(3));  // adapter still unplugged
  EXPECT_EQ(bus_.GetErrorCode(), kVekPortNotFound);

  // Restarting brings the device back, but the bus must reopen the port itself.
  ASSERT_TRUE(sim().Start());
  ASSERT_TRUE(bus_.OpenPort(3)) << bus_.GetErrorCode();
  ASSERT_TRUE(bus_.QueryIsRemote(kFam, kFerolo, remote)) << bus_.GetErrorCode();
  EXPECT_TRUE(remote);  // the devices kept their state
}

TEST_F(VekCommandsTest, UnpluggedInTheMiddleOfACall) {
  bus_.SetTimeouts(3000, 100);
  // Every device delays 5 s, beyond the 3 s first-byte time-out, and the simulator stops after 100
  // ms, in the middle of that wait.
  sim().SetDelay(5000ms);
  sim().SetFault(SimFault::kDelay, true);
  std::thread unplug([&] {
    std::this_thread::sleep_for(100ms);
    sim().Stop();
  });
  bool remote = false;
  auto start = Clock::now();
  EXPECT_FALSE(bus_.QueryIsRemote(kFam, kFerolo, remote));
  EXPECT_EQ(bus_.GetErrorCode(), kVekNoAnswer);
  EXPECT_LT(Clock::now() - start, 2500ms);  // gave up when the line died, not after the time-out
  unplug.join();
  // The dead line closed the port, so ClosePort finds nothing open and fails.
  EXPECT_FALSE(bus_.IsPortOpen());
  EXPECT_FALSE(bus_.ClosePort());
}

}  // namespace
}  // namespace korvane
