// libvek.so as a program meets it: registered with vekreg into a registry
// file, created by class id through that file and dlopen, called by member
// id, and unregistered again.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "buscontrol/vek_identity.h"
#include "platform/class_registry.h"
#include "platform/dispatch.h"
#include "platform/object_creation.h"
#include "platform/shared_library.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace vek_module;

// Runs the vekreg tool in a shell against a temporary registry file, then reads that file through
// ClassRegistry to check what registration wrote. The tests also create the control by class id,
// call it by member id, and check that unregistration removes every section naming the module's
// ids or a "VEK." name while keeping the rest. Each test starts from a registry holding only a
// [Ports] entry mapping COM1 to /dev/null, with KORVANE_REGISTRY naming it; RunVekreg sets that
// variable per command for the child process. Other tests load libvek.so directly to check its
// class factory, DllCanUnloadNow and its versioned file name.
struct CommandResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// Runs vekreg with KORVANE_REGISTRY pointing at `registry`.
CommandResult RunVekreg(const std::string& registry, const std::string& arguments) {
  // The command line is given to the shell. The registry and tool paths are single-quoted, and
  // 2>&1 merges stderr into the captured output. KORVANE_VEKREG joins the neighbouring string
  // literals by literal concatenation.
  std::string command = "KORVANE_REGISTRY='" + registry + "' '" KORVANE_VEKREG "' " +
                        arguments + " 2>&1";
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails, exit_code stays -1 and output stays empty.
  if (pipe == nullptr) return result;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) result.output += buffer.data();
  int status = pclose(pipe);
  // A child that did not exit normally, for example one killed by a signal, is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Returns true when the section text contains the string form of any of the five module ids, or
// "VEK.". It serves as the predicate for none_of after unregistering.
bool MentionsModule(const std::string& section) {
  for (const Guid& id : {kTypeLibId, kDispatchIid, kEventsIid, kControlClsid, kPropPageClsid}) {
    if (section.find(id.ToString()) != std::string::npos) return true;
  }
  return section.find("VEK.") != std::string::npos;
}

class VekControlRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeding the file with an unrelated [Ports] entry lets the unregister test check that content
    // not belonging to the module survives.
    registry_path_ = dir_.WriteFile("registry.ini", "[Ports]\r\nCOM1=/dev/null\r\n");
    setenv("KORVANE_REGISTRY", registry_path_.c_str(), 1);
  }
  void TearDown() override { unsetenv("KORVANE_REGISTRY"); }

  HRESULT Call(IDispatch& object, DispId id, std::initializer_list<Variant> args,
               Variant& result, InvokeKind kind = InvokeKind::Method) {
    // Invoke takes a vector, so the initializer list is copied into one.
    std::vector<Variant> list(args);
    return object.Invoke(id, kind, list, result);
  }

  test::TempDir dir_;
  std::string registry_path_;
};

