/*
 * Maps a COM port number to a device path, looking first at the environment variable KORVANE_COMn,
 * then at key COMn in the Ports section of the registry ini file, and last falling back to the
 * numbered ttyS device. The registry file comes from KORVANE_REGISTRY, a fixed system path when
 * running as root, or the user's config directory.
 */
#include "buscontrol/com_port_path.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/ini_file.h"

namespace korvane {

namespace {

std::string EnvOrEmpty(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string RegistryFilePath() {
  std::string path = EnvOrEmpty("KORVANE_REGISTRY");
  if (!path.empty()) return path;
  if (geteuid() == 0) return "/etc/korvane/registry.ini";
  std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  if (config.empty()) config = EnvOrEmpty("HOME") + "/.config";
  return config + "/korvane/registry.ini";
}

std::string ComPortDevicePath(int port) {
  const std::string key = "COM" + std::to_string(port);
  std::string path = EnvOrEmpty("KORVANE_" + key);
  if (!path.empty()) return path;
  try {
    IniFile registry(RegistryFilePath());
    path = registry.ReadString("Ports", key, "");
  } catch (const std::exception&) {
    path.clear();  // an unreadable registry file maps nothing
  }
  if (!path.empty()) return path;
  // Ports count from 1, devices from 0: port 3 becomes /dev/ttyS2.
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace korvane
