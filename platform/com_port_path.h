#pragma once
// Where COM port n lives on this machine: environment KORVANE_COM<n>, else
// "[Ports] COM<n>=" in the registry file (platform/class_registry.h), else
// /dev/ttyS<n-1>. Tests and demos map a port to a pseudo-terminal through
// the environment. The bus control opens this path and the server's log
// names it, so both read the one rule here.
#include <string>

namespace korvane {

// Device path of COM port `port` (meaningful for 1..8).
std::string ComPortDevicePath(int port);

}  // namespace korvane
