/*
 * Runs snmpd as a child in its own process group, with a generated configuration that passes the
 * tuner subtree to the Perl agent script. The constructor takes a free loopback port, writes the
 * configuration and start values, spawns snmpd and then probes with hand-built GetRequests until
 * each address answers. A failed attempt is stopped and retried on a new port. Stop signals the
 * whole group and reaps snmpd.
 */
#include "support/snmpd_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/cp1252.h"
#include "support/snmp_wire.h"

extern char** environ;

namespace korvane::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kTunerBase = ".1.3.6.1.4.1.21222.1.4.1";
constexpr const char* kDeviceTypeOid = "1.3.6.1.4.1.21222.1.4.1.1.3.1.2.1";

// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("snmpd harness: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // Binding to port 0 lets the kernel choose a port, which getsockname reads back; port stays 0 if
  // either call fails.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  if (port == 0) throw std::runtime_error("snmpd harness: no free UDP port");
  return port;
}

// One GetRequest of the device type; true when any answer comes back.
bool ProbeOnce(const std::string& address, int port, const std::string& community) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
  SnmpMessage probe;
  probe.community = community;
  probe.request_id = 4711;
  probe.oid = kDeviceTypeOid;
  std::string datagram = EncodeSnmp(probe);
  bool answered = false;
  if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer) >= 0) {
    pollfd waiting{fd, POLLIN, 0};
    char buffer[2048];
    // Waits at most 250 ms; any datagram counts, since the reply is not parsed.
    answered = ::poll(&waiting, 1, 250) == 1 && ::recv(fd, buffer, sizeof buffer, 0) > 0;
  }
  ::close(fd);
  return answered;
}

}  // namespace

bool SnmpdHarness::Available() {
  return ::access(kSnmpdPath, X_OK) == 0 && ::access(kPerlPath, X_OK) == 0 &&
         std::filesystem::exists(AgentScript());
}

std::string SnmpdHarness::AgentScript() { return KORVANE_SNMP_AGENT_SCRIPT; }

SnmpdHarness::SnmpdHarness() : SnmpdHarness(Options{}) {}

SnmpdHarness::SnmpdHarness(Options options) : options_(std::move(options)) {
  // Another process may take the port between our look and snmpd's bind.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Start returns false when snmpd exits or stays silent past the timeout; Stop then ends
    // whatever is still running before the next port is tried.
    if (Start(FreeUdpPort())) return;
    Stop();
  }
  throw std::runtime_error("snmpd did not come up:\n" + Log());
}

SnmpdHarness::~SnmpdHarness() { Stop(); }

std::string SnmpdHarness::Log() const { return TempDir::ReadFile(dir_.File("snmpd.log")); }

std::string SnmpdHarness::WriteConfig(int port) const {
  std::string values;
  // One line per start value, the suffix and then the value converted from UTF-8 to CP1252.
  for (const auto& [suffix, value] : options_.start_values) values += suffix + " " + Utf8ToCp1252(value) + "\n";
  std::string values_path = dir_.WriteFile("start-values", values);

  std::string addresses = "udp:127.0.0.1:" + std::to_string(port);
  for (const auto& extra : options_.extra_addresses) addresses += ",udp:" + extra + ":" + std::to_string(port);
  std::string config =
      "agentaddress " + addresses + "\n" +
      "rocommunity " + options_.read_community + " 127.0.0.0/8\n" +
      "rwcommunity " + options_.write_community + " 127.0.0.0/8\n" +
      "agentxsocket " + dir_.File("agentx") + "\n" +
      "pass_persist " + kTunerBase + " " + kPerlPath + " " + AgentScript() + " " + values_path + "\n";
  return dir_.WriteFile("snmpd-test.conf", config);
}

bool SnmpdHarness::Start(int port) {
  port_ = port;
  std::filesystem::create_directories(dir_.Path() / "persistent");
  std::string config = WriteConfig(port);
  // -f keeps snmpd in the foreground, so the spawned pid is the daemon that waitpid watches; -C
  // skips the default configuration files, and -I -smux leaves out the smux module.
  std::vector<std::string> args = {kSnmpdPath, "-f",  "-C", "-c", config, "-Lf", dir_.File("snmpd.log"),
                                   "-p",       dir_.File("snmpd.pid"),  "-I", "-smux"};
  // No MIBs are loaded, and persistent state and HOME stay inside the temporary directory.
  std::vector<std::string> env = {"SNMP_PERSISTENT_DIR=" + (dir_.Path() / "persistent").string(), "MIBS=",
                                  "MIBDIRS=" + (dir_.Path() / "no-mibs").string(), "PATH=/usr/sbin:/usr/bin:/bin",
                                  "HOME=" + dir_.Path().string()};
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto& var : env) envp.push_back(var.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // snmpd and the script in one group
  // Group 0 makes snmpd the leader of a new group whose id is its pid, so Stop can signal -pid_
  // and reach the script as well.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string output = dir_.File("snmpd.out");
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  int failed = posix_spawn(&pid_, kSnmpdPath, &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error("snmpd harness: cannot start " + std::string(kSnmpdPath));
  }
  // Every address must answer; at the first one that does not, the attempt fails, and snmpd may
  // still be running until the constructor calls Stop.
  if (!WaitUntilAnswering("127.0.0.1")) return false;
  for (const auto& extra : options_.extra_addresses) {
    if (!WaitUntilAnswering(extra)) return false;
  }
  return true;
}

bool SnmpdHarness::WaitUntilAnswering(const std::string& address) {
  auto deadline = SteadyClock::now() + options_.start_timeout;
  while (SteadyClock::now() < deadline) {
    int status = 0;
    // snmpd is reaped here, so pid_ is cleared and Stop has nothing to signal.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // it ended: most likely the port was taken
      return false;
    }
    if (ProbeOnce(address, port_, options_.read_community)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void SnmpdHarness::Stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  // The SIGTERM went to the whole group; snmpd gets five seconds to exit before the group is
  // killed and snmpd is reaped.
  auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (SteadyClock::now() > deadline) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // snmpd reaps the script when it shuts down; after a kill the script ends
  // at the end of its input.
  pid_ = -1;
}

}  // namespace korvane::test
