#pragma once
// A scripted SNMP "agent" on a UDP port of 127.0.0.1 for tests of the
// client side: a handler decides what goes back for each request (well
// formed or garbage, one datagram or several, from the agent's port or from
// a second socket on another port, or nothing at all).
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/snmp_wire.h"

namespace korvane::test {

class FakeSnmpAgent {
 public:
  struct Reply {
    std::string datagram;
    bool from_other_port = false;
  };
  // `request` is the decoded datagram, nullopt when it did not decode.
  using Handler = std::function<std::vector<Reply>(const std::optional<SnmpMessage>& request)>;

  explicit FakeSnmpAgent(Handler handler);
  ~FakeSnmpAgent();
  FakeSnmpAgent(const FakeSnmpAgent&) = delete;
  FakeSnmpAgent& operator=(const FakeSnmpAgent&) = delete;

  int Port() const { return port_; }
  int Requests() const { return requests_; }
  // The last request received (decoded), if any.
  std::optional<SnmpMessage> LastRequest() const;

  // A GetResponse to `request` that echoes its binding, error-status 0.
  static SnmpMessage ResponseTo(const SnmpMessage& request);
  static Reply Send(const SnmpMessage& message) { return {EncodeSnmp(message), false}; }

 private:
  void Run();

  Handler handler_;
  int socket_ = -1;
  int other_socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex last_mutex_;
  std::optional<SnmpMessage> last_;
  std::thread thread_;
};

}  // namespace korvane::test
