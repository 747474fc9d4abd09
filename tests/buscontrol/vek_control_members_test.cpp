// Every member of the bus control, called by member id on a control made by
// libvek.so's class factory, against the bus simulator on a pseudo-terminal:
// its result, GetLastError and the error text, for success and for the
// simulator's fault switches.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buscontrol/vek_automation.h"
#include "buscontrol/vek_identity.h"
#include "platform/dispatch.h"
#include "platform/shared_library.h"
#include "support/temp_dir.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

// Calls each member of the bus control through IDispatch::Invoke, on a control made by libvek.so's
// class factory, against a simulator on pseudo-terminal port 3 that holds a Ferolo device at
// address 12 and a Dorvex device at 13. Each test gets a fresh fixture with its own simulator,
// control and temporary registry file. A test opens the port, sets the Ferolo device remote or
// local, or arms simulator faults, then checks the member's result, the GetLastError code and that
// code's description. BusMembers gives one argument set per bus member, so loops treat every
// member alike.
constexpr int16_t kFam = 28;
constexpr int16_t kFerolo = 12;
constexpr int16_t kPort = 3;

// The int is narrowed with static_cast to int16_t, so a value above 32767 would wrap; every value
// passed here fits.
Variant I2(int value) { return Variant::I2(static_cast<int16_t>(value)); }

// A control from libvek.so's class factory, as a program gets it.
std::shared_ptr<IDispatch> NewControl() {
  // Being static, the library is loaded once for the whole test program, and every control in
  // every test comes from that one loaded module. EXPECT rather than ASSERT is used because
  // gtest's ASSERT macros only work in functions returning void.
  static SharedLibrary library(KORVANE_VEK_LIBRARY);
  EXPECT_TRUE(library.IsLoaded()) << library.Error();
  auto get_class_object = library.Function<DllGetClassObjectFn>("DllGetClassObject");
  std::shared_ptr<IClassFactory> factory;
  std::shared_ptr<IDispatch> control;
  // Short-circuiting means factory is only dereferenced after get_class_object succeeded. On any
  // failure a null control is returned, and SetUp's ASSERT_TRUE then stops the test.
  if (get_class_object == nullptr ||
      Failed(get_class_object(vek_module::kControlClsid, factory)) ||
      Failed(factory->CreateInstance(control))) {
    ADD_FAILURE() << "no control from " << KORVANE_VEK_LIBRARY;
  }
  return control;
}

// One member call: the member id and its arguments in declaration order.
struct MemberCall {
  const char* name;
  DispId id;
  std::vector<Variant> args;
  bool query;  // answers with a reply frame
};

// Every member that talks to a tuner, with arguments that succeed on the
// simulated Ferolo tuner once it is remote.
std::vector<MemberCall> BusMembers() {
  // The fourth argument is the count of parameters to send, here 1, followed by all eight I4
  // parameters 7 through 14. DoCommandSendsOnlyTheCountedParameters shows that only the first
  // counted one reaches the device.
  std::vector<Variant> command = {I2(kFam), I2(kFerolo), I2(2), I2(1)};
  for (int i = 0; i < 8; ++i) command.push_back(Variant::I4(i + 7));
  // The order matters to EveryBusMemberSucceedsWithCodeZero. SetLocal comes first, and that loop
  // makes the device remote again right after it, so every writing member after it still finds a
  // remote device.
  return {
      {"SetLocal", DISPID_SetLocal, {I2(kFam), I2(kFerolo)}, false},
      {"SetRemote", DISPID_SetRemote, {I2(kFam), I2(kFerolo)}, false},
      {"IsRemote", DISPID_IsRemote, {I2(kFam), I2(kFerolo)}, true},
      {"IsLocal", DISPID_IsLocal, {I2(kFam), I2(kFerolo)}, true},
      {"GetSetting", DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(12)}, true},
      {"SetSetting", DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(12), I2(10000)}, false},
      {"GetPresetSetting", DISPID_GetPresetSetting, {I2(kFam), I2(kFerolo), I2(0), I2(13)}, true},
      {"SetPresetSetting", DISPID_SetPresetSetting,
       {I2(kFam), I2(kFerolo), I2(5), I2(12), I2(9000)}, false},
      {"SaveSettings", DISPID_SaveSettings, {I2(kFam), I2(kFerolo)}, false},
      {"RecallPreset", DISPID_RecallPreset, {I2(kFam), I2(kFerolo), I2(1)}, false},
      {"GetMeasurement", DISPID_GetMeasurement, {I2(kFam), I2(kFerolo), I2(25)}, true},
      {"DoCommand", DISPID_DoCommand, command, false},
  };
}

