/*
 * Reads and writes the class registry ini file at the path fixed at construction. Each call opens
 * the file anew, so nothing is cached between calls. Writes go through WriteRegistry, which wraps
 * the changes in one batch and turns any std::exception into RegistryError. Register methods first
 * create the parent directory, then erase each section they own before writing it. Unregistering
 * and type library lookup find interface sections by scanning every section name for the
 * "Interface\" prefix.
 */
#include "platform/class_registry.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

// getenv gives null for an unset variable; unset and empty both come back as "".
std::string EnvOrEmpty(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

// Runs a write on the registry file and turns every failure into a
// RegistryError (nothing half-written: the batch commits once or not at all).
template <typename Write>
void WriteRegistry(const std::string& path, Write write) {
  try {
    IniFile ini(path);
    IniBatch batch(ini);
    write(ini);
    batch.Commit();
  } catch (const RegistryError&) {
    // A RegistryError passes unchanged so its message is not wrapped twice. Other std::exception
    // types get the path added; anything not derived from std::exception passes through untouched.
    throw;
  } catch (const std::exception& e) {
    throw RegistryError("cannot write the registry file " + path + ": " + e.what());
  }
}

// A missing key gives nullopt; otherwise the result is whatever Guid::Parse makes of the text.
std::optional<Guid> ReadGuid(const IniFile& ini, std::string_view section, std::string_view key) {
  std::optional<std::string> text = ini.ReadValue(section, key);
  if (!text) return std::nullopt;
  return Guid::Parse(*text);
}

}  // namespace

// The environment variable wins even for root. Example: not root, XDG_CONFIG_HOME unset,
// HOME=/home/u gives /home/u/.config/korvane/registry.ini. With HOME unset too, the base is
// /tmp/.config.
std::string DefaultRegistryPath() {
  std::string explicit_path = EnvOrEmpty("KORVANE_REGISTRY");
  if (!explicit_path.empty()) return explicit_path;
  if (geteuid() == 0) return "/etc/korvane/registry.ini";
  std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  if (config.empty()) {
    std::string home = EnvOrEmpty("HOME");
    config = (home.empty() ? std::string("/tmp") : home) + "/.config";
  }
  return config + "/korvane/registry.ini";
}

ClassRegistry::ClassRegistry() : path_(DefaultRegistryPath()) {}
ClassRegistry::ClassRegistry(std::string path) : path_(std::move(path)) {}

std::string ClassRegistry::ClassSection(const Guid& clsid) { return "CLSID\\" + clsid.ToString(); }
std::string ClassRegistry::ProgIdSection(std::string_view prog_id) {
  return "ProgID\\" + std::string(prog_id);
}
std::string ClassRegistry::TypeLibSection(const Guid& libid, std::string_view version) {
  return "TypeLib\\" + libid.ToString() + "\\" + std::string(version);
}
std::string ClassRegistry::InterfaceSection(const Guid& iid) {
  return "Interface\\" + iid.ToString();
}

void ClassRegistry::PrepareDirectory() const {
  std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  // A bare file name has an empty parent, and nothing is created.
  if (parent.empty()) return;
  std::error_code error;
  // The error_code overload reports failure instead of throwing. A directory that already exists
  // is not an error.
  std::filesystem::create_directories(parent, error);
  if (error) {
    throw RegistryError("cannot create the directory " + parent.string() + ": " + error.message());
  }
}

void ClassRegistry::RegisterClass(const ClassRegistration& entry) {
  // Checked before anything touches the disk, so a rejected entry leaves no directory behind.
  if (entry.prog_id.empty() || entry.library.empty()) {
    throw RegistryError("a class needs a program id and a library");
  }
  PrepareDirectory();
  WriteRegistry(path_, [&](IniFile& ini) {
    const std::string section = ClassSection(entry.clsid);
    // Erasing first drops keys the new entry leaves out, such as Insertable or an empty
    // FileVersion, that an earlier registration wrote.
    ini.EraseSection(section);
    ini.WriteString(section, "ProgID", entry.prog_id);
    ini.WriteString(section, "Name", entry.type_name);
    ini.WriteString(section, "InprocServer32", entry.library);
    ini.WriteString(section, "ThreadingModel", entry.threading_model);
    if (entry.type_library) {
      ini.WriteString(section, "TypeLib", entry.type_library->ToString());
      ini.WriteString(section, "Version", entry.type_library_version);
    }
    ini.WriteString(section, "MiscStatus", std::to_string(entry.misc_status));
    if (entry.insertable) ini.WriteString(section, "Insertable", "1");
    if (entry.toolbox_bitmap != 0) {
      // The value is the library path and the number, e.g. "/usr/lib/x.so, 3". FindClass never
      // reads it back, so a found entry has toolbox_bitmap 0.
      ini.WriteString(section, "ToolboxBitmap32",
                      entry.library + ", " + std::to_string(entry.toolbox_bitmap));
    }
    if (!entry.file_version.empty()) ini.WriteString(section, "FileVersion", entry.file_version);
    if (!entry.product_version.empty()) ini.WriteString(section, "ProductVersion", entry.product_version);
    const std::string prog_section = ProgIdSection(entry.prog_id);
    // The program id section is replaced whichever class it named before.
    ini.EraseSection(prog_section);
    ini.WriteString(prog_section, "CLSID", entry.clsid.ToString());
    ini.WriteString(prog_section, "Name", entry.type_name);
  });
}

