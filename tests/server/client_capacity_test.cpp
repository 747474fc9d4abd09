// How many clients the server program serves under an address-space limit
// (prlimit --as, a service manager's limit): a client's thread takes a
// stack of its own and shares the malloc arenas, so a thousand clients fit
// in one GiB, where with the system's default stacks and an arena per
// thread a few dozen took two.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/line_client.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
constexpr size_t kClients = 1000;

// The server program started headless on its own ini file and port, killed
// and reaped at the end.
class Hub {
 public:
  Hub() {
    port_ = test::PickFreePort();
    const std::string ini =
        dir_.WriteFile("Korvane.ini", "[global]\r\nIniVersion=1.3\r\nTCP_Port=" + std::to_string(port_) + "\r\n");
    pid_ = test::SpawnTunerhub(KORVANE_TUNERHUB, ini, dir_.File("tunerhub.log"));
  }
  ~Hub() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  pid_t Pid() const { return pid_; }
  uint16_t Port() const { return port_; }
  std::string Log() const { return test::TempDir::ReadFile(dir_.File("tunerhub.log")); }

  // A client that has read the greeting; null when none came.
  std::unique_ptr<test::LineClient> Connect() const {
    auto client = std::make_unique<test::LineClient>();
    if (!client->Connect(port_)) return nullptr;
    const auto greeting = client->ReadLine();
    if (!greeting || !greeting->starts_with("100 ")) return nullptr;
    return client;
  }

  // Its own word that it listens on the port comes first: a greeting
  // alone may come from another test's server that took the port.
  bool WaitUntilGreeting(std::chrono::milliseconds bound) const {
    const std::string listening = "listening on TCP port " + std::to_string(port_) + "\n";
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Log().find(listening) != std::string::npos && Connect()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The address space the server holds now, in bytes.
  size_t AddressSpace() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmSize:")) return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
  }

 private:
  test::TempDir dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Raises this test program's soft descriptor limit to the hard one.
bool RaiseDescriptorLimit(size_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < needed) return false;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(ClientCapacity, AThousandClientsAreServedInAGibibyteOfAddressSpace) {
#if defined(KORVANE_THREAD_SANITIZER) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
#endif
  // The clients' sockets here and, three each, in the server.
  if (!RaiseDescriptorLimit(4 * kClients + 256)) GTEST_SKIP() << "the descriptor limit is too low";
  Hub hub;
  ASSERT_GT(hub.Pid(), 0);
  ASSERT_TRUE(hub.WaitUntilGreeting(60s)) << hub.Log();
  ASSERT_LT(hub.AddressSpace(), kAddressSpace / 2) << "the server takes much address space before any client";
  const rlimit limit{kAddressSpace, kAddressSpace};
  ASSERT_EQ(::prlimit(hub.Pid(), RLIMIT_AS, &limit, nullptr), 0);

  std::vector<std::unique_ptr<test::LineClient>> clients;
  while (clients.size() < kClients) {
    auto client = hub.Connect();
    if (!client) break;
    clients.push_back(std::move(client));
  }
  EXPECT_EQ(clients.size(), kClients) << hub.Log();
  ASSERT_FALSE(clients.empty());
  for (auto* client : {clients.front().get(), clients.back().get()}) {
    const auto reply = client->Request(R"(get ids "Object=preset")");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with("200 ")) << *reply;
  }
  EXPECT_EQ(hub.Log().find("refused"), std::string::npos) << hub.Log();
}

}  // namespace
}  // namespace korvane
