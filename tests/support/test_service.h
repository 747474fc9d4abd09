#pragma once
// TestService: the real service (TSrvMain on tunerhub's Qt service thread)
// for a test, on a free loopback port, loaded from an ini text written to
// a temporary directory. The scheduler runs only when a test asks for a
// pass (RunSchedulerPass); the log lines and alerts are kept for the test.
// The test program provides the Qt application object (qt_environment.h).
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/service.h"
#include "support/line_client.h"
#include "support/temp_dir.h"

namespace korvane::test {

class TestService {
 public:
  struct Options {
    // In place of TCP_Port; 0 takes a free port, nullopt the ini's port.
    std::optional<int> port = 0;
    std::chrono::milliseconds stop_timeout{5000};
    // Off: no poll or scan step runs, so nothing but the test's requests
    // talks to a tuner.
    bool poll_steps = true;
    // Runs the booking actions in place of the booking threads (see
    // TSrvMain::SetBookingRunner).
    TSrvMain::BookingRunner booking_runner;
    // Starts the service at once (see Started).
    bool start = true;
    // Starts each client's connection thread (see ServiceOptions).
    ThreadStarter client_thread_starter;
  };

  explicit TestService(const std::string& ini_text);
  TestService(const std::string& ini_text, Options options);
  ~TestService();  // stops the service
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  TSrvMain& Service() { return *service_; }
  // Whether the start at construction succeeded and listens.
  bool Started() const { return started_; }
  uint16_t Port() const { return service_->ListeningPort(); }
  const TempDir& Dir() const { return dir_; }
  const std::string& IniPath() const { return ini_path_; }
  std::string IniText() const { return TempDir::ReadFile(ini_path_); }

  // Starts the service and waits until the start-up's own lines are
  // written (they reach no client).
  bool Start();
  // Stops and starts again: the ini file is read anew.
  bool Restart();

  // A client that has read the greeting; null when connecting failed.
  std::unique_ptr<LineClient> Connect();

  // The log lines and alerts so far (after the service thread has handed
  // on what it had).
  std::vector<std::string> LogLines();
  std::vector<std::string> Alerts();
  // The log so far, one line each, for the message of a failed check.
  std::string LogText();
  // Whether a log line containing `text` comes within the bound.
  bool LogHas(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(60));

 private:
  TempDir dir_;
  std::string ini_path_;
  std::unique_ptr<TSrvMain> service_;
  std::mutex mutex_;
  std::vector<std::string> log_, alerts_;
  bool started_ = false;
};

}  // namespace korvane::test
