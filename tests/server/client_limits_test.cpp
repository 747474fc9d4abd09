// The service at the limits of the machine: a client or a tuner request
// that no thread can be started for, the descriptor limit and the reserve
// kept for the server's own work, and a change that cannot be stored for
// want of descriptors.
#include "server/service.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/descriptor_limit.h"
#include "platform/descriptor_reserve.h"
#include "support/line_client.h"
#include "support/server_ini_fixture.h"
#include "support/soft_descriptor_limit.h"
#include "support/test_service.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

using test::LineClient;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

std::string Ini() { return test::ServerIniBuilder().Global("IniVersion", "1.3").Preset("p0").Text(); }

std::string AddPreset(const std::string& id) {
  return R"(add "Object=preset" "ObjectId=)" + id + R"(" "Type=ferolo" "Name=A")";
}

using test::SoftDescriptorLimit;

// The lowest descriptor number that is free: as the limit, no new
// descriptor can be made.
size_t LowestFreeDescriptor() {
  const int fd = ::dup(0);
  ::close(fd);
  return static_cast<size_t>(fd);
}

size_t LogLinesWith(test::TestService& server, const std::string& part) {
  size_t count = 0;
  for (const std::string& line : server.LogLines()) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

// Whether the server closed `client` without greeting it.
bool Refused(LineClient& client) { return !client.ReadLine() && client.WaitClosed(); }

// Starts threads as the system does, except while `failing`: then it fails
// as the system does when it is out of threads or memory.
ThreadStarter FailingWhile(const std::atomic<bool>& failing) {
  return [&failing](size_t stack_size, std::function<void()> body) {
    if (failing) throw std::system_error(EAGAIN, std::generic_category(), "thread");
    return SizedThread(stack_size, std::move(body));
  };
}

TEST(ClientLimitsTest, AClientWithoutAThreadIsRefusedOnceInTheLogAndTheOthersAreServed) {
  std::atomic<bool> failing{false};
  test::TestService::Options options;
  options.client_thread_starter = FailingWhile(failing);
  test::TestService server(Ini(), options);
  ASSERT_TRUE(server.Started());
  auto served = server.Connect();
  ASSERT_TRUE(served);

  failing = true;
  for (int i = 0; i < 3; ++i) {
    LineClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    EXPECT_TRUE(Refused(client)) << "client " << i;
  }
  EXPECT_TRUE(server.LogHas("refused: no thread can be started for it")) << server.LogText();
  EXPECT_EQ(LogLinesWith(server, "refused"), 1u) << server.LogText();
  auto reply = served->Request(R"(get ids "Object=preset")");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with("200 ")) << *reply;

  failing = false;
  EXPECT_TRUE(server.Connect());
  EXPECT_TRUE(server.LogHas("Clients are served again (3 refused meanwhile)")) << server.LogText();
}

// A tuner request that no worker thread can be started for is answered
// 400 and logged once, like the clients refused for want of a thread; the
// first request served again ends the spell with the count.
TEST(ClientLimitsTest, ATunerRequestWithoutAThreadIsAnswered400AndLoggedOnce) {
  test::TestService server(test::ServerIniBuilder().Global("IniVersion", "1.3").Tuner(1, 12).Text());
  ASSERT_TRUE(server.Started());
  std::atomic<bool> failing{true};
  server.Service().Threads().SetThreadStarter(FailingWhile(failing));
  auto client = server.Connect();
  ASSERT_TRUE(client);
  // Forced, so that the value cache cannot answer it without a worker.
  const std::string get = R"(get ferolo "TunerId=vek_1_12" "Property=frequency" "Force=1")";
  for (int i = 0; i < 3; ++i) {
    auto reply = client->Request(get);
    ASSERT_TRUE(reply) << "request " << i;
    EXPECT_TRUE(reply->starts_with("400 ")) << *reply;
  }
  EXPECT_TRUE(server.LogHas("get ferolo of client 127.0.0.1:" + std::to_string(client->LocalPort()) +
                            " refused: no thread can be started for it"))
      << server.LogText();
  EXPECT_EQ(LogLinesWith(server, "refused"), 1u) << server.LogText();

  failing = false;
  ASSERT_TRUE(client->Request(get));
  EXPECT_TRUE(server.LogHas("Tuner requests are served again (3 refused meanwhile)")) << server.LogText();
}

TEST(ClientLimitsTest, TheStartRaisesTheDescriptorLimitToTheHardOne) {
  const auto limit = GetDescriptorLimit();
  ASSERT_TRUE(limit);
  if (limit->hard < 1024) GTEST_SKIP() << "hard descriptor limit " << limit->hard;
  SoftDescriptorLimit lowered(512);
  ASSERT_TRUE(lowered.Ok());
  test::TestService server(Ini());
  ASSERT_TRUE(server.Started());
  EXPECT_EQ(GetDescriptorLimit()->soft, limit->hard);
  EXPECT_TRUE(server.LogHas("File descriptor limit raised from 512 to " + std::to_string(limit->hard)))
      << server.LogText();
}

// Clients that would take the last descriptors are refused, so the store
// can still write the ini file.
TEST(ClientLimitsTest, ClientsAreRefusedBeforeTheStoreRunsOutOfDescriptors) {
  test::TestService server(Ini());
  ASSERT_TRUE(server.Started());
  auto first = server.Connect();
  ASSERT_TRUE(first);
  constexpr size_t kClientHere = TcpServer::kDescriptorsPerClient + 1;  // and its own socket
  constexpr int kTries = 12;
  {
    SoftDescriptorLimit lowered(OpenDescriptorCount() + DescriptorReserve::kDefaultSize + 2 * kClientHere + 2);
    ASSERT_TRUE(lowered.Ok());
    std::vector<std::unique_ptr<LineClient>> served;
    int refused = 0;
    for (int i = 0; i < kTries && refused < 3; ++i) {
      auto client = std::make_unique<LineClient>();
      ASSERT_TRUE(client->Connect(server.Port())) << "client " << i;
      if (client->ReadLine()) {
        served.push_back(std::move(client));
      } else {
        EXPECT_TRUE(client->WaitClosed());
        ++refused;
      }
    }
    EXPECT_EQ(refused, 3) << server.LogText();
    EXPECT_TRUE(server.LogHas("file descriptors are open")) << server.LogText();
    EXPECT_EQ(LogLinesWith(server, "refused"), 1u) << server.LogText();

    auto reply = first->Request(AddPreset("p1"));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with("200 ")) << *reply << "\n" << server.LogText();
  }
  EXPECT_TRUE(server.Connect());
  EXPECT_TRUE(server.LogHas("Clients are served again")) << server.LogText();
}

TEST(ClientLimitsTest, AChangeThatCannotBeStoredForWantOfDescriptorsSaysSo) {
  test::TestService server(Ini());
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  std::optional<std::string> reply;
  {
    SoftDescriptorLimit none(LowestFreeDescriptor());
    ASSERT_TRUE(none.Ok());
    reply = client->Request(AddPreset("p1"));
  }
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with("400 ")) << *reply;
  EXPECT_NE(reply->find("\"Error=too many open files\""), std::string::npos) << *reply;
  EXPECT_TRUE(server.LogHas("add: no file descriptor left: ")) << server.LogText();

  reply = client->Request(AddPreset("p1"));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with("200 ")) << *reply;
}

}  // namespace
}  // namespace korvane
