// The server program as a service manager meets it: headless, a TCP port it
// cannot open ends it with a non-zero exit status after the message, so the
// manager does not keep a process that nobody can reach.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

  const auto end = test::RunTunerhubToEnd(KORVANE_TUNERHUB, ini, 20s);
  ASSERT_TRUE(end.has_value()) << "tunerhub kept running without its port";
  EXPECT_NE(end->exit_status, 0);
  EXPECT_NE(end->log.find("TCP port " + std::to_string(held.Port()) + " could not be opened"), std::string::npos)
      << end->log;
}

}  // namespace
}  // namespace korvane
