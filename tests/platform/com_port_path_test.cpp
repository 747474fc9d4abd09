// Where COM port n lives: environment, registry file, default.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/com_port_path.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

class ComPortPathTest : public ::testing::Test {
 protected:
  // Lookups are pointed at a registry file in the test's own directory, and KORVANE_COM2 is
  // cleared so an outside value cannot override the file.
  void SetUp() override {
    ::unsetenv("KORVANE_COM2");
    ::setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KORVANE_COM2");
    ::unsetenv("KORVANE_REGISTRY");
  }
  test::TempDir dir_;
};

TEST_F(ComPortPathTest, DefaultIsTheSerialDeviceOneBelow) {
  // With no file and no override, COM n maps to /dev/ttyS(n-1).
  EXPECT_EQ(ComPortDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(ComPortDevicePath(8), "/dev/ttyS7");
}

TEST_F(ComPortPathTest, RegistryFileMapsAPortAndTheEnvironmentWins) {
  // Section and key match regardless of case, and spaces around = are trimmed.
  dir_.WriteFile("registry.ini", "[ports]\r\ncom2 = /dev/ttyUSB0\r\nCOM3=\r\n");
  EXPECT_EQ(ComPortDevicePath(2), "/dev/ttyUSB0");
  EXPECT_EQ(ComPortDevicePath(3), "/dev/ttyS2");  // empty value maps nothing
  ::setenv("KORVANE_COM2", "/tmp/some-pty", 1);
  EXPECT_EQ(ComPortDevicePath(2), "/tmp/some-pty");
}

}  // namespace
}  // namespace korvane
