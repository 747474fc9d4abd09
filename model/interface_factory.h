#pragma once
// Creation of interfaces. Every interface the model creates goes through
// here: by its ComType word (tuners, scans), by its address (scan cursors,
// tests) and by Clone. Without a registered factory the result is the
// address-only class of korvane_model, which never reaches a tuner (the
// operator client). The server registers the factory of its access library
// at start, before any interface is created, so tunerdesk links neither
// net-snmp nor the bus control.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/snmp_interface.h"
#include "model/vek_interface.h"

namespace korvane {

// Each function returns a new object with its address defaults; an empty
// function means the address-only class.
struct InterfaceFactory {
  std::function<std::unique_ptr<TVEKInterface>()> new_vek;
  std::function<std::unique_ptr<TSNMPInterface>()> new_snmp;
};

// Replaces the factory; an empty InterfaceFactory goes back to the
// address-only classes. Thread-safe.
void SetInterfaceFactory(InterfaceFactory factory);

// "vek" or "snmp", compared exactly; any other word throws
// ModelError("Unknown ComType (<word>)").
std::unique_ptr<TComInterface> CreateInterface(std::string_view com_type);
// As CreateInterface, but nullptr for an unknown word.
std::unique_ptr<TComInterface> TryCreateInterface(std::string_view com_type);

std::unique_ptr<TVEKInterface> NewVEKInterface();
std::unique_ptr<TVEKInterface> NewVEKInterface(int32_t com_port, int32_t address);
std::unique_ptr<TSNMPInterface> NewSNMPInterface();
std::unique_ptr<TSNMPInterface> NewSNMPInterface(std::string_view host, int32_t port,
                                                 std::string_view read_community,
                                                 std::string_view write_community);

}  // namespace korvane
