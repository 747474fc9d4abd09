// vekreg: registers a bus control library in the class registry file, or
// removes it again (what an installer does).
//   vekreg LIBRARY       calls the library's DllRegisterServer
//   vekreg -u LIBRARY    calls its DllUnregisterServer
// Exit status 0 on success; otherwise a message on stderr and 1 (the export
// failed), 2 (usage) or 3 (the library cannot be loaded or lacks the export).
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/class_registry.h"
#include "platform/dispatch.h"
#include "platform/hresult.h"
#include "platform/shared_library.h"

namespace korvane {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: vekreg [-u] LIBRARY\n");
  return 2;
}

// dlopen searches the library path for a bare name; a name given on the
// command line means the file in the current directory.
std::string LoadablePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

int Run(bool unregister, const std::string& path) {
  SharedLibrary library(LoadablePath(path));
  if (!library.IsLoaded()) {
    std::fprintf(stderr, "vekreg: cannot load %s: %s\n", path.c_str(), library.Error().c_str());
    return 3;
  }
  const char* export_name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto export_fn = library.Function<DllRegisterServerFn>(export_name);
  if (export_fn == nullptr) {
    std::fprintf(stderr, "vekreg: %s has no %s export\n", path.c_str(), export_name);
    return 3;
  }
  const std::string registry = DefaultRegistryPath();
  HRESULT hr = export_fn();
  if (Failed(hr)) {
    const char* what = hr == SELFREG_E_TYPELIB ? " (type library)"
                       : hr == SELFREG_E_CLASS ? " (class)"
                                               : "";
    std::fprintf(stderr, "vekreg: %s of %s in %s failed: %s%s\n",
                 unregister ? "unregistration" : "registration", path.c_str(),
                 registry.c_str(), HResultText(hr).c_str(), what);
    return 1;
  }
  std::printf("vekreg: %s %s in %s\n", path.c_str(), unregister ? "unregistered" : "registered",
              registry.c_str());
  return 0;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  bool unregister = false;
  int first = 1;
  if (argc > 1 && std::string_view(argv[1]) == "-u") {
    unregister = true;
    first = 2;
  }
  if (argc != first + 1 || argv[first][0] == '-') return korvane::Usage();
  return korvane::Run(unregister, argv[first]);
}
