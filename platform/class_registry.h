#pragma once
// The class registry: an ini file that maps class ids and program ids to the
// shared library that implements them, and records type libraries and the
// COM port devices. Libraries write their own entries when registered
// (vekreg); programs read it to create objects by class id.
//
// Layout:
//   [CLSID\{...}]        ProgID, Name, InprocServer32 (library path),
//                        ThreadingModel, TypeLib, Version, MiscStatus,
//                        Insertable, ToolboxBitmap32, FileVersion and
//                        ProductVersion (of the library)
//   [ProgID\<prog id>]   CLSID, Name
//   [TypeLib\{...}\<version>]  Name, Path, HelpDir, Locale
//   [Interface\{...}]    Name, TypeLib, Version
//   [Ports]              COM<n>=<device path>
//
// Path: environment KORVANE_REGISTRY; else /etc/korvane/registry.ini for
// root, $XDG_CONFIG_HOME/korvane/registry.ini (~/.config when unset) for
// everybody else.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/guid.h"

namespace korvane {

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClassRegistration {
  Guid clsid;
  std::string prog_id;
  std::string type_name;
  std::string library;                  // absolute path of the shared library
  std::string threading_model;          // "Apartment", ...
  std::optional<Guid> type_library;
  std::string type_library_version;     // "1.0"
  uint32_t misc_status = 0;
  bool insertable = false;
  int toolbox_bitmap = 0;               // resource number, 0 = none
  std::string file_version;             // "0.0.1.1"; empty = not recorded
  std::string product_version;          // "0.0.1.0"; empty = not recorded
};

struct InterfaceRegistration {
  Guid iid;
  std::string name;
};

struct TypeLibRegistration {
  Guid libid;
  std::string version;                  // "1.0"
  std::string help_string;
  std::string library;
  std::string help_dir;
  uint32_t locale = 0;
  std::vector<InterfaceRegistration> interfaces;
};

std::string DefaultRegistryPath();

class ClassRegistry {
 public:
  ClassRegistry();  // DefaultRegistryPath()
  explicit ClassRegistry(std::string path);

  const std::string& Path() const { return path_; }

  // Writes replace what an earlier registration of the same ids wrote. Each
  // call reaches the file as one atomic replace; failures throw
  // RegistryError and leave the file as it was.
  void RegisterClass(const ClassRegistration& entry);
  // Removes the class section and the program id section (the latter only
  // when it still points at this class).
  void UnregisterClass(const Guid& clsid, std::string_view prog_id);
  void RegisterTypeLib(const TypeLibRegistration& entry);
  // Removes the type library version and every interface registered for it.
  void UnregisterTypeLib(const Guid& libid, std::string_view version);

  std::optional<ClassRegistration> FindClass(const Guid& clsid) const;
  std::optional<Guid> ClassIdOfProgId(std::string_view prog_id) const;
  std::optional<TypeLibRegistration> FindTypeLib(const Guid& libid,
                                                  std::string_view version) const;
  // [Ports] COM<n>=, nullopt when not set.
  std::optional<std::string> PortDevice(int port) const;

  // Every section name of the file, for checks and diagnostics.
  std::vector<std::string> Sections() const;

  static std::string ClassSection(const Guid& clsid);
  static std::string ProgIdSection(std::string_view prog_id);
  static std::string TypeLibSection(const Guid& libid, std::string_view version);
  static std::string InterfaceSection(const Guid& iid);

 private:
  void PrepareDirectory() const;

  std::string path_;
};

}  // namespace korvane
