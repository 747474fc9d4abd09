/*
 * Resolves a program id or class id through the registry to a library, loads each library once
 * into a process-wide cache, and asks its DllGetClassObject export for a factory that creates the
 * object. Each failure returns a result code and, when `why` is given, a message; `object` stays
 * null unless creation succeeds.
 */
#include "platform/object_creation.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/shared_library.h"

namespace korvane {
namespace {

void SetWhy(std::string* why, std::string message) {
  if (why != nullptr) *why = std::move(message);
}

// The DllGetClassObject export of a library, loading it on first use. Loaded
// libraries are never unloaded.
DllGetClassObjectFn ClassObjectExport(const std::string& path, HRESULT& hr, std::string* why) {
  // The function-local mutex and map are shared by all callers; the lock also covers loading, so
  // two threads asking for one path load it only once.
  static std::mutex mutex;
  static std::map<std::string, SharedLibrary> libraries;
  std::lock_guard lock(mutex);
  auto it = libraries.find(path);
  if (it == libraries.end()) {
    SharedLibrary library(path);
    if (!library.IsLoaded()) {
      hr = CO_E_DLLNOTFOUND;
      SetWhy(why, "cannot load " + path + ": " + library.Error());
      return nullptr;
    }
    // With KeepLoaded the map's entry never closes the library, not even when the map is destroyed
    // at process exit.
    library.KeepLoaded();
    it = libraries.emplace(path, std::move(library)).first;
  }
  // The export is looked up on each call, also for a cached library; a failed look-up leaves hr
  // set and returns the null pointer.
  auto export_fn = it->second.Function<DllGetClassObjectFn>("DllGetClassObject");
  if (export_fn == nullptr) {
    hr = CO_E_ERRORINDLL;
    SetWhy(why, path + " has no DllGetClassObject");
  }
  return export_fn;
}

}  // namespace

HRESULT CreateObjectByClassId(const ClassRegistry& registry, const Guid& clsid,
                              std::shared_ptr<IDispatch>& object, std::string* why) {
  object.reset();
  std::optional<ClassRegistration> entry;
  // A registry that throws while reading is turned into REGDB_E_READREGDB rather than let through.
  try {
    entry = registry.FindClass(clsid);
  } catch (const std::exception& e) {
    SetWhy(why, "cannot read " + registry.Path() + ": " + e.what());
    return REGDB_E_READREGDB;
  }
  if (!entry || entry->library.empty()) {
    SetWhy(why, "class " + clsid.ToString() + " is not registered in " + registry.Path());
    return REGDB_E_CLASSNOTREG;
  }
  HRESULT hr = S_OK;
  DllGetClassObjectFn get_class_object = ClassObjectExport(entry->library, hr, why);
  if (get_class_object == nullptr) return hr;

  std::shared_ptr<IClassFactory> factory;
  hr = get_class_object(clsid, factory);
  // A factory call that reports success but hands back no factory still fails, as E_UNEXPECTED.
  if (Failed(hr) || !factory) {
    SetWhy(why, entry->library + " hands out no factory for " + clsid.ToString() + " (" +
                    HResultText(hr) + ")");
    return Failed(hr) ? hr : E_UNEXPECTED;
  }
  hr = factory->CreateInstance(object);
  if (Failed(hr) || !object) {
    object.reset();
    SetWhy(why, "creating " + clsid.ToString() + " failed (" + HResultText(hr) + ")");
    return Failed(hr) ? hr : E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT CreateObjectByClassId(const Guid& clsid, std::shared_ptr<IDispatch>& object,
                              std::string* why) {
  return CreateObjectByClassId(ClassRegistry(), clsid, object, why);
}

HRESULT CreateObjectByProgId(const ClassRegistry& registry, std::string_view prog_id,
                             std::shared_ptr<IDispatch>& object, std::string* why) {
  object.reset();
  std::optional<Guid> clsid;
  try {
    clsid = registry.ClassIdOfProgId(prog_id);
  } catch (const std::exception& e) {
    SetWhy(why, "cannot read " + registry.Path() + ": " + e.what());
    return REGDB_E_READREGDB;
  }
  if (!clsid) {
    SetWhy(why, "program id " + std::string(prog_id) + " is not registered");
    return REGDB_E_CLASSNOTREG;
  }
  return CreateObjectByClassId(registry, *clsid, object, why);
}

}  // namespace korvane
