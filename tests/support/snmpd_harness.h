#pragma once
// SnmpdHarness: a real snmpd for one test, answering a simulated Ferolo tuner
// (tools/snmp-tuner-agent through pass_persist) on udp:127.0.0.1:<free port>
// and optionally on further 127.0.0.x addresses. Everything it writes (its
// configuration, persistent files, pid file and log) lives in its own
// temporary directory. The constructor returns once the agent has answered
// a GetRequest; the destructor stops snmpd and the script.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace korvane::test {

class SnmpdHarness {
 public:
  struct Options {
    std::string read_community = "tarvil";
    std::string write_community = "gosmerk";
    std::vector<std::string> extra_addresses;  // e.g. "127.0.0.2"
    // Start values of the agent, suffix below the tuner's base id (".3.6.7.0")
    // and value (UTF-8 text or a decimal number).
    std::vector<std::pair<std::string, std::string>> start_values;
    std::chrono::milliseconds start_timeout{60000};
  };

  static constexpr const char* kSnmpdPath = "/usr/sbin/snmpd";
  static constexpr const char* kPerlPath = "/usr/bin/perl";

  // snmpd and perl are installed (tests skip otherwise).
  static bool Available();
  static std::string AgentScript();

  // Throws std::runtime_error with snmpd's log when it does not come up.
  SnmpdHarness();
  explicit SnmpdHarness(Options options);
  ~SnmpdHarness();
  SnmpdHarness(const SnmpdHarness&) = delete;
  SnmpdHarness& operator=(const SnmpdHarness&) = delete;

  int Port() const { return port_; }
  std::string Log() const;

 private:
  bool Start(int port);
  bool WaitUntilAnswering(const std::string& address);
  void Stop();
  std::string WriteConfig(int port) const;

  Options options_;
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace korvane::test
