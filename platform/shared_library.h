#pragma once
// A loaded shared library (dlopen) and the path of the library that holds a
// given address (dladdr).
#include <string>

namespace korvane {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  // Loads with every symbol resolved at once; check IsLoaded / Error.
  explicit SharedLibrary(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool IsLoaded() const { return handle_ != nullptr; }
  // The loader's message of the failed load or symbol look-up.
  const std::string& Error() const { return error_; }

  // The address of an exported symbol, nullptr when missing.
  void* Symbol(const char* name);
  template <typename Fn>
  Fn Function(const char* name) { return reinterpret_cast<Fn>(Symbol(name)); }

  // Keeps the library loaded for the rest of the process (objects it made
  // may outlive this handle).
  void KeepLoaded() { keep_loaded_ = true; }

 private:
  void* handle_ = nullptr;
  bool keep_loaded_ = false;
  std::string error_;
};

// The absolute path of the shared object or program that contains `address`;
// empty when the loader does not know it.
std::string ModulePathOf(const void* address);

// The absolute path of the running program; empty when it cannot be told.
std::string ProgramPath();

}  // namespace korvane
