/*
 * Runs the server program as a child process started with posix_spawn, its output appended to a
 * log file in a temporary directory. The child is watched through that log, through waitpid, and
 * through a test connection. TunerhubProcess picks a port and writes an ini that names it. Launch
 * then waits first for the server's own listening line and then for a greeting. A port lost to
 * another process leads to a fresh port, up to kPortAttempts tries. Stop, Pause and Resume act on
 * the child by signals, and pid_ is -1 whenever no child is known to be running.
 */
#include "support/tunerhub_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "support/line_client.h"

extern char** environ;

namespace korvane::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kStopTimeout = std::chrono::seconds(60);
// A port picked free may be taken by another process before the server
// binds it: the server is started on another one.
constexpr int kPortAttempts = 5;
// What the server logs once it listens, and when another process holds
// its port.
constexpr char kListening[] = "Server started, listening on TCP port ";
constexpr char kPortTaken[] = "could not be opened";

}  // namespace

// Binding to port 0 lets the kernel choose an unused loopback port, which getsockname reports. The
// socket is closed again, so the port is free only at that moment.
uint16_t PickFreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  // port is still 0 here if socket, bind or getsockname failed.
  if (port == 0) throw std::runtime_error("no free TCP port");
  return port;
}

namespace {

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // A negative result, such as when no child of that pid exists any more, also counts as ended.
    if (done == pid || done < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Starts `program` headless on `ini` with stdin from /dev/null and stdout
// and stderr into `log`; -1 when it cannot be started.
pid_t SpawnHeadless(const std::string& program, const std::string& ini, const std::string& log) {
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--headless"),
                          const_cast<char*>("--ini"), const_cast<char*>(ini.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The log is opened for appending, not truncated, so output from earlier runs stays and Launch
  // must remember where the new run's output begins.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // stderr becomes a copy of the stdout just opened, so both streams land in the same log in the
  // order they are written.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

}  // namespace

pid_t SpawnTunerhub(const std::string& program, const std::string& ini_path, const std::string& log_path) {
  return SpawnHeadless(program, ini_path, log_path);
}

std::optional<TunerhubEnd> RunTunerhubToEnd(const std::string& program, const std::string& ini_path,
                                            std::chrono::milliseconds bound) {
  TempDir dir;
  const std::string log = dir.File("tunerhub.log");
  const pid_t pid = SpawnHeadless(program, ini_path, log);
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    // Past the deadline the child is killed and then reaped with a blocking wait before nullopt is
    // returned.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  TunerhubEnd end;
  end.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end.log = TempDir::ReadFile(log);
  return end;
}

TunerhubProcess::TunerhubProcess(std::string program, std::string ini_sections, std::string global_keys)
    : program_(std::move(program)) {
  // Each attempt picks a new port and rewrites the whole ini, so its TCP_Port always matches
  // port_. The loop leaves only by returning on success or by throwing after the fifth lost port.
  for (int attempt = 1;; ++attempt) {
    port_ = PickFreePort();
    // global_keys follow TCP_Port inside [global], and ini_sections come last, so that text must
    // begin with its own section header.
    dir_.WriteFile("Korvane.ini", "[global]\r\nIniVersion=1.3\r\nTCP_Port=" + std::to_string(port_) + "\r\n" +
                                      global_keys + ini_sections);
    if (Launch()) return;
    if (attempt == kPortAttempts) throw std::runtime_error("tunerhub found no free port:\n" + Log());
  }
}

// Stop can throw; the destructor catches std::exception so that destruction itself does not throw
// it.
TunerhubProcess::~TunerhubProcess() {
  try {
    Stop();
  } catch (const std::exception&) {
  }
}

void TunerhubProcess::Start() {
  // Does nothing while a child runs. Otherwise the server starts on the same port_ with the ini as
  // the server left it.
  if (pid_ > 0) return;
  if (!Launch()) throw std::runtime_error("tunerhub could not open its port again:\n" + Log());
}

bool TunerhubProcess::Launch() {
  // The log length before spawning marks where this run's output starts, since the file keeps
  // every earlier run's output.
  const size_t logged_before = Log().size();
  pid_ = SpawnHeadless(program_, IniPath(), dir_.File("tunerhub.log"));
  if (pid_ < 0) throw std::runtime_error("cannot start " + program_);
  // Returns false only when the server ended because its port was taken; every other start failure
  // throws.
  if (!WaitUntilListening(logged_before)) return false;
  WaitUntilGreeting(kStartTimeout);
  return true;
}

// Until the server says it listens on port_: a greeting on that port alone
// may come from another test's server that took the port.
bool TunerhubProcess::WaitUntilListening(size_t logged_before) {
  // The prefix, the exact port and the newline together pin this server's own line. For example, a
  // line for port 40001 does not match when port_ is 4000.
  const std::string listening = kListening + std::to_string(port_) + "\n";
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Log().find(listening, logged_before) != std::string::npos) return true;
    int status = 0;
    // The child has ended and been reaped by this call, so pid_ is cleared before deciding why it
    // ended.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Only an exit whose new log text contains kPortTaken counts as a lost port and lets the
      // constructor try another one.
      if (Log().find(kPortTaken, logged_before) != std::string::npos) return false;
      throw std::runtime_error("tunerhub ended at start:\n" + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("tunerhub did not listen within the time-out:\n" + Log());
}

void TunerhubProcess::WaitUntilGreeting(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    LineClient client;
    if (client.Connect(port_)) {
      // A server that accepted the connection greets on it, however long a
      // loaded machine keeps it from doing so; one that ends closes it.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const auto line = client.ReadLine(left);
      // Any line starting with "100" counts as the greeting; anything else, or no line, leads to
      // another try after a pause.
      if (line && line->rfind("100", 0) == 0) return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("tunerhub ended at start:\n" + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("tunerhub did not greet within the time-out:\n" + Log());
}

void TunerhubProcess::Stop() {
  // A stopped (paused) child would not act on SIGTERM until continued, so SIGCONT is sent first.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  // If SIGTERM does not end it within kStopTimeout, SIGKILL follows. pid_ is cleared before
  // throwing, so the destructor's later Stop does nothing.
  if (!WaitForExit(pid_, kStopTimeout)) {
    ::kill(pid_, SIGKILL);
    WaitForExit(pid_, kStopTimeout);
    pid_ = -1;
    throw std::runtime_error("tunerhub did not stop on SIGTERM:\n" + Log());
  }
  pid_ = -1;
}

// Returns once the server has stopped: a signal is only queued by kill(),
// and a running server could still answer a request sent right after it.
void TunerhubProcess::Pause() {
  // waitpid with WUNTRACED blocks until the child reports that it has stopped, so Pause does not
  // return while the server can still answer.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGSTOP);
  int status = 0;
  ::waitpid(pid_, &status, WUNTRACED);
}

void TunerhubProcess::Resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// Any std::exception from reading the log yields an empty string, so Log can be built into the
// text of other exceptions.
std::string TunerhubProcess::Log() const {
  try {
    return TempDir::ReadFile(dir_.File("tunerhub.log"));
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace korvane::test
