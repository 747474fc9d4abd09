#pragma once
// BusControlRegistry: the real bus control (libvek.so) for a test against
// the bus simulator. While it lives, KORVANE_REGISTRY names a class registry
// file of its own; Register writes the control into it through one of the
// library's register exports, as vekreg does, so the access layer creates
// the control by its class id. The test target defines KORVANE_VEK_LIBRARY,
// the path of the built library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/dispatch.h"
#include "platform/shared_library.h"
#include "support/temp_dir.h"

namespace korvane::test {

class BusControlRegistry {
 public:
  BusControlRegistry() { ::setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1); }
  ~BusControlRegistry() { ::unsetenv("KORVANE_REGISTRY"); }
  BusControlRegistry(const BusControlRegistry&) = delete;
  BusControlRegistry& operator=(const BusControlRegistry&) = delete;

  // Fails the test (fatally) when the library or its export cannot be used.
  void Register(const char* export_name = "DllRegisterServer") {
    static SharedLibrary library(KORVANE_VEK_LIBRARY);
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    auto registers = library.Function<DllRegisterServerFn>(export_name);
    ASSERT_NE(registers, nullptr);
    ASSERT_EQ(registers(), S_OK);
  }

 private:
  TempDir dir_;
};

}  // namespace korvane::test
