// The poll timer of the service on a clock the test moves: "poll tuner" and
// "scan tuner" switch it on, and switching on a running timer leaves its
// countdown alone. Every operator program sends "poll tuner" about once a
// minute, so with many clients requests come faster than Poll_Delay; they
// must not hold back the poll and scan steps.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "server/service.h"
#include "support/line_client.h"
#include "support/manual_service_loop.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

constexpr int kPollDelay = 1000;  // ms

class PollTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceOptions options;
    options.ini_path = dir_.WriteFile(
        "Korvane.ini", "[global]\r\nIniVersion=1.3\r\nPoll_Delay=" + std::to_string(kPollDelay) + "\r\n");
    options.port = 0;
    options.listen_address = "127.0.0.1";
    options.scheduler_timer = false;
    auto loop = std::make_unique<test::ManualServiceLoop>();
    clock_ = loop.get();
    service_ = std::make_unique<TSrvMain>(options, std::move(loop));
    service_->SetLogSink([](const std::vector<std::string>&) {});
    // Each step says it did work, so the timer goes on after every tick.
    service_->SetPollSteps([this] { return ++poll_steps_ > 0; }, [this] { return ++scan_steps_ < 0; });
    ASSERT_TRUE(service_->StartServer());  // switches the poll timer on
    ASSERT_TRUE(client_.Connect(service_->ListeningPort()));
    ASSERT_EQ(client_.ReadLine(), "100 hallo client!");
  }
  void TearDown() override { service_.reset(); }

  // Sends a request and waits for its reply, so the request has been handled.
  void Request(const std::string& line) {
    auto reply = client_.Request(line);
    ASSERT_TRUE(reply.has_value()) << line;
    EXPECT_EQ(reply->rfind("200 ", 0), 0u) << *reply;
  }

  test::TempDir dir_;
  test::ManualServiceLoop* clock_ = nullptr;
  std::unique_ptr<TSrvMain> service_;
  test::LineClient client_;
  std::atomic<int> poll_steps_{0};
  std::atomic<int> scan_steps_{0};
};

TEST_F(PollTimerTest, RequestsFasterThanThePollDelayDoNotHoldBackTheSteps) {
  const std::string scan =
      R"(scan tuner "CommandID=2" "FromComType=vek" "FromComPort=1" "FromAddress=1" )"
      R"("ToComType=vek" "ToComPort=1" "ToAddress=9")";
  for (int half_second = 1; half_second <= 10; ++half_second) {
    clock_->Advance(kPollDelay / 2);
    Request(half_second % 2 == 0 ? scan : R"(poll tuner "CommandID=1")");
  }
  // Ticks came at 1, 2, 3, 4 and 5 seconds, each running both steps once.
  EXPECT_EQ(poll_steps_.load(), 5);
  EXPECT_EQ(scan_steps_.load(), 5);
}

TEST_F(PollTimerTest, ATimerThatRanOutIsSwitchedOnAgainByARequest) {
  service_->SetPollSteps([this] { return ++poll_steps_ < 0; }, [this] { return ++scan_steps_ < 0; });
  clock_->Advance(kPollDelay);  // no work: the tick switches the timer off
  ASSERT_EQ(poll_steps_.load(), 1);
  clock_->Advance(5 * kPollDelay);
  EXPECT_EQ(poll_steps_.load(), 1) << "off until asked";

  Request(R"(poll tuner "CommandID=1")");
  clock_->Advance(kPollDelay - 1);
  EXPECT_EQ(poll_steps_.load(), 1);
  clock_->Advance(1);
  EXPECT_EQ(poll_steps_.load(), 2) << "the first tick comes one Poll_Delay after the request";
}

}  // namespace
}  // namespace korvane
