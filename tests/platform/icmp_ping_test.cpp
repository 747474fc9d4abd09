#include "platform/icmp_ping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The tests need some way to send ICMP (root runs them in CI); without it
// they check that the missing permission is a result, not a crash.
bool MayPing() { return IcmpEchoAvailable().status == IcmpEchoStatus::kReply; }

// An address of a documentation network: never assigned, so nothing answers.
constexpr const char* kSilentHost = "198.51.100.1";

TEST(IcmpEcho, LoopbackAnswers) {
  auto result = IcmpEcho("127.0.0.1", milliseconds(1000));
  if (!MayPing()) {
    EXPECT_EQ(result.status, IcmpEchoStatus::kNoPermission);
    GTEST_SKIP() << "no ICMP permission";
  }
  EXPECT_EQ(result.status, IcmpEchoStatus::kReply) << IcmpEchoStatusText(result.status);
  EXPECT_TRUE(result.Reachable());
}

TEST(IcmpEcho, ManyParallelEchoesEachGetTheirOwnAnswer) {
  if (!MayPing()) GTEST_SKIP() << "no ICMP permission";
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (IcmpEcho("127.0.0.1", milliseconds(1000)).Reachable()) ++answered;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), 8 * 20);
}

TEST(IcmpEcho, MalformedHostNeverReachesTheWire) {
  for (const char* host : {"", "localhost", "127.0.0.1:7", "010.0.0.1x", "udp:127.0.0.1", "300.1.1.1"}) {
    SCOPED_TRACE(host);
    auto started = SteadyClock::now();
    EXPECT_EQ(IcmpEcho(host, milliseconds(2000)).status, IcmpEchoStatus::kBadHost);
    EXPECT_LT(SteadyClock::now() - started, milliseconds(500));
  }
}

TEST(IcmpEcho, SilentHostIsNoReplyWithinTheTimeOut) {
  if (!MayPing()) GTEST_SKIP() << "no ICMP permission";
  auto started = SteadyClock::now();
  auto result = IcmpEcho(kSilentHost, milliseconds(300));
  auto took = SteadyClock::now() - started;
  EXPECT_NE(result.status, IcmpEchoStatus::kReply);
  EXPECT_TRUE(result.status == IcmpEchoStatus::kTimeout || result.status == IcmpEchoStatus::kUnreachable)
      << IcmpEchoStatusText(result.status);
  EXPECT_LT(took, milliseconds(300 + 700));
}

// Without root and outside ping_group_range there is no ICMP socket: that is
// a result the caller reports as unreachable, never a crash or an exception.
TEST(IcmpEchoDeathTest, WithoutPermissionTheResultSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop privileges";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
        auto status = IcmpEcho("127.0.0.1", milliseconds(500)).status;
        // A system whose ping_group_range admits everybody lets the echo through.
        std::_Exit(status == IcmpEchoStatus::kNoPermission || status == IcmpEchoStatus::kReply ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane
