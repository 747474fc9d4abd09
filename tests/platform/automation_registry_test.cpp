/*
 * Checks the class registry that maps class ids and prog ids to shared libraries, and the object
 * creation that goes through it. Each test builds a ClassRegistry on a file inside a ScratchDir,
 * so registrations land in a throwaway INI file that is deleted when the test ends. ScopedEnv
 * swaps environment variables so the default-path lookup can be steered, then puts them back.
 * Registration, lookup and unregistration are exercised together: a prog id shared by two classes,
 * a type library with its interfaces, the Ports section, an unwritable location, and the error
 * codes and texts of object creation.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/class_registry.h"
#include "platform/object_creation.h"

namespace korvane {
namespace {

// A fresh directory under /tmp, removed with everything in it.
class ScratchDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
  // std::string passed through data(). A null return means no directory was made, so the
  // constructor throws rather than keep an unusable path.
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvane-registry-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    // The error_code overload keeps remove_all from throwing inside a destructor; whatever cannot
    // be removed is silently left.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Binary mode writes the \r\n line ends of the test INI files unchanged. The temporary stream is
  // flushed and closed at the end of its full expression, before the path is returned, so a reader
  // opened later sees the whole content.
  std::string WriteFile(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
    return File(name);
  }
  static std::string ReadFile(const std::string& path) {
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
  }

 private:
  std::filesystem::path path_;
};

// Sets (or clears, for nullptr) an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is remembered only when the variable existed, so the destructor can tell an
  // unset variable (empty optional) from one set to an empty string. A null value unsets the
  // variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  // Kept as a pointer, not a copy, so the name must outlive the guard; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// kClass and kOtherClass differ only in their last group, so two distinct classes can claim the
// same prog id.
const Guid kClass = Guid::FromString("{11111111-2222-3333-4444-555555555555}");
const Guid kOtherClass = Guid::FromString("{11111111-2222-3333-4444-666666666666}");
const Guid kTypeLib = Guid::FromString("{AAAAAAAA-2222-3333-4444-555555555555}");
const Guid kInterface = Guid::FromString("{BBBBBBBB-2222-3333-4444-555555555555}");

// Every field is set, so a round trip through the registry file can be checked field by field;
// callers vary only the library path.
ClassRegistration SampleClass(const std::string& library) {
  ClassRegistration entry;
  entry.clsid = kClass;
  entry.prog_id = "Sample.SampleCtrl.1";
  entry.type_name = "Sample Control";
  entry.library = library;
  entry.threading_model = "Apartment";
  entry.type_library = kTypeLib;
  entry.type_library_version = "1.0";
  entry.misc_status = 0x20491;
  entry.insertable = true;
  return entry;
}

// Lookup order shown here: KORVANE_REGISTRY wins outright. Without it, root gets the system-wide
// file under /etc, and other users get XDG_CONFIG_HOME/korvane/registry.ini or, when that is
// unset, HOME/.config/korvane/registry.ini.
TEST(AutomationRegistryTest, PathComesFromTheEnvironmentOrTheUsersConfig) {
  {
    ScopedEnv registry("KORVANE_REGISTRY", "/somewhere/reg.ini");
    EXPECT_EQ(DefaultRegistryPath(), "/somewhere/reg.ini");
  }
  // Declared after the inner scope has closed, so it holds for the rest of the test and restores
  // the caller's value at its end.
  ScopedEnv registry("KORVANE_REGISTRY", nullptr);
  // Root takes the system path whatever XDG_CONFIG_HOME and HOME say, so the user-path checks
  // below would not apply.
  if (geteuid() == 0) {
    EXPECT_EQ(DefaultRegistryPath(), "/etc/korvane/registry.ini");
    return;
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DefaultRegistryPath(), "/cfg/korvane/registry.ini");
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", "/home/op");
  EXPECT_EQ(DefaultRegistryPath(), "/home/op/.config/korvane/registry.ini");
}

TEST(AutomationRegistryTest, ClassIsFoundByClassIdAndProgIdAndRemovedWhole) {
  ScratchDir dir;
  ClassRegistry registry(dir.File("sub/dir/registry.ini"));  // directories are created
  registry.RegisterClass(SampleClass("/opt/lib/libsample.so"));

  std::optional<ClassRegistration> found = registry.FindClass(kClass);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->library, "/opt/lib/libsample.so");
  EXPECT_EQ(found->prog_id, "Sample.SampleCtrl.1");
  EXPECT_EQ(found->threading_model, "Apartment");
  EXPECT_EQ(found->misc_status, 0x20491u);
  EXPECT_EQ(found->type_library, kTypeLib);
  EXPECT_TRUE(found->insertable);
  EXPECT_EQ(registry.ClassIdOfProgId("sample.samplectrl.1"), kClass);  // names ignore case

  // Unregistering takes both the class id and its prog id. Afterwards neither lookup finds
  // anything and no section remains in the file.
  registry.UnregisterClass(kClass, "Sample.SampleCtrl.1");
  EXPECT_FALSE(registry.FindClass(kClass));
  EXPECT_FALSE(registry.ClassIdOfProgId("Sample.SampleCtrl.1"));
  EXPECT_TRUE(registry.Sections().empty());
}

// The prog id is removed only while it still maps to the class being unregistered. Here the second
// RegisterClass has already repointed it at kOtherClass, so it survives along with that class.
TEST(AutomationRegistryTest, UnregisteringKeepsAProgIdThatAnotherClassTookOver) {
  ScratchDir dir;
  ClassRegistry registry(dir.File("registry.ini"));
  registry.RegisterClass(SampleClass("/a.so"));
  ClassRegistration other = SampleClass("/b.so");
  other.clsid = kOtherClass;
  registry.RegisterClass(other);  // same prog id, now pointing at the other class
  registry.UnregisterClass(kClass, "Sample.SampleCtrl.1");
  EXPECT_EQ(registry.ClassIdOfProgId("Sample.SampleCtrl.1"), kOtherClass);
  EXPECT_TRUE(registry.FindClass(kOtherClass));
}

TEST(AutomationRegistryTest, TypeLibraryTakesItsInterfacesAlongWhenRemoved) {
  ScratchDir dir;
  ClassRegistry registry(dir.File("registry.ini"));
  TypeLibRegistration lib{kTypeLib, "1.0", "Sample module", "/a.so", "/", 0x409,
                          {{kInterface, "_DSample"}}};
  // A type library is looked up by id and version together.
  registry.RegisterTypeLib(lib);
  std::optional<TypeLibRegistration> found = registry.FindTypeLib(kTypeLib, "1.0");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->library, "/a.so");
  EXPECT_EQ(found->locale, 0x409u);
  ASSERT_EQ(found->interfaces.size(), 1u);
  EXPECT_EQ(found->interfaces[0].name, "_DSample");

  // Removing the type library also removes its interface entries, which is why no section of any
  // kind is left.
  registry.UnregisterTypeLib(kTypeLib, "1.0");
  EXPECT_FALSE(registry.FindTypeLib(kTypeLib, "1.0"));
  EXPECT_TRUE(registry.Sections().empty());
}

TEST(AutomationRegistryTest, PortDevicesAreReadFromThePortsSection) {
  ScratchDir dir;
  // The file is written by hand with \r\n line ends. COM2 maps to a device, COM3 has an empty
  // value and COM1 is absent; the last two both read as no mapping.
  std::string path = dir.WriteFile("registry.ini", "[Ports]\r\nCOM2=/dev/ttyUSB0\r\nCOM3=\r\n");
  ClassRegistry registry(path);
  EXPECT_EQ(registry.PortDevice(2), "/dev/ttyUSB0");
  EXPECT_FALSE(registry.PortDevice(3));
  EXPECT_FALSE(registry.PortDevice(1));
}

TEST(AutomationRegistryTest, AnUnwritableLocationFailsWithoutTouchingAnything) {
  ScratchDir dir;
  std::string blocker = dir.WriteFile("file", "x");
  // The parent path is a regular file, so the registry's directory cannot be created.
  // RegisterClass must throw RegistryError, and the blocking file must keep its one byte.
  ClassRegistry registry(blocker + "/registry.ini");  // parent is a plain file
  EXPECT_THROW(registry.RegisterClass(SampleClass("/a.so")), RegistryError);
  EXPECT_EQ(ScratchDir::ReadFile(blocker), "x");
}

TEST(AutomationObjectCreationTest, FailuresNameTheirCause) {
  ScratchDir dir;
  ClassRegistry registry(dir.File("registry.ini"));
  std::shared_ptr<IDispatch> object;
  std::string why;

  // With nothing registered, both ways of creating an object fail with REGDB_E_CLASSNOTREG. The
  // explanation names the class id in its braced form.
  EXPECT_EQ(CreateObjectByClassId(registry, kClass, object, &why), REGDB_E_CLASSNOTREG);
  EXPECT_NE(why.find(kClass.ToString()), std::string::npos) << why;
  EXPECT_EQ(CreateObjectByProgId(registry, "No.Such.1", object, &why), REGDB_E_CLASSNOTREG);

  // Registering the same class id again replaces its library, so each stage reuses kClass. A path
  // that does not exist gives CO_E_DLLNOTFOUND.
  registry.RegisterClass(SampleClass(dir.File("missing.so")));
  EXPECT_EQ(CreateObjectByClassId(registry, kClass, object, &why), CO_E_DLLNOTFOUND);
  EXPECT_NE(why.find("missing.so"), std::string::npos) << why;

  // A real library without the export.
  registry.RegisterClass(SampleClass("libm.so.6"));
  // libm.so.6 loads but does not provide the export, which yields CO_E_ERRORINDLL and leaves
  // object empty.
  EXPECT_EQ(CreateObjectByProgId(registry, "Sample.SampleCtrl.1", object, &why),
            CO_E_ERRORINDLL);
  EXPECT_FALSE(object);
}

}  // namespace
}  // namespace korvane
