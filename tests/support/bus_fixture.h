#pragma once
// The real bus control (libvek.so, registered in a temporary class registry
// file) and the bus simulator on a pseudo-terminal mapped to COM port 5,
// with an FM tuner at address 3 and a satellite tuner at address 6.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>

#include "access/interface_access.h"
#include "model/interface_factory.h"
#include "access/bus_controls.h"
#include "model/global_lists.h"
#include "platform/dispatch.h"
#include "platform/shared_library.h"
#include "support/temp_dir.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane::test {

class BusFixture {
 public:
  static constexpr int kPort = 5;
  static constexpr int kFerolo = 3;
  static constexpr int kDorvex = 6;
  static constexpr int kNobody = 9;

  void SetUpBus() {
    ::setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1);
    CreateListsWithBusControls();
    InstallInterfaceAccess();
    com_ = std::make_unique<SimulatedComPort>(kPort);
    sim().AddDevice(SimFamily::kFerolo, kFerolo);
    sim().AddDevice(SimFamily::kDorvex, kDorvex);
    static SharedLibrary library(KORVANE_VEK_LIBRARY);
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    auto registers = library.Function<DllRegisterServerFn>("DllRegisterServer");
    ASSERT_NE(registers, nullptr);
    ASSERT_EQ(registers(), S_OK);
  }
  void TearDownBus() {
    FreeListsWithBusControls();  // releases the controls, which closes their ports
    com_.reset();
    SetInterfaceFactory({});
    ::unsetenv("KORVANE_REGISTRY");
  }

  VekSimulator& sim() { return com_->sim(); }
  static std::shared_ptr<TComInterface> Bus(int address) { return NewVEKInterface(kPort, address); }

 private:
  TempDir dir_;
  std::unique_ptr<SimulatedComPort> com_;
};

}  // namespace korvane::test
