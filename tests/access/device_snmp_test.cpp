// Typed accessors of an FM tuner over SNMP, against snmpd with the tuner
// agent script: each accessor reaches its object id in the agent's form.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "access/interface_access.h"
#include "access/snmp_access.h"
#include "access/snmp_session.h"
#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/model_error.h"
#include "platform/clock.h"
#include "support/snmpd_harness.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;
constexpr const char* kBase = "1.3.6.1.4.1.21222.1.4.1";

class DeviceOverSnmp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test::SnmpdHarness::Available()) snmpd_ = std::make_unique<test::SnmpdHarness>();
  }
  static void TearDownTestSuite() { snmpd_.reset(); }
  void SetUp() override {
    if (!snmpd_) GTEST_SKIP() << "snmpd is not installed";
    InstallInterfaceAccess();
    SetSnmpTimeout(2000);
    interface_ = NewSNMPInterface("127.0.0.1", snmpd_->Port(), "tarvil", "gosmerk");
    ASSERT_NE(dynamic_cast<TSNMPAccessInterface*>(interface_.get()), nullptr);
  }
  // What the agent holds, read past the device.
  static std::string AgentText(const std::string& suffix) {
    SnmpResult result = SnmpSession("127.0.0.1", snmpd_->Port(), milliseconds(2000)).Get("tarvil", kBase + suffix);
    return result.Ok() && result.value ? result.value->TextForm().value_or("?") : "(failed)";
  }

  static std::unique_ptr<test::SnmpdHarness> snmpd_;
  std::shared_ptr<TComInterface> interface_;
};
std::unique_ptr<test::SnmpdHarness> DeviceOverSnmp::snmpd_;

TEST_F(DeviceOverSnmp, SettersWriteTheirObjectIdsInTheAgentsForm) {
  TFeroloDevice device(interface_);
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
