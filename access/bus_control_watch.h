#pragma once
// BusControlWatch: what the log says about creating the bus control of a
// COM port. A control that cannot be created (its class not in the registry
// file, its library missing or not loadable) leaves the tuners behind the
// port unreachable, like an unplugged adapter; the log says why and how the
// control is registered, once per change: the first failure of a port's
// control and every change of the reason, then the creation after a
// failure. A control created at the first try is not logged.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace korvane {

class BusControlWatch {
 public:
  // `key`: the port's lock key ("VEK <port>").
  void Created(std::string_view key);
  void CreationFailed(std::string_view key, const std::string& why);
  // Forgets every failure (the service starts afresh).
  void Reset();

  // The command that registers the bus control in the registry file this
  // process reads, e.g. "KORVANE_REGISTRY=/etc/korvane/registry.ini
  // /usr/bin/vekreg /usr/lib/korvane/libvek.so": vekreg and the library as
  // found beside this program (installed or in the build folder), else by
  // their bare names.
  static std::string RegistrationCommand();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> reasons_;  // of the failure logged last, by key
};

}  // namespace korvane
