// A booking on a networked FM tuner, against snmpd with the tuner agent
// script: the tuner has no stored presets, so the preparation writes the
// live settings and the start recalls nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "access/interface_access.h"
#include "access/snmp_access.h"
#include "support/booking_fixture.h"
#include "server/booking_thread.h"
#include "model/interface_factory.h"
#include "support/snmpd_agent.h"

namespace korvane {
namespace {

class SnmpBookingTest : public test::BookingFixture {
 protected:
  static void SetUpTestSuite() { test::SnmpdAgent::Start(); }
  static void TearDownTestSuite() { test::SnmpdAgent::Stop(); }
  void SetUp() override {
    // Both skips come before BookingFixture::SetUp, so a skipped test sets nothing up.
    if (!test::SnmpdAgent::Running()) GTEST_SKIP() << "snmpd is not installed";
    if (!CheckIcmpPermission()) GTEST_SKIP() << "no permission to send ICMP echo requests";
    BookingFixture::SetUp();
    InstallInterfaceAccess();
    SetSnmpTimeout(2000);
    // The tuner id is the one the booking below names, and the interface points at the local
    // agent's port with the two community strings as given.
    tuner_ = AddFeroloTuner("snmp_127.0.0.1",
                            NewSNMPInterface("127.0.0.1", test::SnmpdAgent::Port(), "tarvil", "gosmerk"));
    // Its values 10170, 2, 1 and 25 are what the test below reads back from the agent after the
    // start.
    AddFeroloPreset("jazz", "Jazz", 10170, 2, 1, 25);
    booking_ = AddBooking("b1", "snmp_127.0.0.1", "jazz");
  }
  static std::string AgentText(const std::string& suffix) { return test::SnmpdAgent::Text(suffix); }

  std::shared_ptr<TFeroloTuner> tuner_;
  BookingPtr booking_;
};

TEST_F(SnmpBookingTest, AStartWritesTheLiveSettingsAndTheStopRestoresTheName) {
  // Booking preset 0 means the tuner has no staging slot, so the start writes live settings
  // instead of recalling a preset.
  ASSERT_EQ(tuner_->BookingPresetNr(), 0);
  EXPECT_EQ(TBookingThread(booking_, BookingAction::kStart, take_in_).StartBooking(), 0);
  // The name reaches the agent padded with spaces to eight characters.
  EXPECT_EQ(AgentText(".2.7.1.0"), "Jazz    ");
  EXPECT_EQ(AgentText(".2.3.1.0"), "10170");
  EXPECT_EQ(AgentText(".2.3.2.0"), "2");
  EXPECT_EQ(AgentText(".2.4.1.0"), "2");  // IF/MPX 1, counted from 1 at the agent
  EXPECT_EQ(AgentText(".2.4.2.0"), "25");
  EXPECT_EQ(booking_->GetState(), bsRunning);
  EXPECT_EQ(tuner_->GetState(), kTunerRunning);
  const std::vector<std::string> kinds = PushKinds();
  // Five value changes come first, then state 2 (prepared) and state 3 (running) for the tuner and
  // the booking; there is no "recalled" push, unlike on a bus tuner.
  EXPECT_EQ(kinds, (std::vector<std::string>{"changed", "changed", "changed", "changed", "changed", "tunerstate 2",
                                             "bookingstate 2", "tunerstate 3", "bookingstate 3"}));

  TBookingThread(booking_, BookingAction::kStop, take_in_).StopBooking();
  EXPECT_EQ(AgentText(".2.7.1.0"), "Studio s");
  EXPECT_EQ(booking_->GetState(), bsWaiting);
}

TEST_F(SnmpBookingTest, TheValuePushesNameTheLiveSettings) {
  ASSERT_EQ(TBookingThread(booking_, BookingAction::kPrepare, take_in_).PrepareBooking(), 0);
  const std::vector<std::string> pushes = Pushes();
  ASSERT_FALSE(pushes.empty());
  // pushes[1] is the frequency, the second value written, reported under PresetId 0 because it
  // went to the live settings.
  EXPECT_EQ(pushes[1],
            "300 \"Info=changed\" \"Object=tuner state\" \"TunerId=snmp_127.0.0.1\" \"PresetId=0\" "
            "\"Property=frequency\" \"Value=10170\"");
}

}  // namespace
}  // namespace korvane
