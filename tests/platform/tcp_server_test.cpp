#include "platform/tcp_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/descriptor_limit.h"
#include "support/line_client.h"
#include "support/soft_descriptor_limit.h"

namespace korvane {
namespace {

using test::LineClient;
using namespace std::chrono_literals;

// The lines a server gives its log hook.
class ServerLog {
 public:
  explicit ServerLog(TcpServer& server) {
    server.OnLog([this](const std::string& line) {
      std::lock_guard guard(mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    });
  }
  size_t Count(const std::string& part) {
    std::lock_guard guard(mutex_);
    size_t count = 0;
    for (const std::string& line : lines_) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  // Whether a line holding every one of `parts` comes within the bound.
  bool WaitFor(const std::vector<std::string>& parts, std::chrono::milliseconds bound = test::kLineBound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
      for (const std::string& line : lines_) {
        if (test::LineHasAll(line, parts)) return true;
      }
      return false;
    });
  }
  std::string Text() {
    std::lock_guard guard(mutex_);
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddCommand({"get ids", [this](const TcpConnectionPtr& c, const std::string& params) {
                          c->Send("200 params=[" + params + "]");
                        }, "", false});
    server_.AddCommand({"get", [](const TcpConnectionPtr& c, const std::string&) { c->Send("200 get"); }, "", false});
    server_.AddCommand({"ping", nullptr, "200 OK", false});
    server_.AddCommand({"quit", nullptr, "200 OK", true});
    server_.AddCommand({"boom", [](const TcpConnectionPtr&, const std::string&) {
                          throw std::runtime_error("handler failed");
                        }, "", false});
    std::string error;
    ASSERT_TRUE(server_.Listen(0, &error, "127.0.0.1")) << error;
  }

  LineClient& Client() {
    if (!client_.Connected()) {
      EXPECT_TRUE(client_.Connect(server_.Port()));
      EXPECT_EQ(client_.ReadLine(), "100 hallo client!");
    }
    return client_;
  }

