#pragma once
// The real bus control (libvek.so, registered in a temporary class registry
// file) and the bus simulator on a pseudo-terminal mapped to COM port 5,
// with an FM tuner at address 3 and a satellite tuner at address 6.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "access/interface_access.h"
#include "model/interface_factory.h"
#include "access/bus_controls.h"
#include "model/global_lists.h"
#include "support/bus_control_registry.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane::test {

class BusFixture {
 public:
  static constexpr int kPort = 5;
  static constexpr int kFerolo = 3;
  static constexpr int kDorvex = 6;
  static constexpr int kNobody = 9;

  void SetUpBus() {
    CreateListsWithBusControls();
    InstallInterfaceAccess();
    com_ = std::make_unique<SimulatedComPort>(kPort);
    sim().AddDevice(SimFamily::kFerolo, kFerolo);
    sim().AddDevice(SimFamily::kDorvex, kDorvex);
    registry_.Register();
  }
  void TearDownBus() {
    FreeListsWithBusControls();  // releases the controls, which closes their ports
    com_.reset();
    SetInterfaceFactory({});
  }

  VekSimulator& sim() { return com_->sim(); }
  static std::shared_ptr<TComInterface> Bus(int address) { return NewVEKInterface(kPort, address); }

 private:
  BusControlRegistry registry_;
  std::unique_ptr<SimulatedComPort> com_;
};

}  // namespace korvane::test
