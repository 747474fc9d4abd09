/*
 * Wraps dlopen and dlsym in a movable owner whose handle is closed on destruction unless
 * KeepLoaded was called, and records the loader's message in error_ on failure; two free functions
 * map an address or the running process to a file path.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace korvane {

SharedLibrary::SharedLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    // dlerror may return null, so a fallback message is built from the path.
    error_ = message != nullptr ? message : "cannot load " + path;
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr && !keep_loaded_) dlclose(handle_);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      keep_loaded_(other.keep_loaded_),
      error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr && !keep_loaded_) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    keep_loaded_ = other.keep_loaded_;
    error_ = std::move(other.error_);
  }
  return *this;
}

void* SharedLibrary::Symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  // Clears any earlier error, since a null symbol can be a valid value and only dlerror tells a
  // failure.
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : std::string("missing symbol ") + name;
  }
  return symbol;
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  // When realpath fails, the loader's own spelling of the path is returned.
  if (realpath(info.dli_fname, resolved) == nullptr) return info.dli_fname;
  return resolved;
}

std::string ProgramPath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.string();
}

}  // namespace korvane