// Queries report failure as an empty Variant, the others as Bool(false). A query that validly
// answers Bool(false), such as IsRemote on a local device, therefore counts as success.
bool CallFailed(const MemberCall& call, const Variant& result) {
  return call.query ? result.IsEmpty() : result == Variant::Bool(false);
}

class VekControlMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Ferolo device starts local, as ResultsCarryTheDevicesValues shows, so tests that write
    // must call MakeRemote or SetRemote first.
    sim_.AddDevice(SimFamily::kFerolo, kFerolo);
    sim_.AddDevice(SimFamily::kDorvex, 13);
    // KORVANE_REGISTRY is set before the control is created and points at a file inside the test's
    // own temporary directory.
    setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1);
    control_ = NewControl();
    ASSERT_TRUE(control_);
  }
  void TearDown() override {
    // The control is released here, before the fixture's members are destroyed. The port,
    // simulator and temporary directory therefore outlive it.
    control_.reset();
    unsetenv("KORVANE_REGISTRY");
  }

  Variant Call(DispId id, std::vector<Variant> args) {
    Variant result;
    // Every member call is expected to return S_OK, so member failures must show up in the result
    // and in GetLastError. Tests that expect another HRESULT call Invoke directly instead.
    HRESULT hr = control_->Invoke(id, InvokeKind::Method, args, result);
    EXPECT_EQ(hr, S_OK) << "member " << id;
    return result;
  }
  Variant Call(const MemberCall& call) { return Call(call.id, call.args); }
  // GetLastError is itself a member call. RefusedFrameIsExplainedByTheDeviceOnce shows that it can
  // put a frame on the bus.
  int LastError() { return Call(DISPID_GetLastError, {}).I2Value(); }
  std::string Text(int code) { return Call(DISPID_GetErrorDescription, {I2(code)}).BstrValue(); }

  // A failing ASSERT inside a helper only leaves the helper, not the test, so the caller goes on
  // running after a failed open.
  void OpenPort() { ASSERT_EQ(Call(DISPID_OpenCommPort, {I2(kPort)}), Variant::Bool(true)); }
  void MakeRemote(bool remote = true) {
    // The device's remote flag is changed directly in the simulator, without any bus traffic.
    sim_.WithDevice(kFerolo, [remote](SimDevice& d) { d.remote = remote; });
  }
  // A failure leaves a non-zero code that has a text.
  void ExpectFailureCode(int expected, const std::string& context) {
    // The code is checked against expected and also against zero, and its text must be non-empty.
    // The text check is a further GetErrorDescription call.
    int code = LastError();
    EXPECT_EQ(code, expected) << context;
    EXPECT_NE(code, 0) << context;
    EXPECT_FALSE(Text(code).empty()) << context << " code " << code;
  }

  test::TempDir dir_;
  // OpenCommPort with kPort reaches this simulated port. sim_ is bound to it on the next line, so
  // port_ must be declared, and thus built, first.
  SimulatedComPort port_{kPort};  // COM3 on the simulated bus
  VekSimulator& sim_ = port_.sim();
  std::shared_ptr<IDispatch> control_;
};

