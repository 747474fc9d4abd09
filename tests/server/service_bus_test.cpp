// A booking run by the service end to end: the scheduler with a fixed
// clock, the real booking threads, the real bus control and the bus
// simulator. The booking is prepared one minute before its start, started
// and stopped, and both connected clients see the same pushes in order.
#include <gtest/gtest.h>

#include <thread>

#include "model/booking.h"
#include "support/bus_fixture.h"
#include "model/global_lists.h"
#include "support/server_ini_fixture.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "server/service.h"
#include "support/line_client.h"
#include "support/test_service.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

constexpr const char* kDay = "24.12.2026";

TDateTime At(const std::string& time) {
  return *DefaultFormatSettings().ParseDateTime(std::string(kDay) + " " + time);
}

// "bookingstate 2" for a push with a State, else the Info word.
std::string Kind(const std::string& line) {
  const size_t begin = line.find("Info=") + 5;
  std::string kind = line.substr(begin, line.find('"', begin) - begin);
  const size_t state = line.find("\"State=");
  if (state != std::string::npos) kind += " " + line.substr(state + 7, line.find('"', state + 7) - state - 7);
  return kind;
}

class ServiceOnTheBus : public ::testing::Test, public test::BusFixture {
 protected:
  void SetUp() override {
    SetUpBus();
    clock_->Set(At("09:58:00"));
    test::ServerIniBuilder b;
    b.Global("IniVersion", "1.3").Global("Poll_Delay", "100000");
    b.Element("Tuner", "vek_5_3",
              {{"Type", "ferolo"}, {"Name", "Studio"}, {"ComType", "vek"}, {"ComPort", "5"}, {"Address", "3"}});
    b.Element("Preset", "jazz", {{"Type", "ferolo"}, {"Name", "Jazz"}, {"RF_Frequency", "10170"}});
    b.Booking("b1", "vek_5_3", "jazz", kDay, "10:00:00", "11:00:00");
    server_ = std::make_unique<test::TestService>(b.Text());
    service_ = &server_->Service();
    ASSERT_TRUE(server_->Started());
    service_->Scheduler().SetPrepareTime(60.0 / 86400);
    for (auto& client : clients_) {
      client = std::make_unique<test::LineClient>();
      ASSERT_TRUE(client->Connect(service_->ListeningPort()));
      ASSERT_EQ(client->ReadLine(), "100 hallo client!");
    }
  }
  void TearDown() override {
    server_.reset();
    TearDownBus();
  }

  // One pass at `time`; waits for the booking thread it started, then
  // reads what both clients received up to a ping's reply.
  std::vector<Lines> PassAt(const std::string& time) {
    clock_->Set(At(time));
    service_->RunSchedulerPass();
    const auto booking = std::dynamic_pointer_cast<TBooking>(FindElement("b1", Bookings));
    for (int i = 0; i < 6000 && booking && booking->IsRunning(); ++i) std::this_thread::sleep_for(10ms);
    service_->Sync();
    std::vector<Lines> received(2);
    for (int c = 0; c < 2; ++c) {
      clients_[c]->SendLine("ping");
      for (int n = 0; n < 50; ++n) {
        const std::optional<std::string> line = clients_[c]->ReadLine();
        if (!line || *line == "200 OK") break;
        received[c].push_back(Kind(*line));
      }
    }
    return received;
  }

  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>();
  ScopedClock scoped_clock_{clock_};
  std::unique_ptr<test::TestService> server_;
  TSrvMain* service_ = nullptr;
  std::unique_ptr<test::LineClient> clients_[2];
};

TEST_F(ServiceOnTheBus, BookingIsPreparedStartedAndStoppedWithPushesInOrderAtBothClients) {
  std::vector<Lines> quiet = PassAt("09:58:59");
  EXPECT_EQ(quiet[0], Lines{});

  std::vector<Lines> prepared = PassAt("09:59:00");
  EXPECT_EQ(prepared[0], prepared[1]);
  ASSERT_FALSE(prepared[0].empty());
  EXPECT_EQ(prepared[0].back(), "bookingstate 2");
  EXPECT_EQ(sim().Setting(BusFixture::kFerolo, 64, 12), std::optional<VekValue>(int16_t{10170}));

  std::vector<Lines> started = PassAt("10:00:00");
  EXPECT_EQ(started[0], started[1]);
  EXPECT_EQ(started[0], (Lines{"recalled", "tunerstate 3", "bookingstate 3"}));
  EXPECT_EQ(sim().Setting(BusFixture::kFerolo, 0, 12), std::optional<VekValue>(int16_t{10170}));

  EXPECT_EQ(PassAt("10:30:00")[0], Lines{});

  std::vector<Lines> stopped = PassAt("11:00:01");
  EXPECT_EQ(stopped[0], stopped[1]);
  ASSERT_FALSE(stopped[0].empty());
  EXPECT_NE(std::find(stopped[0].begin(), stopped[0].end(), "bookingstate 0"), stopped[0].end());
  EXPECT_NE(std::find(stopped[0].begin(), stopped[0].end(), "conflicts"), stopped[0].end());
  EXPECT_EQ(PassAt("11:00:02")[0], Lines{});
}

}  // namespace
}  // namespace korvane
