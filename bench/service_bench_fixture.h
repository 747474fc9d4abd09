#pragma once
// The running service of the service benchmarks: its ini file, COM port 7
// mapped to the bus simulator with the given Ferolo tuners and the bus
// control registered in a registry file of its own (as vekreg and
// KORVANE_COM7 would set them up), and line clients over loopback TCP.
#include <stdlib.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "platform/shared_library.h"
#include "server/app/qt_service_loop.h"
#include "server/service.h"
#include "support/line_client.h"
#include "support/temp_dir.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane::bench {

inline constexpr int kComPort = 7;

class SimulatedBus {
 public:
  explicit SimulatedBus(std::initializer_list<int> ferolo_addresses) {
    ::setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1);
    static SharedLibrary library(KORVANE_VEK_LIBRARY);
    auto registers = library.IsLoaded() ? library.Function<DllRegisterServerFn>("DllRegisterServer") : nullptr;
    registered_ = registers && registers() == S_OK;
    for (int address : ferolo_addresses) port_.sim().AddDevice(SimFamily::kFerolo, address);
  }
  ~SimulatedBus() { ::unsetenv("KORVANE_REGISTRY"); }
  SimulatedBus(const SimulatedBus&) = delete;
  SimulatedBus& operator=(const SimulatedBus&) = delete;
  bool Registered() const { return registered_; }

 private:
  test::TempDir dir_;
  SimulatedComPort port_{kComPort};
  bool registered_ = false;
};

class RunningService {
 public:
  RunningService(const std::string& ini, std::initializer_list<int> ferolo_addresses) : bus_(ferolo_addresses) {
    ServiceOptions options;
    options.ini_path = dir_.WriteFile("Korvane.ini", ini);
    options.port = 0;
    options.listen_address = "127.0.0.1";
    options.scheduler_timer = false;
    service_ = std::make_unique<TSrvMain>(options, std::make_unique<QtServiceLoop>());
    service_->SetLogSink([](const std::vector<std::string>&) {});
    service_->StartServer();
  }
  ~RunningService() { service_->StopServer(); }
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  bool BusReady() const { return bus_.Registered(); }

  // A connected client that has read the greeting, or null.
  std::unique_ptr<test::LineClient> Connect() {
    auto client = std::make_unique<test::LineClient>();
    if (!client->Connect(service_->ListeningPort()) || !client->ReadLine()) return nullptr;
    return client;
  }

 private:
  SimulatedBus bus_;  // before the service, which creates the port's control
  test::TempDir dir_;
  std::unique_ptr<TSrvMain> service_;
};

}  // namespace korvane::bench