  TcpServer server_;
  LineClient client_;
};

TEST_F(TcpServerTest, AnswersLinesByTheFirstMatchingCommand) {
  struct Case {
    std::string line, reply;
  } cases[] = {
      {"ping", "200 OK"},
      {"PING", "200 OK"},
      {"get ids", "200 params=[]"},
      {"GET IDS \"Object=tuner\"", "200 params=[\"Object=tuner\"]"},
      {"get idsx", "200 get"},             // "get" followed by a blank matches first
      {"get", "200 get"},
      {"getter", "401 unknown command"},   // command text followed by letters
      {"pingpong", "401 unknown command"},
      {"", "401 unknown command"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(Client().SendLine(c.line));
    EXPECT_EQ(Client().ReadLine(), c.reply) << c.line;
  }
}

TEST_F(TcpServerTest, FailingHandlerKeepsTheConnection) {
  Client().SendLine("boom");
  Client().SendLine("ping");
  EXPECT_EQ(Client().ReadLine(), "200 OK");
}

TEST_F(TcpServerTest, QuitRepliesAndCloses) {
  Client().SendLine("quit");
  EXPECT_EQ(Client().ReadLine(), "200 OK");
  EXPECT_TRUE(Client().WaitClosed());
}

// A client that has finished sending ("printf ... | nc") gets the replies
// still owed to it, sent later from another thread, then the connection
// closes; with nothing owed it closes at once.
TEST_F(TcpServerTest, AClientThatStopsSendingGetsTheRepliesStillOwed) {
  TcpServer server;
  std::mutex mutex;
  std::vector<std::thread> later;
  server.AddCommand({"later", [&](const TcpConnectionPtr& c, const std::string&) {
                       auto owed = std::make_shared<PendingReply>(c);
                       std::lock_guard lock(mutex);
                       later.emplace_back([c, owed] {
                         std::this_thread::sleep_for(100ms);  // the client's EOF comes first
                         c->Send("200 later");
                       });
                     }, "", false});
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1")) << error;
  LineClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_EQ(client.ReadLine(), "100 hallo client!");
  client.SendLine("later");
  client.SendLine("later");
  client.ShutdownSend();
  EXPECT_EQ(client.ReadLine(), "200 later");
  EXPECT_EQ(client.ReadLine(), "200 later");
  EXPECT_TRUE(client.WaitClosed());
  {
    std::lock_guard lock(mutex);
    for (std::thread& thread : later) thread.join();
  }

  LineClient quiet;
  ASSERT_TRUE(quiet.Connect(server.Port()));
  ASSERT_EQ(quiet.ReadLine(), "100 hallo client!");
  quiet.SendLine("nothing owed");
  quiet.ShutdownSend();
  EXPECT_EQ(quiet.ReadLine(), "401 unknown command");
  EXPECT_TRUE(quiet.WaitClosed());
}

// The replies to lines that came in one read leave together; they stay in
// order with a line that another thread sends meanwhile, and a batch far
// larger than what is held back comes out whole.
TEST_F(TcpServerTest, PipelinedRepliesComeInOrderWithLinesOfOtherThreads) {
  TcpServer server;
  server.AddCommand({"echo", [](const TcpConnectionPtr& c, const std::string& params) { c->Send("200 " + params); },
                     "", false});
  server.AddCommand({"other", [](const TcpConnectionPtr& c, const std::string&) {
                       std::thread([c] { c->Send("300 from another thread"); }).join();
                     }, "", false});
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1")) << error;
  LineClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_EQ(client.ReadLine(), "100 hallo client!");

  const std::string padding(1000, 'x');
  std::string batch;
  for (int i = 0; i < 400; ++i) {
    batch += "echo " + std::to_string(i) + padding + "\r\n";
    if (i == 200) batch += "other\r\n";
  }
  ASSERT_TRUE(client.SendRaw(batch));
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(client.ReadLine(), "200 " + std::to_string(i) + padding);
    if (i == 200) {
      ASSERT_EQ(client.ReadLine(), "300 from another thread");
    }
  }
  client.SendLine("echo last");
  EXPECT_EQ(client.ReadLine(), "200 last");
}

// While a handler of a pipelined batch still works, a line that another
// thread sends goes out at once, with the replies held before it.
TEST_F(TcpServerTest, LinesOfOtherThreadsAreNotHeldBack) {
  TcpServer server;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server.AddCommand({"echo", [](const TcpConnectionPtr& c, const std::string& params) { c->Send("200 " + params); },
                     "", false});
  server.AddCommand({"hold", [released](const TcpConnectionPtr& c, const std::string&) {
                       std::thread([c] { c->Send("300 meanwhile"); }).join();
                       released.wait_for(60s);
                     }, "", false});
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1")) << error;
  LineClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_EQ(client.ReadLine(), "100 hallo client!");
  ASSERT_TRUE(client.SendRaw("echo a\r\nhold\r\necho b\r\n"));
  EXPECT_EQ(client.ReadLine(), "200 a");
  EXPECT_EQ(client.ReadLine(), "300 meanwhile");
  release.set_value();
  EXPECT_EQ(client.ReadLine(), "200 b");
}

TEST_F(TcpServerTest, LinesSplitAtLfWithOptionalCr) {
  Client().SendRaw("ping\nping\r\npi");
  EXPECT_EQ(Client().ReadLine(), "200 OK");
  EXPECT_EQ(Client().ReadLine(), "200 OK");
  Client().SendRaw("ng\r\n");
  EXPECT_EQ(Client().ReadLine(), "200 OK");
}

TEST_F(TcpServerTest, OverlongLineIsDroppedAndConnectionKept) {
  Client().SendRaw(std::string(200 * 1024, 'x') + "\r\nping\r\n");
  EXPECT_EQ(Client().ReadLine(), "200 OK");
}

TEST_F(TcpServerTest, TextsTravelAs1252) {
  std::mutex mutex;
  std::string seen;
  TcpServer server;
  server.OnLine([&](const TcpConnectionPtr& c, const std::string& line) {
    std::lock_guard guard(mutex);
    seen = line;
    c->Send("300 Bin\xC3\xA4rzahl");  // UTF-8 inside
  });
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1"));
  LineClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  client.ReadLine();
  client.SendRaw("Gr\xFC\xDF\r\n");  // 1252 on the wire
  EXPECT_EQ(client.ReadLine(), "300 Bin\xE4rzahl");
  EXPECT_EQ(client.ReadLine(), "401 unknown command");
  std::lock_guard guard(mutex);
  EXPECT_EQ(seen, "Gr\xC3\xBC\xC3\x9F");
}

TEST_F(TcpServerTest, ClientThatStopsReadingCannotBlockOthers) {
  TcpServer::Options options;
  options.output_cap = 256 * 1024;
  TcpServer server(options);
  ServerLog log(server);
  std::atomic<int> connected{0};
  server.OnConnect([&](const TcpConnectionPtr&) { ++connected; });
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1"));

  LineClient stalled, reader;
  ASSERT_TRUE(stalled.Connect(server.Port()));
  ASSERT_TRUE(reader.Connect(server.Port()));
  for (int i = 0; i < 6000 && connected < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(connected, 2);

  // Push lines to everybody, as the service thread does; the stalled client
  // never reads. Every Send must return at once.
  const std::string push(1000, 'p');
  bool stalled_dropped = false;
  for (int i = 0; i < 5000; ++i) {
    for (auto& connection : server.Connections()) {
      bool sent = connection->Send(push);
      if (!sent) stalled_dropped = true;
    }
    if (i % 100 == 0) {
      while (reader.ReadLine(1ms)) {
      }
    }
  }
  EXPECT_TRUE(stalled_dropped);
  // The reading client was served throughout and is still connected.
  EXPECT_EQ(server.Connections().size(), 1u);
  EXPECT_TRUE(reader.SendLine("ping"));
  // The client cut off is named in the log.
  EXPECT_TRUE(log.WaitFor({"Client 127.0.0.1:" + std::to_string(stalled.LocalPort()) + " closed",
                           "does not read"}))
      << log.Text();
  EXPECT_EQ(log.Count("127.0.0.1:" + std::to_string(reader.LocalPort())), 0u) << log.Text();
}

TEST_F(TcpServerTest, StopClosesClientsAndJoins) {
  Client();
  server_.Stop();
  EXPECT_TRUE(client_.WaitClosed());
  EXPECT_FALSE(server_.Listening());
}

// CPU time of the whole process so far, in milliseconds.
double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Lowers the process's descriptor limit so that no new descriptor can be
// made; restores it when it goes.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    ok_ = lowest_free >= 0 && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST_F(TcpServerTest, OutOfDescriptorsTheAcceptLoopWaitsInsteadOfSpinning) {
  // The client's socket is made before the limit comes down.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server_.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  double cpu_ms = 0;
  {
    NoFreeDescriptors no_descriptors;
    ASSERT_TRUE(no_descriptors.Ok());
    // Queued by the kernel; the server cannot take it while the limit holds.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(500ms);
    cpu_ms = ProcessCpuMs() - before;
  }
  // A loop that retried at once would burn the whole half second.
  EXPECT_LT(cpu_ms, 150.0);
  // Once descriptors are free again the waiting client is served.
  std::string greeting;
  char buffer[64];
  pollfd readable{client, POLLIN, 0};
  while (greeting.find('\n') == std::string::npos && ::poll(&readable, 1, 5000) > 0) {
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    greeting.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(greeting, "100 hallo client!\r\n");
  ::close(client);
}

// Starts threads as the server does, or fails as the system does when it
// has no thread left (a process or task limit, or no memory for a stack).
ThreadStarter FailingWhile(const std::atomic<bool>& failing) {
  return [&failing](size_t stack_size, std::function<void()> body) {
    if (failing) throw std::system_error(EAGAIN, std::generic_category(), "thread");
    return SizedThread(stack_size, std::move(body));
  };
}

// A refused client is closed without the greeting.
void ExpectRefused(LineClient& client, const std::string& what) {
  EXPECT_EQ(client.ReadLine(), std::nullopt) << what;
  EXPECT_TRUE(client.WaitClosed()) << what;
}

TEST(TcpServerLimits, AClientWithoutAThreadIsRefusedAndTheOthersAreServed) {
  std::atomic<bool> failing{false};
  TcpServer::Options options;
  options.thread_starter = FailingWhile(failing);
  TcpServer server(options);
  server.AddCommand({"ping", nullptr, "200 OK", false});
  ServerLog log(server);
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1")) << error;

  LineClient served;
  ASSERT_TRUE(served.Connect(server.Port()));
  ASSERT_EQ(served.ReadLine(), "100 hallo client!");

  failing = true;
  std::vector<std::unique_ptr<LineClient>> refused;
  for (int i = 0; i < 3; ++i) {
    refused.push_back(std::make_unique<LineClient>());
    ASSERT_TRUE(refused.back()->Connect(server.Port()));
    ExpectRefused(*refused.back(), "client " + std::to_string(i));
  }
  // One line for the three, naming the first and why.
  EXPECT_EQ(log.Count("refused"), 1u) << log.Text();
  EXPECT_TRUE(log.WaitFor({"Client 127.0.0.1:" + std::to_string(refused[0]->LocalPort()) + " refused",
                           "no thread", "Resource temporarily unavailable"}))
      << log.Text();
  // The client served before goes on being served.
  ASSERT_TRUE(served.SendLine("ping"));
  EXPECT_EQ(served.ReadLine(), "200 OK");

  failing = false;
  LineClient later;
  ASSERT_TRUE(later.Connect(server.Port()));
  EXPECT_EQ(later.ReadLine(), "100 hallo client!");
  EXPECT_TRUE(log.WaitFor({"Clients are served again", "3 refused"})) << log.Text();
  ASSERT_TRUE(served.SendLine("ping"));
  EXPECT_EQ(served.ReadLine(), "200 OK");
}

using test::SoftDescriptorLimit;

// Whether `count` more descriptors can be opened now.
bool CanOpen(size_t count) {
  std::vector<int> fds;
  for (size_t i = 0; i < count; ++i) {
    const int fd = ::dup(0);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  const bool all = fds.size() == count;
  for (int fd : fds) ::close(fd);
  return all;
}

TEST(TcpServerLimits, ClientsThatWouldEatIntoTheDescriptorReserveAreRefused) {
  TcpServer server;
  server.AddCommand({"ping", nullptr, "200 OK", false});
  ServerLog log(server);
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1")) << error;
  constexpr size_t kReserve = DescriptorReserve::kDefaultSize;
  // Room for two clients beside the reserve: here a client takes its own
  // socket besides the server's descriptors for it.
  constexpr size_t kClientHere = TcpServer::kDescriptorsPerClient + 1;
  constexpr int kTries = 12;

  std::vector<std::unique_ptr<LineClient>> served;
  {
    SoftDescriptorLimit lowered(OpenDescriptorCount() + kReserve + 2 * kClientHere + 2);
    ASSERT_TRUE(lowered.Ok());
    int refused = 0;
    for (int i = 0; i < kTries && refused < 3; ++i) {
      auto client = std::make_unique<LineClient>();
      ASSERT_TRUE(client->Connect(server.Port())) << "client " << i;
      if (auto greeting = client->ReadLine()) {
        EXPECT_EQ(*greeting, "100 hallo client!");
        served.push_back(std::move(client));
        continue;
      }
      EXPECT_TRUE(client->WaitClosed()) << "client " << i;
      ++refused;
    }
    EXPECT_EQ(refused, 3) << log.Text();
    EXPECT_GE(served.size(), 1u);
    EXPECT_LT(served.size(), static_cast<size_t>(kTries - 3));
    EXPECT_EQ(log.Count("refused"), 1u) << log.Text();
    EXPECT_TRUE(log.WaitFor({"refused", "file descriptors are open", "kept free"})) << log.Text();
    // The reserve is still there for the process's own work, and the
    // clients served go on being served.
    EXPECT_TRUE(CanOpen(kReserve));
    for (auto& client : served) {
      ASSERT_TRUE(client->SendLine("ping"));
      EXPECT_EQ(client->ReadLine(), "200 OK");
    }
  }
  LineClient later;
  ASSERT_TRUE(later.Connect(server.Port()));
  EXPECT_EQ(later.ReadLine(), "100 hallo client!");
  EXPECT_TRUE(log.WaitFor({"Clients are served again"})) << log.Text();
}

// The kernel's most for a listen queue.
int SystemListenMaximum() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int maximum = 0;
  in >> maximum;
  return maximum;
}

// While the accept loop is busy, a burst of clients waits in the listen
// queue, connected, instead of losing its SYNs.
TEST(TcpServerLimits, ABurstOfClientsWaitsConnectedWhileTheAcceptLoopIsBusy) {
  constexpr int kBurst = 100;
  if (SystemListenMaximum() <= kBurst) GTEST_SKIP() << "net.core.somaxconn is " << SystemListenMaximum();
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> hold{true};
  TcpServer::Options options;
  options.thread_starter = [&](size_t stack_size, std::function<void()> body) {
    if (hold.exchange(false)) {
      entered.set_value();
      released.wait_for(60s);
    }
    return SizedThread(stack_size, std::move(body));
  };
  TcpServer server(options);
  std::string error;
  ASSERT_TRUE(server.Listen(0, &error, "127.0.0.1")) << error;
  struct Release {
    std::promise<void>& release;
    ~Release() { release.set_value(); }
  } release_at_end{release};

  LineClient first;
  ASSERT_TRUE(first.Connect(server.Port()));
  ASSERT_EQ(entered.get_future().wait_for(60s), std::future_status::ready);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> burst;
  for (int i = 0; i < kBurst; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << errno;
    burst.push_back({fd, POLLOUT, 0});
  }
  // A connect completes once the client is in the listen queue.
  size_t connected = 0;
  const auto deadline = std::chrono::steady_clock::now() + test::kLineBound;
  std::vector<pollfd> waiting = burst;
  while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
    if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
    std::erase_if(waiting, [&](const pollfd& entry) {
      if (!(entry.revents & (POLLOUT | POLLERR | POLLHUP))) return false;
      int socket_error = 0;
      socklen_t length = sizeof socket_error;
      ::getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &socket_error, &length);
      if (socket_error == 0) ++connected;
      return true;
    });
  }
  EXPECT_EQ(connected, static_cast<size_t>(kBurst));
  for (const pollfd& entry : burst) ::close(entry.fd);
}

TEST(TcpServerListen, PortInUseIsReported) {
  TcpServer first, second;
  std::string error;
  ASSERT_TRUE(first.Listen(0, &error, "127.0.0.1"));
  EXPECT_FALSE(second.Listen(first.Port(), &error, "127.0.0.1"));
  EXPECT_NE(error.find("bind"), std::string::npos);
}

}  // namespace
}  // namespace korvane
