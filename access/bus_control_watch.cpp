#include "access/bus_control_watch.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "access/access_log.h"
#include "platform/class_registry.h"
#include "platform/shared_library.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Where the installation puts the bus control, relative to the folder
// above the programs' folder.
#ifndef KORVANE_VEK_INSTALL_SUBDIR
#define KORVANE_VEK_INSTALL_SUBDIR "lib/korvane"
#endif

// The first of `candidates` (relative to the program's folder) that exists,
// else `fallback`.
std::string FindBesideProgram(std::initializer_list<const char*> candidates, const char* fallback) {
  const fs::path folder = fs::path(ProgramPath()).parent_path();
  if (folder.empty()) return fallback;
  for (const char* candidate : candidates) {
    std::error_code error;
    const fs::path path = (folder / candidate).lexically_normal();
    if (fs::exists(path, error)) return path.string();
  }
  return fallback;
}

// A word of a shell command, quoted when it holds anything but plain
// characters.
std::string ShellWord(const std::string& word) {
  if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,") ==
      std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string BusControlWatch::RegistrationCommand() {
  // Installed, vekreg sits beside the server; in the build folder both live
  // in buscontrol/ beside server/.
  const std::string vekreg = FindBesideProgram({"vekreg", "../buscontrol/vekreg"}, "vekreg");
  const std::string library =
      FindBesideProgram({"../" KORVANE_VEK_INSTALL_SUBDIR "/libvek.so", "../buscontrol/libvek.so"},
                        "/path/to/libvek.so");
  return ShellWord("KORVANE_REGISTRY=" + DefaultRegistryPath()) + " " + ShellWord(vekreg) + " " +
         ShellWord(library);
}

void BusControlWatch::Created(std::string_view key) {
  {
    std::lock_guard guard(mutex_);
    auto it = reasons_.find(key);
    if (it == reasons_.end()) return;
    reasons_.erase(it);
  }
  AccessLog("The bus control for " + std::string(key) + " is created; its tuners can be reached again");
}

void BusControlWatch::CreationFailed(std::string_view key, const std::string& why) {
  {
    std::lock_guard guard(mutex_);
    auto [it, added] = reasons_.try_emplace(std::string(key), why);
    if (!added) {
      if (it->second == why) return;
      it->second = why;
    }
  }
  AccessLog("The bus control for " + std::string(key) + " cannot be created, its tuners are unreachable: " +
            why + ". To register it: " + RegistrationCommand());
}

void BusControlWatch::Reset() {
  std::lock_guard guard(mutex_);
  reasons_.clear();
}

}  // namespace korvane