TEST_F(VekControlRegistrationTest, RegisterCreateCallUnregister) {
  CommandResult reg = RunVekreg(registry_path_, "'" KORVANE_VEK_LIBRARY "'");
  ASSERT_EQ(reg.exit_code, 0) << reg.output;

  ClassRegistry registry(registry_path_);
  std::optional<ClassRegistration> entry = registry.FindClass(kControlClsid);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->library, std::filesystem::canonical(KORVANE_VEK_LIBRARY).string());
  EXPECT_EQ(entry->prog_id, "VEK.VEKCtrl.1");
  EXPECT_EQ(entry->type_name, "VEK Control");
  EXPECT_EQ(entry->threading_model, "Apartment");
  EXPECT_EQ(entry->misc_status, 0x20491u);
  EXPECT_TRUE(entry->insertable);
  EXPECT_EQ(entry->type_library, kTypeLibId);
  EXPECT_EQ(entry->type_library_version, "1.0");
  // An installer tells which bus control is registered by its versions.
  EXPECT_EQ(entry->file_version, "0.0.1.1");
  EXPECT_EQ(entry->product_version, "0.0.1.0");
  EXPECT_EQ(registry.ClassIdOfProgId("VEK.VEKCtrl.1"), kControlClsid);
  std::optional<TypeLibRegistration> lib = registry.FindTypeLib(kTypeLibId, "1.0");
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->help_string, "VEK ActiveX Control module");
  EXPECT_EQ(lib->library, entry->library);
  EXPECT_EQ(lib->interfaces.size(), 2u);

  {
    std::shared_ptr<IDispatch> control;
    std::string why;
    ASSERT_EQ(CreateObjectByClassId(kControlClsid, control, &why), S_OK) << why;
    ASSERT_TRUE(control);

    Variant result;
    // Member 1 is the version property. A put is refused with CTL_E_SETNOTSUPPORTED, and a later
    // get still reads V001.
    EXPECT_EQ(Call(*control, 1, {}, result, InvokeKind::PropertyGet), S_OK);
    EXPECT_EQ(result, Variant::Bstr("V001"));
    EXPECT_EQ(Call(*control, 1, {Variant::Bstr("V002")}, result, InvokeKind::PropertyPut),
              CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(Call(*control, 1, {}, result, InvokeKind::PropertyGet), S_OK);
    EXPECT_EQ(result, Variant::Bstr("V001"));  // unchanged

    DispId id = 0;
    EXPECT_EQ(control->GetIDOfName("getErrorDescription", id), S_OK);
    EXPECT_EQ(id, 6);
    EXPECT_EQ(Call(*control, id, {Variant::I2(12)}, result), S_OK);
    EXPECT_EQ(result, Variant::Bstr("VEK Received corrupted data. Please try again."));
    EXPECT_EQ(control->GetIDOfName("NoSuchMember", id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(Call(*control, 18, {}, result), DISP_E_MEMBERNOTFOUND);

    // No port is open: a bus member answers VT_EMPTY and code 5.
    EXPECT_EQ(Call(*control, 7, {Variant::I2(28), Variant::I2(3)}, result), S_OK);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(Call(*control, 2, {}, result), S_OK);
    EXPECT_EQ(result, Variant::I2(5));

    // The library may not be unloaded while a control lives.
    SharedLibrary library(entry->library);
    auto can_unload = library.Function<DllCanUnloadNowFn>("DllCanUnloadNow");
    ASSERT_NE(can_unload, nullptr);
    // DllCanUnloadNow answers S_FALSE while the control lives and S_OK once it is released.
    EXPECT_EQ(can_unload(), S_FALSE);
    control.reset();
    EXPECT_EQ(can_unload(), S_OK);
  }

  CommandResult unreg = RunVekreg(registry_path_, "-u '" KORVANE_VEK_LIBRARY "'");
  ASSERT_EQ(unreg.exit_code, 0) << unreg.output;
  // Once unregistered, no section mentions the module, yet the seeded port entry is still read
  // back.
  std::vector<std::string> sections = ClassRegistry(registry_path_).Sections();
  EXPECT_TRUE(std::none_of(sections.begin(), sections.end(), MentionsModule))
      << test::TempDir::ReadFile(registry_path_);
  // What else the file held is kept.
  EXPECT_EQ(ClassRegistry(registry_path_).PortDevice(1), "/dev/null");

  std::shared_ptr<IDispatch> control;
  // With its entries gone, creating the control by class id fails with REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CreateObjectByClassId(kControlClsid, control), REGDB_E_CLASSNOTREG);
}

// The library carries its file version as its shared-library version:
// libvek.so is a link to libvek.so.<file version>.
TEST_F(VekControlRegistrationTest, LibraryFileCarriesTheFileVersion) {
  const std::filesystem::path real = std::filesystem::canonical(KORVANE_VEK_LIBRARY);
  EXPECT_EQ(real.filename().string(), std::string("libvek.so.") + kFileVersion);
  const std::filesystem::path plain = real.parent_path() / "libvek.so";
  ASSERT_TRUE(std::filesystem::is_symlink(plain)) << plain;
  EXPECT_EQ(std::filesystem::canonical(plain), real);
}

TEST_F(VekControlRegistrationTest, FactoryServesOnlyTheControlClass) {
  SharedLibrary library(KORVANE_VEK_LIBRARY);
  ASSERT_TRUE(library.IsLoaded()) << library.Error();
  auto get_class_object = library.Function<DllGetClassObjectFn>("DllGetClassObject");
  ASSERT_NE(get_class_object, nullptr);
  std::shared_ptr<IClassFactory> factory;
  // The property page class id is refused with CLASS_E_CLASSNOTAVAILABLE, and factory is left
  // null.
  EXPECT_EQ(get_class_object(kPropPageClsid, factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(factory);
  ASSERT_EQ(get_class_object(kControlClsid, factory), S_OK);

  auto can_unload = library.Function<DllCanUnloadNowFn>("DllCanUnloadNow");
  // A LockServer(true) lock holds the library even when no control exists, and LockServer(false)
  // releases it.
  EXPECT_EQ(factory->LockServer(true), S_OK);
  EXPECT_EQ(can_unload(), S_FALSE);
  EXPECT_EQ(factory->LockServer(false), S_OK);
  EXPECT_EQ(can_unload(), S_OK);

  std::shared_ptr<IDispatch> first, second;
  ASSERT_EQ(factory->CreateInstance(first), S_OK);
  ASSERT_EQ(factory->CreateInstance(second), S_OK);
  // Two CreateInstance calls give two distinct objects.
  EXPECT_NE(first, second);  // one control per COM port: every call makes a new one
}

TEST_F(VekControlRegistrationTest, VekregReportsFailuresWithNonZeroExit) {
  // With no arguments, vekreg prints a usage message and exits non-zero.
  CommandResult usage = RunVekreg(registry_path_, "");
  EXPECT_NE(usage.exit_code, 0);
  EXPECT_NE(usage.output.find("usage"), std::string::npos) << usage.output;

  CommandResult missing = RunVekreg(registry_path_, "'" + dir_.File("nothing.so") + "'");
  EXPECT_NE(missing.exit_code, 0);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;

  // A real library that is no bus control.
  std::string libc = ModulePathOf(reinterpret_cast<const void*>(&printf));
  CommandResult foreign = RunVekreg(registry_path_, "'" + libc + "'");
  EXPECT_NE(foreign.exit_code, 0);
  EXPECT_NE(foreign.output.find("DllRegisterServer"), std::string::npos) << foreign.output;

  // A registry file that cannot be written: the type library fails first.
  std::string blocked = dir_.WriteFile("plain-file", "x") + "/registry.ini";
  CommandResult unwritable = RunVekreg(blocked, "'" KORVANE_VEK_LIBRARY "'");
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_NE(unwritable.output.find("0x80040200"), std::string::npos) << unwritable.output;

  // A registry path that cannot even be looked at (a symbolic link loop):
  // unregistering fails with a message, it does not abort.
  const std::string loop = dir_.File("loop");
  // A link that points at itself cannot be resolved, so the registry path cannot even be examined.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  CommandResult unreadable = RunVekreg(loop, "-u '" KORVANE_VEK_LIBRARY "'");
  EXPECT_EQ(unreadable.exit_code, 1) << unreadable.output;
  EXPECT_NE(unreadable.output.find("unregistration"), std::string::npos) << unreadable.output;
}

TEST_F(VekControlRegistrationTest, UnregisteringAnUnregisteredModuleSucceeds) {
  // Unregistering a module that was never registered still exits 0.
  CommandResult unreg = RunVekreg(registry_path_, "-u '" KORVANE_VEK_LIBRARY "'");
  EXPECT_EQ(unreg.exit_code, 0) << unreg.output;
  // A registry in a directory that does not exist also unregisters with exit 0.
  CommandResult none = RunVekreg(dir_.File("absent/registry.ini"), "-u '" KORVANE_VEK_LIBRARY "'");
  EXPECT_EQ(none.exit_code, 0) << none.output;
}

}  // namespace
}  // namespace korvane
