// The server program as a service manager meets it: headless, a TCP port it
// cannot open ends it with a non-zero exit status after the message, so the
// manager does not keep a process that nobody can reach; a bus control that
// was never registered leaves its tuners unreachable and says in the log how
// to register it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/line_client.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A listening socket on every address and a free port, as another program
// that holds the port would have it.
class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(TunerhubProgram, HeadlessEndsWithAnErrorWhenItsPortIsTaken) {
  HeldPort held;
  ASSERT_NE(held.Port(), 0);
  test::TempDir dir;
  const std::string ini =
      dir.WriteFile("Korvane.ini", "[global]\r\nIniVersion=1.3\r\nTCP_Port=" + std::to_string(held.Port()) + "\r\n");

  const auto end = test::RunTunerhubToEnd(KORVANE_TUNERHUB, ini, 60s);
  ASSERT_TRUE(end.has_value()) << "tunerhub kept running without its port";
  EXPECT_NE(end->exit_status, 0);
  EXPECT_NE(end->log.find("TCP port " + std::to_string(held.Port()) + " could not be opened"), std::string::npos)
      << end->log;
}

// How often `text` occurs in `log`.
size_t Occurrences(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// Sets KORVANE_REGISTRY for the test's lifetime (the server inherits it).
class RegistryFile {
 public:
  RegistryFile() : path_(dir_.WriteFile("registry.ini", "")) { ::setenv("KORVANE_REGISTRY", path_.c_str(), 1); }
  ~RegistryFile() { ::unsetenv("KORVANE_REGISTRY"); }
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  test::TempDir dir_;
  std::string path_;
};

TEST(TunerhubProgram, AnUnregisteredBusControlMakesBusTunersUnreachableAndSaysHowToRegisterIt) {
  RegistryFile registry;
  test::TunerhubProcess hub(KORVANE_TUNERHUB,
                            "[TunerList]\r\nID_1=vek_1_12\r\n[Tuner_vek_1_12]\r\nName=Studio\r\nType=ferolo\r\n"
                            "ComType=vek\r\nComPort=1\r\nAddress=12\r\n",
                            "TunerCount=1\r\n");
  test::LineClient client;
  ASSERT_TRUE(client.Connect(hub.Port()));
  ASSERT_EQ(client.ReadLine(), "100 hallo client!");
  for (const char* request : {R"(get ferolo "TunerId=vek_1_12" "Property=frequency")",
                              R"(set ferolo "TunerId=vek_1_12" "Property=frequency" "Value=9950")",
                              R"(get ferolo "TunerId=vek_1_12" "Property=name" "Force=1")"}) {
    SCOPED_TRACE(request);
    const auto reply = client.Request(request);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->substr(0, 4), "409 ") << *reply;
  }

  const std::string failure = "The bus control for VEK 1 cannot be created";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (hub.Log().find(failure) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  const std::string log = hub.Log();
  EXPECT_EQ(Occurrences(log, failure), 1u) << log;
  EXPECT_NE(log.find("is not registered in " + registry.Path()), std::string::npos) << log;
  EXPECT_NE(log.find("KORVANE_REGISTRY=" + registry.Path() + " "), std::string::npos) << log;
  EXPECT_NE(log.find("vekreg "), std::string::npos) << log;
}

}  // namespace
}  // namespace korvane