TEST_F(VekControlMembersTest, EveryBusMemberSucceedsWithCodeZero) {
  OpenPort();
  MakeRemote();
  sim_.WithDevice(kFerolo, [](SimDevice& d) {
    d.SetSetting(5, 12, VekValue(static_cast<int16_t>(9500)));  // so preset 5 has a value
  });
  for (const MemberCall& call : BusMembers()) {
    Variant result = Call(call);
    EXPECT_FALSE(CallFailed(call, result)) << call.name << " gave " << result;
    EXPECT_EQ(LastError(), 0) << call.name;
    if (call.id == DISPID_SetLocal) MakeRemote();  // the writing members need remote
  }
}

TEST_F(VekControlMembersTest, ResultsCarryTheDevicesValues) {
  OpenPort();
  // The device starts local, so IsRemote answers false and IsLocal true. Both are successful query
  // results, not failures.
  EXPECT_EQ(Call(DISPID_IsRemote, {I2(kFam), I2(kFerolo)}), Variant::Bool(false));
  EXPECT_EQ(Call(DISPID_IsLocal, {I2(kFam), I2(kFerolo)}), Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_SetRemote, {I2(kFam), I2(kFerolo)}), Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_IsRemote, {I2(kFam), I2(kFerolo)}), Variant::Bool(true));

  // Each value type both ways.
  EXPECT_EQ(Call(DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(12)}), I2(9870));
  EXPECT_EQ(Call(DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(12), I2(10000)}),
            Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(12)}), I2(10000));
  EXPECT_EQ(Call(DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(17), Variant::UI1(55)}),
            Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(17)}), Variant::UI1(55));
  EXPECT_EQ(Call(DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(22), Variant::Bool(true)}),
            Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(22)}), Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(24), Variant::Bstr("Zürich")}),
            Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(24)}), Variant::Bstr("Zürich"));
  // The simulator's own store at preset 0, setting 24 is read directly, so the check does not rest
  // on the control's read-back alone.
  EXPECT_EQ(sim_.Setting(kFerolo, 0, 24), VekValue(std::string("Zürich")));

  // Preset settings and recalling the preset.
  EXPECT_EQ(Call(DISPID_SetPresetSetting, {I2(kFam), I2(kFerolo), I2(7), I2(12), I2(9000)}),
            Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_GetPresetSetting, {I2(kFam), I2(kFerolo), I2(7), I2(12)}), I2(9000));
  // Recalling preset 7 makes its value current: setting 12 then reads 9000, where it was 10000
  // before the recall.
  EXPECT_EQ(Call(DISPID_RecallPreset, {I2(kFam), I2(kFerolo), I2(7)}), Variant::Bool(true));
  EXPECT_EQ(Call(DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(12)}), I2(9000));

  // Measurements: a number, and a text that comes in parts.
  EXPECT_EQ(Call(DISPID_GetMeasurement, {I2(kFam), I2(kFerolo), I2(1)}), Variant::I4(100));
  EXPECT_EQ(Call(DISPID_GetMeasurement, {I2(kFam), I2(kFerolo), I2(25)}),
            Variant::Bstr("Korvane radio text: the quick brown fox jumps over the lazy dog!"));

  EXPECT_EQ(Call(DISPID_SaveSettings, {I2(kFam), I2(kFerolo)}), Variant::Bool(true));
  int saves = 0;
  // The device's saves counter shows that SaveSettings reached the device exactly once.
  sim_.WithDevice(kFerolo, [&](SimDevice& d) { saves = d.saves; });
  EXPECT_EQ(saves, 1);
}

