/*
 * Resolves a COM port number to a device path in three steps, each used only when the one before
 * gives nothing.
 */
#include "platform/com_port_path.h"

#include <cstdlib>

#include "platform/class_registry.h"

namespace korvane {

std::string ComPortDevicePath(int port) {
  const std::string key = "COM" + std::to_string(port);
  // An empty environment value counts as unset.
  if (const char* mapped = std::getenv(("KORVANE_" + key).c_str()); mapped && *mapped) return mapped;
  try {
    if (auto device = ClassRegistry().PortDevice(port)) return *device;
  } catch (const std::exception&) {
    // An unreadable registry file maps nothing.
  }
  // Port 1 gives /dev/ttyS0, port 4 /dev/ttyS3.
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace korvane
