#pragma once
// SimulatedComPort: starts a VekSimulator on a fresh pseudo-terminal and
// maps COM port `com_port` to it (environment KORVANE_COM<n>) while it
// lives, so that code opening "COM<n>" (CSerialPort::OpenComm, the bus
// control's OpenCommPort) talks to the simulated bus.
//
// The mapping goes through a link in a private temporary directory that
// follows the simulator across sim().Stop() / sim().Start(): while stopped
// the link is gone (open fails as for an unplugged adapter), after Start it
// points at the new terminal.
//
//   SimulatedComPort port(3);                    // COM3
//   port.sim().AddDevice(SimFamily::kFerolo, 12);
//   CVekCommands bus;  bus.OpenPort(3);  ...
//
// Throws std::runtime_error when no pseudo-terminal can be had. The
// previous value of the environment variable is restored at destruction.
#include <memory>
#include <optional>
#include <string>

#include "tools/vek_sim/vek_simulator.h"

namespace korvane {

class SimulatedComPort {
 public:
  explicit SimulatedComPort(int com_port, VekSimulator::Options options = {});
  ~SimulatedComPort();
  SimulatedComPort(const SimulatedComPort&) = delete;
  SimulatedComPort& operator=(const SimulatedComPort&) = delete;

  VekSimulator& sim() { return *sim_; }
  int com_port() const { return com_port_; }
  const std::string& link_path() const { return link_path_; }

 private:
  int com_port_;
  std::string dir_;
  std::string link_path_;
  std::string env_name_;
  std::optional<std::string> previous_env_;
  std::unique_ptr<VekSimulator> sim_;
};

}  // namespace korvane