TEST_F(VekControlMembersTest, DoCommandSendsOnlyTheCountedParameters) {
  OpenPort();
  MakeRemote();
  std::vector<Variant> args = {I2(kFam), I2(kFerolo), I2(2), I2(1)};
  for (int i = 0; i < 8; ++i) args.push_back(Variant::I4(100 + i));
  EXPECT_EQ(Call(DISPID_DoCommand, args), Variant::Bool(true));
  std::vector<int32_t> sent;
  sim_.WithDevice(kFerolo, [&](SimDevice& d) {
    if (d.last_device_command) sent = d.last_device_command->params;
  });
  // With a count of 1, only the first of the eight parameters (100) reaches the device.
  EXPECT_EQ(sent, std::vector<int32_t>{100});

  // A count outside 0..8 is refused before anything goes on the line.
  int frames = sim_.DataFrames(kFerolo);
  args[3] = I2(9);
  EXPECT_EQ(Call(DISPID_DoCommand, args), Variant::Bool(false));
  ExpectFailureCode(14, "count 9");
  EXPECT_EQ(sim_.DataFrames(kFerolo), frames);
}

TEST_F(VekControlMembersTest, ClosedPortFailsEveryBusMemberWithCode5) {
  // OpenPort is never called in this test, so every bus member meets a closed port.
  for (const MemberCall& call : BusMembers()) {
    EXPECT_TRUE(CallFailed(call, Call(call))) << call.name;
    ExpectFailureCode(5, call.name);
  }
  EXPECT_EQ(Text(5), "No COMM Port opened.");
}

TEST_F(VekControlMembersTest, FaultSwitchesGiveTheirCodes) {
  struct FaultCase {
    SimFault fault;
    int code;
  };
  // Faults of the address phase hit every member the same way.
  const FaultCase faults[] = {
      {SimFault::kBusy, 7}, {SimFault::kNoise, 8}, {SimFault::kWrongEcho, 9},
      {SimFault::kNoAnswer, 10}, {SimFault::kDisappear, 10},
  };
  OpenPort();
  MakeRemote();
  for (const FaultCase& f : faults) {
    sim_.SetFault(f.fault, true);
    for (const MemberCall& call : BusMembers()) {
      std::string context = std::string(call.name) + " with " + SimFaultName(f.fault);
      EXPECT_TRUE(CallFailed(call, Call(call))) << context;
      ExpectFailureCode(f.code, context);
    }
    // Faults are cleared after each case, so one fault never carries over into the next case's
    // expectations.
    sim_.ClearFaults();
  }
  // And the control works again once the line is clean.
  EXPECT_EQ(Call(DISPID_IsRemote, {I2(kFam), I2(kFerolo)}), Variant::Bool(true));
  EXPECT_EQ(LastError(), 0);
}

TEST_F(VekControlMembersTest, ReplyFaultsHitTheQueries) {
  struct ReplyFault {
    SimFault fault;
    int code;  // 0: the reply is still good
  };
  // kWrongSecondCheck is expected to leave the reply usable, so queries still succeed with code 0
  // under it.
  const ReplyFault faults[] = {
      {SimFault::kWrongCheck, 12},
      {SimFault::kWrongSecondCheck, 0},
      {SimFault::kCutShort, 10},
  };
  OpenPort();
  MakeRemote();
  for (const ReplyFault& f : faults) {
    sim_.SetFault(f.fault, true);
    for (const MemberCall& call : BusMembers()) {
      // Only queries get a reply frame, so only they can be hit by reply faults.
      if (!call.query) continue;
      std::string context = std::string(call.name) + " with " + SimFaultName(f.fault);
      Variant result = Call(call);
      if (f.code == 0) {
        EXPECT_FALSE(result.IsEmpty()) << context;
        EXPECT_EQ(LastError(), 0) << context;
      } else {
        EXPECT_TRUE(result.IsEmpty()) << context;
        ExpectFailureCode(f.code, context);
      }
    }
    sim_.ClearFaults();
  }
}

