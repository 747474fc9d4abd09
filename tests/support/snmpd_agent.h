#pragma once
// SnmpdAgent: one real snmpd with the simulated Ferolo tuner
// (SnmpdHarness) shared by the tests of a suite, since starting it takes a
// moment. A suite starts it in SetUpTestSuite and stops it in
// TearDownTestSuite; a test skips when snmpd is not installed (Running is
// false then). Text reads what the agent holds, past the code under test.
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "access/snmp_session.h"
#include "support/snmpd_harness.h"

namespace korvane::test {

class SnmpdAgent {
 public:
  static constexpr const char* kTunerBase = "1.3.6.1.4.1.21222.1.4.1";

  static void Start(SnmpdHarness::Options options = {}) {
    if (SnmpdHarness::Available()) Slot() = std::make_unique<SnmpdHarness>(std::move(options));
  }
  static void Stop() { Slot().reset(); }
  static bool Running() { return Slot() != nullptr; }
  static int Port() { return Slot()->Port(); }

  // The agent's value of `suffix` (below the tuner's base id) in its text
  // form; "(failed)" when the read failed.
  static std::string Text(const std::string& suffix) {
    const SnmpResult result =
        SnmpSession("127.0.0.1", Port(), std::chrono::milliseconds(60000)).Get("tarvil", kTunerBase + suffix);
    return result.Ok() && result.value ? result.value->TextForm().value_or("?") : "(failed)";
  }

 private:
  static std::unique_ptr<SnmpdHarness>& Slot() {
    static std::unique_ptr<SnmpdHarness> snmpd;
    return snmpd;
  }
};

}  // namespace korvane::test
