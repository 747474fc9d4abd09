/*
 * Wires a real TSrvMain to an ini file written into a temporary directory, and collects its log
 * lines and alerts for the test. The service thread fills log_ and alerts_ through the two sinks,
 * and the test reads them; mutex_ guards both sides. The constructor writes the ini, sets the
 * options, installs the sinks and any optional hooks, then starts the service when asked. The
 * destructor stops it. Every read of the log first calls Sync, so lines the service thread still
 * holds are included.
 */
#include "support/test_service.h"

#include <thread>

#include "server/app/qt_service_loop.h"

namespace korvane::test {

TestService::TestService(const std::string& ini_text) : TestService(ini_text, Options{}) {}

TestService::TestService(const std::string& ini_text, Options options) {
  ini_path_ = dir_.WriteFile("Korvane.ini", ini_text);
  ServiceOptions service_options;
  service_options.ini_path = ini_path_;
  service_options.port = options.port;
  service_options.listen_address = "127.0.0.1";
  service_options.scheduler_timer = false;
  service_options.stop_timeout = options.stop_timeout;
  service_options.client_thread_starter = std::move(options.client_thread_starter);
  service_ = std::make_unique<TSrvMain>(service_options, std::make_unique<QtServiceLoop>());
  // The sinks run on the service thread, which is why they take the same mutex that LogLines and
  // Alerts take.
  service_->SetLogSink([this](const std::vector<std::string>& lines) {
    std::lock_guard guard(mutex_);
    log_.insert(log_.end(), lines.begin(), lines.end());
  });
  service_->SetAlertSink([this](const std::string& text) {
    std::lock_guard guard(mutex_);
    alerts_.push_back(text);
  });
  // When poll_steps is off, both steps are replaced by stubs that always return false.
  if (!options.poll_steps) service_->SetPollSteps([] { return false; }, [] { return false; });
  if (options.booking_runner) service_->SetBookingRunner(std::move(options.booking_runner));
  // Started is true only when Start succeeded and the service reports a nonzero listening port.
  if (options.start) started_ = Start() && Port() != 0;
}

TestService::~TestService() { service_->StopServer(); }

bool TestService::Start() {
  const bool started = service_->StartServer();
  service_->Sync();
  return started;
}

bool TestService::Restart() {
  service_->StopServer();
  return Start();
}

std::unique_ptr<LineClient> TestService::Connect() {
  auto client = std::make_unique<LineClient>();
  if (!client->Connect(Port())) return nullptr;
  auto greeting = client->ReadLine();
  if (!greeting || *greeting != "100 hallo client!") return nullptr;
  return client;
}

std::vector<std::string> TestService::LogLines() {
  service_->Sync();
  std::lock_guard guard(mutex_);
  return log_;
}

std::vector<std::string> TestService::Alerts() {
  service_->Sync();
  std::lock_guard guard(mutex_);
  return alerts_;
}

std::string TestService::LogText() {
  std::string text;
  for (const std::string& line : LogLines()) text += line + "\n";
  return text;
}

// The whole log is read again every 10 ms. The search comes before the deadline check, so a bound
// of zero still looks once.
bool TestService::LogHas(const std::string& text, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    for (const std::string& line : LogLines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace korvane::test