void ClassRegistry::UnregisterClass(const Guid& clsid, std::string_view prog_id) {
  WriteRegistry(path_, [&](IniFile& ini) {
    ini.EraseSection(ClassSection(clsid));
    // With an empty program id, only the class section goes.
    if (prog_id.empty()) return;
    const std::string prog_section = ProgIdSection(prog_id);
    std::optional<Guid> owner = ReadGuid(ini, prog_section, "CLSID");
    // The program id section is erased when it has no readable CLSID or names this class. One
    // taken over by another class stays.
    if (!owner || *owner == clsid) ini.EraseSection(prog_section);
  });
}

void ClassRegistry::RegisterTypeLib(const TypeLibRegistration& entry) {
  if (entry.library.empty()) throw RegistryError("a type library needs a library path");
  PrepareDirectory();
  WriteRegistry(path_, [&](IniFile& ini) {
    const std::string section = TypeLibSection(entry.libid, entry.version);
    ini.EraseSection(section);
    ini.WriteString(section, "Name", entry.help_string);
    ini.WriteString(section, "Path", entry.library);
    ini.WriteString(section, "HelpDir", entry.help_dir);
    ini.WriteString(section, "Locale", std::to_string(entry.locale));
    for (const InterfaceRegistration& iface : entry.interfaces) {
      const std::string iface_section = InterfaceSection(iface.iid);
      // An interface section registered under another type library is taken over by this one.
      ini.EraseSection(iface_section);
      ini.WriteString(iface_section, "Name", iface.name);
      ini.WriteString(iface_section, "TypeLib", entry.libid.ToString());
      ini.WriteString(iface_section, "Version", entry.version);
    }
  });
}

void ClassRegistry::UnregisterTypeLib(const Guid& libid, std::string_view version) {
  WriteRegistry(path_, [&](IniFile& ini) {
    ini.EraseSection(TypeLibSection(libid, version));
    for (const std::string& section : ini.ReadSections()) {
      // Ten is the length of "Interface\", compared case-insensitively; shorter names never match.
      // Only sections whose TypeLib and Version both equal the removed ones are erased.
      if (!EqualsIgnoreCase(section.substr(0, 10), "Interface\\")) continue;
      std::optional<Guid> owner = ReadGuid(ini, section, "TypeLib");
      if (owner && *owner == libid && ini.ReadString(section, "Version", "") == version) {
        ini.EraseSection(section);
      }
    }
  });
}

std::optional<ClassRegistration> ClassRegistry::FindClass(const Guid& clsid) const {
  IniFile ini(path_);
  const std::string section = ClassSection(clsid);
  if (!ini.SectionExists(section)) return std::nullopt;
  ClassRegistration entry;
  entry.clsid = clsid;
  entry.prog_id = ini.ReadString(section, "ProgID", "");
  entry.type_name = ini.ReadString(section, "Name", "");
  entry.library = ini.ReadString(section, "InprocServer32", "");
  entry.threading_model = ini.ReadString(section, "ThreadingModel", "");
  entry.type_library = ReadGuid(ini, section, "TypeLib");
  entry.type_library_version = ini.ReadString(section, "Version", "");
  entry.misc_status = static_cast<uint32_t>(
      std::strtoul(ini.ReadString(section, "MiscStatus", "0").c_str(), nullptr, 10));
  // Insertable is only ever written as "1", so an absent key reads as false.
  entry.insertable = ini.ReadBool(section, "Insertable", false);
  entry.file_version = ini.ReadString(section, "FileVersion", "");
  entry.product_version = ini.ReadString(section, "ProductVersion", "");
  return entry;
}

std::optional<Guid> ClassRegistry::ClassIdOfProgId(std::string_view prog_id) const {
  IniFile ini(path_);
  return ReadGuid(ini, ProgIdSection(prog_id), "CLSID");
}

std::optional<TypeLibRegistration> ClassRegistry::FindTypeLib(const Guid& libid,
                                                              std::string_view version) const {
  IniFile ini(path_);
  const std::string section = TypeLibSection(libid, version);
  if (!ini.SectionExists(section)) return std::nullopt;
  TypeLibRegistration entry;
  entry.libid = libid;
  entry.version = std::string(version);
  entry.help_string = ini.ReadString(section, "Name", "");
  entry.library = ini.ReadString(section, "Path", "");
  entry.help_dir = ini.ReadString(section, "HelpDir", "");
  entry.locale = static_cast<uint32_t>(ini.ReadInteger(section, "Locale", 0));
  for (const std::string& name : ini.ReadSections()) {
    if (!EqualsIgnoreCase(name.substr(0, 10), "Interface\\")) continue;
    std::optional<Guid> owner = ReadGuid(ini, name, "TypeLib");
    // The part after the prefix must parse as a Guid; sections where it does not are skipped. The
    // interface list keeps the order of ReadSections.
    std::optional<Guid> iid = Guid::Parse(name.substr(10));
    if (owner && iid && *owner == libid && ini.ReadString(name, "Version", "") == version) {
      entry.interfaces.push_back({*iid, ini.ReadString(name, "Name", "")});
    }
  }
  return entry;
}

std::optional<std::string> ClassRegistry::PortDevice(int port) const {
  IniFile ini(path_);
  // Port 3 reads key "COM3". An empty value counts the same as a missing one.
  std::optional<std::string> device = ini.ReadValue("Ports", "COM" + std::to_string(port));
  if (!device || device->empty()) return std::nullopt;
  return device;
}

std::vector<std::string> ClassRegistry::Sections() const {
  IniFile ini(path_);
  return ini.ReadSections();
}

}  // namespace korvane