TEST_F(VekControlMembersTest, AnEndlessReplyFailsWithACode) {
  OpenPort();
  // The device stays local here, which GetMeasurement does not need.
  sim_.SetFault(SimFault::kEndless, true);
  EXPECT_TRUE(Call(DISPID_GetMeasurement, {I2(kFam), I2(kFerolo), I2(25)}).IsEmpty());
  // The fault is cleared before GetLastError, so that call is not itself hit by the endless reply.
  // Only a non-zero code with a text is required, not a particular code.
  sim_.ClearFaults();
  int code = LastError();
  EXPECT_NE(code, 0);
  EXPECT_FALSE(Text(code).empty()) << code;
}

TEST_F(VekControlMembersTest, RefusedFrameIsExplainedByTheDeviceOnce) {
  OpenPort();
  // A local device refuses writes; GetLastError asks it why ("VEKE?").
  EXPECT_EQ(Call(DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(12), I2(10000)}),
            Variant::Bool(false));
  // The frame count is taken after the refused write. The first GetLastError adds exactly one
  // frame, the question to the device; the second adds none, because the answer is kept.
  int frames = sim_.DataFrames(kFerolo);
  EXPECT_EQ(LastError(), 103);
  EXPECT_EQ(sim_.DataFrames(kFerolo), frames + 1);
  EXPECT_EQ(LastError(), 103);  // kept, no further bus traffic
  EXPECT_EQ(sim_.DataFrames(kFerolo), frames + 1);
  EXPECT_EQ(Text(103), "Device rejected command: Command not possible when local.");

  // When the device cannot be asked, the code stays 11 and the next call asks again.
  MakeRemote();
  // Command 9 with a count of 0 and eight zero parameters is refused by the remote device.
  // GetLastError below explains that refusal with 400.
  EXPECT_EQ(Call(DISPID_DoCommand, {I2(kFam), I2(kFerolo), I2(9), I2(0), Variant::I4(0),
                                    Variant::I4(0), Variant::I4(0), Variant::I4(0),
                                    Variant::I4(0), Variant::I4(0), Variant::I4(0),
                                    Variant::I4(0)}),
            Variant::Bool(false));
  sim_.SetFault(SimFault::kNoAnswer, true);
  // With the device unable to answer, the code is 11. Text(11) is empty, as DescriptionsAndVersion
  // shows, which is why ExpectFailureCode is not used here.
  EXPECT_EQ(LastError(), 11);
  sim_.ClearFaults();
  EXPECT_EQ(LastError(), 400);
  EXPECT_EQ(Text(400), "Device rejected command: Unsupported command.");
}

TEST_F(VekControlMembersTest, DeviceErrorRecordsGiveTheDevicesCodeWithoutAsking) {
  OpenPort();
  struct RecordCase {
    DispId id;
    std::vector<Variant> args;
    int code;
  };
  // An error record in the reply already carries the device's code, so GetLastError needs no
  // further frame.
  const RecordCase cases[] = {
      {DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(99)}, 201},
      {DISPID_GetPresetSetting, {I2(kFam), I2(kFerolo), I2(120), I2(12)}, 200},
      {DISPID_GetMeasurement, {I2(kFam), I2(kFerolo), I2(99)}, 300},
  };
  for (const RecordCase& c : cases) {
    EXPECT_TRUE(Call(c.id, c.args).IsEmpty()) << c.code;
    // The frame count is taken after the failed call and before ExpectFailureCode, so the check
    // after it covers only GetLastError's traffic.
    int frames = sim_.DataFrames(kFerolo);
    ExpectFailureCode(c.code, "record " + std::to_string(c.code));
    EXPECT_EQ(sim_.DataFrames(kFerolo), frames) << "no VEKE? for an error record";
  }
}

