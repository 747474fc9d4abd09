// Typed accessors of an FM tuner over SNMP, against snmpd with the tuner
// agent script: each accessor reaches its object id in the agent's form.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "access/interface_access.h"
#include "access/snmp_access.h"
#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/model_error.h"
#include "platform/clock.h"
#include "support/snmpd_agent.h"

namespace korvane {
namespace {

// snmpd is started once for the whole suite, and each test skips when it is not running. Each test
// then builds a fresh interface with a two second timeout, which must come out of the factory as
// the SNMP access class.
class DeviceOverSnmp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::SnmpdAgent::Start(); }
  static void TearDownTestSuite() { test::SnmpdAgent::Stop(); }
  void SetUp() override {
    if (!test::SnmpdAgent::Running()) GTEST_SKIP() << "snmpd is not installed";
    InstallInterfaceAccess();
    SetSnmpTimeout(2000);
    interface_ = NewSNMPInterface("127.0.0.1", test::SnmpdAgent::Port(), "tarvil", "gosmerk");
    ASSERT_NE(dynamic_cast<TSNMPAccessInterface*>(interface_.get()), nullptr);
  }
  // What the agent holds, read past the device.
  static std::string AgentText(const std::string& suffix) { return test::SnmpdAgent::Text(suffix); }

  // Shared by every device a test creates, so a Dorvex device and a Ferolo device can take turns
  // on one interface.
  std::shared_ptr<TComInterface> interface_;
};

TEST_F(DeviceOverSnmp, SettersWriteTheirObjectIdsInTheAgentsForm) {
  TFeroloDevice device(interface_);
  // All setters run while the array is built, before the loop. Each agent check therefore sees the
  // state after the last write; the setters touch different object ids, so none overwrites
  // another's.
  const struct {
    int code;
    const char* suffix;
    const char* agent_text;
  } cases[] = {
      {device.SetName("Radio"), ".2.7.1.0", "Radio   "},
      {device.SetFrequency(9060), ".2.3.1.0", "9060"},
      {device.SetInput(2), ".2.3.2.0", "2"},
      {device.SetIfMpx(2), ".2.4.1.0", "3"},  // enumerations count from 1 at the agent
      {device.SetStereoTreshhold(30), ".2.4.2.0", "30"},
      {device.SetTestTone(true), ".2.6.2.0", "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, 0) << c.suffix;
    EXPECT_EQ(AgentText(c.suffix), c.agent_text) << c.suffix;
  }
}

// The IF/MPX value 0 and a test tone of false read back as "0" although the agent holds them one
// higher. The device type reads as lower-case "ferolo" here, not "Ferolo" as over the bus.
TEST_F(DeviceOverSnmp, GettersReadBackWhatWasWritten) {
  TFeroloDevice device(interface_);
  ASSERT_EQ(device.SetName("Jazz"), 0);
  ASSERT_EQ(device.SetFrequency(10170, 64), 0);  // SNMP has no stored presets: live
  ASSERT_EQ(device.SetIfMpx(0), 0);
  ASSERT_EQ(device.SetTestTone(false), 0);
  std::string text;
  EXPECT_EQ(device.GetName(text), 0);
  EXPECT_EQ(text, "Jazz");
  EXPECT_EQ(device.GetFrequency(text), 0);
  EXPECT_EQ(text, "10170");
  EXPECT_EQ(device.GetIfMpx(text), 0);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(device.GetTestTone(text), 0);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(device.GetDeviceType(text), 0);
  EXPECT_EQ(text, "ferolo");
}

TEST_F(DeviceOverSnmp, MeasurementsAndRds) {
  TFeroloDevice device(interface_);
  std::string text, left, right;
  EXPECT_EQ(device.GetSignalStrength(text), 0);
  EXPECT_EQ(text, "55");
  EXPECT_EQ(device.GetDeviation(text), 0);
  EXPECT_EQ(text, "75");
  EXPECT_EQ(device.GetPfc(text), 0);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(device.GetAudioLevel(left, right), 0);
  EXPECT_EQ(left, "-12");
  EXPECT_EQ(right, "-13");

  TRds rds;
  EXPECT_EQ(device.ReadRds(rds, 10, 60), 0);
  EXPECT_EQ(rds.GetInt(TRds::kTP), 1);
  EXPECT_EQ(rds.GetInt(TRds::kPTY), 10);
  EXPECT_EQ(rds.GetInt(TRds::kPI), 0xD3C2);  // a number, as over the bus
  EXPECT_EQ(rds.GetText(TRds::kPS), "KORVANE ");
  EXPECT_EQ(rds.GetText(TRds::kDate), "14.12.2026");
}

// Display mode maps to no object id, so both directions fail with kErrSnmpNoAnswer without
// reaching the agent.
TEST_F(DeviceOverSnmp, DisplayModeHasNoObjectId) {
  TFeroloDevice device(interface_);
  std::string text;
  EXPECT_EQ(device.GetDisplayMode(text), kErrSnmpNoAnswer);
  EXPECT_EQ(device.SetDisplayMode(1), kErrSnmpNoAnswer);
}

TEST_F(DeviceOverSnmp, ASatelliteValueOverSnmpThrows) {
  TDorvexDevice device(interface_);
  std::string text;
  EXPECT_THROW(device.GetFrequency(text), ModelError);
  // The locks were released: the next call goes through.
  TFeroloDevice ferolo(interface_);
  EXPECT_EQ(ferolo.GetFrequency(text), 0);
}

// Port 9 has no agent behind it. The 200 ms timeout, taken when the interface is made, keeps the
// wait short, and the getter still sets its text to "0" on failure.
TEST_F(DeviceOverSnmp, AHostThatDoesNotAnswerGivesCode1) {
  SetSnmpTimeout(200);
  TFeroloDevice device(NewSNMPInterface("127.0.0.1", 9, "tarvil", "gosmerk"));
  std::string text;
  EXPECT_EQ(device.GetFrequency(text), kErrSnmpNoAnswer);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(device.SetName("x"), kErrSnmpNoAnswer);
}

}  // namespace
}  // namespace korvane
