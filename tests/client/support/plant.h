#pragma once
// Plant: what an operator program meets in a test: the real tunerhub with
// its own ini file, the bus control registered in a temporary registry
// file, a simulated VEK bus on a pseudo-terminal behind COM port
// `com_port`, and optionally a real snmpd with the SNMP tuner agent.
//
//   Plant plant({.devices = {{SimFamily::kFerolo, 12}},
//                .ini = test::ServerIniBuilder().Tuner(1, 12).Text()});
//   options.port = plant.hub().Port();
//   plant.sim().Setting(12, 0, kBusFrequency) ...
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch.h"
#include "platform/shared_library.h"
#include "support/snmpd_harness.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane::test {

class Plant {
 public:
  struct Options {
    int com_port = 1;
    std::vector<std::pair<SimFamily, int>> devices;
    bool snmp = false;
    SnmpdHarness::Options snmp_options{};
    std::string ini;  // sections (and [global] keys) of the server ini
  };

  explicit Plant(Options options) {
    ::setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1);
    RegisterBusControl();
    com_ = std::make_unique<SimulatedComPort>(options.com_port);
    for (const auto& [family, address] : options.devices) com_->sim().AddDevice(family, address);
    if (options.snmp) snmpd_ = std::make_unique<SnmpdHarness>(options.snmp_options);
    hub_ = std::make_unique<TunerhubProcess>(KORVANE_TUNERHUB, options.ini, "Poll_Delay=200\r\n");
  }
  ~Plant() {
    hub_.reset();
    snmpd_.reset();
    com_.reset();
    ::unsetenv("KORVANE_REGISTRY");
  }
  Plant(const Plant&) = delete;
  Plant& operator=(const Plant&) = delete;

  TunerhubProcess& hub() { return *hub_; }
  VekSimulator& sim() { return com_->sim(); }
  SnmpdHarness& snmpd() { return *snmpd_; }

 private:
  static void RegisterBusControl() {
    static SharedLibrary library(KORVANE_VEK_LIBRARY);
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    auto fn = library.Function<DllRegisterServerFn>("DllRegisterServer");
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn(), S_OK);
  }

  TempDir dir_;
  std::unique_ptr<SimulatedComPort> com_;
  std::unique_ptr<SnmpdHarness> snmpd_;
  std::unique_ptr<TunerhubProcess> hub_;
};

}  // namespace korvane::test