TEST_F(VekControlMembersTest, AFailureNeverLeavesCodeZero) {
  OpenPort();
  // A device error record that carries code 0.
  sim_.WithDevice(kFerolo, [](SimDevice& d) { d.QueueReply(EncodeErrorRecord(0)); });
  EXPECT_TRUE(Call(DISPID_GetSetting, {I2(kFam), I2(kFerolo), I2(12)}).IsEmpty());
  ExpectFailureCode(20, "error record 0");

  // A refused frame that the device then explains with code 0.
  EXPECT_EQ(Call(DISPID_SaveSettings, {I2(kFam), I2(kFerolo)}), Variant::Bool(false));
  // The device is local in this test, so SaveSettings is refused. Setting last_error to 0
  // afterwards, before GetLastError asks, makes the device's explanation carry code 0.
  sim_.WithDevice(kFerolo, [](SimDevice& d) { d.last_error = 0; });
  ExpectFailureCode(20, "VEKE? answered 0");
  EXPECT_EQ(Text(20), "The requested action failed.");
}

TEST_F(VekControlMembersTest, ValuesTheBusCannotCarryFailBeforeSending) {
  OpenPort();
  MakeRemote();
  int frames = sim_.DataFrames(kFerolo);
  // A double, a date, an empty value, a null and a 201-character text are each refused before
  // sending. The 200-character case below shows where the length limit lies.
  const Variant refused[] = {Variant::R8(1.5), Variant::Date(46000), Variant(), Variant::Null(),
                             Variant::Bstr(std::string(201, 'x'))};
  for (const Variant& value : refused) {
    EXPECT_EQ(Call(DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(24), value}),
              Variant::Bool(false))
        << value;
    ExpectFailureCode(14, value.Describe());
    EXPECT_EQ(Call(DISPID_SetPresetSetting, {I2(kFam), I2(kFerolo), I2(3), I2(24), value}),
              Variant::Bool(false))
        << value;
    ExpectFailureCode(14, value.Describe());
  }
  // The count is unchanged across all ten refused calls, so no refused value put a frame on the
  // line.
  EXPECT_EQ(sim_.DataFrames(kFerolo), frames);
  // 200 characters go out (the device then judges them: too long for a station name).
  EXPECT_EQ(Call(DISPID_SetSetting, {I2(kFam), I2(kFerolo), I2(24),
                                     Variant::Bstr(std::string(200, 'x'))}),
            Variant::Bool(false));
  // The 200-character text is sent, and the device's own rejection is reported as 204.
  EXPECT_EQ(LastError(), 204);
}

TEST_F(VekControlMembersTest, ArgumentsOfTheWrongTypeFailTheCall) {
  OpenPort();
  Variant result;
  std::vector<Variant> args = {Variant::Bstr("twenty-eight"), I2(kFerolo), I2(12)};
  // A text where a number is expected makes Invoke return DISP_E_TYPEMISMATCH, and the control
  // still records code 21.
  EXPECT_EQ(control_->Invoke(DISPID_GetSetting, InvokeKind::Method, args, result),
            DISP_E_TYPEMISMATCH);
  EXPECT_TRUE(result.IsEmpty());
  ExpectFailureCode(21, "text for a number");

  // 70000 does not fit an int16_t, so the call gives DISP_E_OVERFLOW.
  args = {Variant::I4(70000), I2(kFerolo), I2(12)};
  EXPECT_EQ(control_->Invoke(DISPID_GetSetting, InvokeKind::Method, args, result),
            DISP_E_OVERFLOW);
  ExpectFailureCode(21, "out of range");

  // Two arguments for a three-parameter member give DISP_E_BADPARAMCOUNT; the last error code is
  // not checked in this case.
  args = {I2(kFam), I2(kFerolo)};
  EXPECT_EQ(control_->Invoke(DISPID_GetSetting, InvokeKind::Method, args, result),
            DISP_E_BADPARAMCOUNT);

  // Numbers of another width are converted as an automation call does.
  args = {Variant::I4(kFam), Variant::UI1(kFerolo), Variant::Bstr("12")};
  EXPECT_EQ(control_->Invoke(DISPID_GetSetting, InvokeKind::Method, args, result), S_OK);
  EXPECT_EQ(result, I2(9870));
}

