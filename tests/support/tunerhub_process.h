#pragma once
// TunerhubProcess: the real server program for one test, headless, with its
// own ini file in a temporary directory and a free TCP port. The
// constructor returns once the server greets a client; the destructor stops
// it (SIGTERM, then SIGKILL after a bound). The server inherits the test's
// environment, so a COM port mapped with KORVANE_COM<n> and a registry file
// named by KORVANE_REGISTRY reach it.
//
//   TunerhubProcess hub(KORVANE_TUNERHUB, "[Tuner_vek_1_12]\r\n...");
//   client.Connect(hub.Port());
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace korvane::test {

// How a server program that ended by itself ended.
struct TunerhubEnd {
  int exit_status = -1;  // -1 when a signal ended it
  std::string log;       // what it wrote to stdout and stderr
};

// Runs the server program headless on the ini file `ini_path` until it ends
// by itself; nullopt when it still runs after `bound` (it is killed then).
std::optional<TunerhubEnd> RunTunerhubToEnd(const std::string& program, const std::string& ini_path,
                                            std::chrono::milliseconds bound);

// A TCP port on the loopback address that nobody listens on now.
uint16_t PickFreePort();

// Starts the server program headless on `ini_path`, its output appended to
// `log_path`; -1 when it cannot be started. The caller ends and reaps it.
pid_t SpawnTunerhub(const std::string& program, const std::string& ini_path, const std::string& log_path);

class TunerhubProcess {
 public:
  // `ini_sections`: further ini text (1252, CR LF) appended after [global],
  // whose IniVersion and TCP_Port the fixture writes; `global_keys`: more
  // "Key=Value\r\n" lines for [global].
  TunerhubProcess(std::string program, std::string ini_sections = "", std::string global_keys = "");
  ~TunerhubProcess();
  TunerhubProcess(const TunerhubProcess&) = delete;
  TunerhubProcess& operator=(const TunerhubProcess&) = delete;

  uint16_t Port() const { return port_; }
  std::string IniPath() const { return dir_.File("Korvane.ini"); }
  std::string Log() const;
  bool Running() const { return pid_ > 0; }

  // Stops the server (the port closes); Start brings it back on the same
  // port with the ini file as the server left it. Both throw
  // std::runtime_error when the server does not stop or come up in time.
  void Stop();
  void Start();
  // Freezes and thaws the server (SIGSTOP / SIGCONT): its port stays open
  // but nothing is answered, as with a stuck server.
  void Pause();
  void Resume();

 private:
  // Starts the server on port_ and waits until it greets; false when it
  // ended because another process holds the port.
  bool Launch();
  bool WaitUntilListening(size_t logged_before);
  void WaitUntilGreeting(std::chrono::milliseconds timeout);

  std::string program_;
  TempDir dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace korvane::test