TEST_F(VekControlMembersTest, OpenAndCloseReportThePortsCodes) {
  // Closing without an open port: false, and the code of the last failed
  // open, 0 when none failed (callers must not read that as success).
  EXPECT_EQ(Call(DISPID_CloseCommPort, {}), Variant::Bool(false));
  EXPECT_EQ(LastError(), 0);

  EXPECT_EQ(Call(DISPID_OpenCommPort, {I2(9)}), Variant::Bool(false));
  ExpectFailureCode(1, "port 9");
  // Ports 9 and 0 are both refused with code 1 before any device is tried.
  EXPECT_EQ(Call(DISPID_OpenCommPort, {I2(0)}), Variant::Bool(false));
  ExpectFailureCode(1, "port 0");
  // KORVANE_COM4 points port 4 at a file that does not exist, so the open fails with 2 rather than
  // 1.
  setenv("KORVANE_COM4", dir_.File("no-such-tty").c_str(), 1);
  EXPECT_EQ(Call(DISPID_OpenCommPort, {I2(4)}), Variant::Bool(false));
  ExpectFailureCode(2, "missing device");
  unsetenv("KORVANE_COM4");
  // Close fails with no port open and reports 2, the code of the last failed open.
  EXPECT_EQ(Call(DISPID_CloseCommPort, {}), Variant::Bool(false));
  EXPECT_EQ(LastError(), 2);

  OpenPort();
  EXPECT_EQ(LastError(), 0);
  // Opening a bad number closes the open port first.
  EXPECT_EQ(Call(DISPID_OpenCommPort, {I2(9)}), Variant::Bool(false));
  EXPECT_TRUE(Call(DISPID_IsRemote, {I2(kFam), I2(kFerolo)}).IsEmpty());
  ExpectFailureCode(5, "port closed by the failed open");

  OpenPort();
  // Opening the already open port again still succeeds, and one close then leaves the port closed.
  OpenPort();  // the same port again
  EXPECT_EQ(Call(DISPID_CloseCommPort, {}), Variant::Bool(true));
  EXPECT_EQ(LastError(), 0);
  EXPECT_TRUE(Call(DISPID_IsLocal, {I2(kFam), I2(kFerolo)}).IsEmpty());
  ExpectFailureCode(5, "after close");
}

TEST_F(VekControlMembersTest, DescriptionsAndVersion) {
  EXPECT_EQ(Text(0), "No Error");
  EXPECT_EQ(Text(9),
            "Device that responded is different from the device for which the action was meant. ");
  EXPECT_EQ(Text(12), "VEK Received corrupted data. Please try again.");
  EXPECT_EQ(Text(409), "Device rejected command: Command parameter 8 range error.");
  // Codes 11, 13 and 999 have no description, and an empty text is returned for them.
  EXPECT_EQ(Text(11), "");
  EXPECT_EQ(Text(13), "");
  EXPECT_EQ(Text(999), "");
  Variant version;
  // MethodVersion is read as a property with PropertyGet, not called as a method.
  EXPECT_EQ(control_->Invoke(DISPID_MethodVersion, InvokeKind::PropertyGet, {}, version), S_OK);
  EXPECT_EQ(version, Variant::Bstr("V001"));
  // A fresh control has no error, and asking costs no bus traffic.
  EXPECT_EQ(LastError(), 0);
}

TEST_F(VekControlMembersTest, ReleasingTheControlFreesThePort) {
  OpenPort();
  // The first control is released before the second is made. The second OpenPort succeeds only if
  // the release freed the exclusive port.
  control_.reset();
  control_ = NewControl();
  OpenPort();  // the port is exclusive: this works only if the first control let go
  EXPECT_EQ(Call(DISPID_IsLocal, {I2(kFam), I2(kFerolo)}), Variant::Bool(true));
}

}  // namespace
}  // namespace korvane
