// The VEK library as a loadable module: the class factory of the control and
// the four exports through which programs create it and installers register
// it in the class registry file.
#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

#include "buscontrol/vek_ctrl.h"
#include "buscontrol/vek_identity.h"
#include "buscontrol/vek_module.h"
#include "platform/class_registry.h"
#include "platform/dispatch.h"
#include "platform/shared_library.h"

namespace korvane {
namespace {

std::atomic<long> g_server_locks{0};

// Class factory of CVEKCtrl.
class CVEKCtrlFactory : public IClassFactory {
 public:
  HRESULT CreateInstance(std::shared_ptr<IDispatch>& object) override {
    try {
      object = std::make_shared<CVEKCtrl>();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT LockServer(bool lock) override {
    if (lock) ++g_server_locks;
    else --g_server_locks;
    return S_OK;
  }
};

// Path of this library as the loader knows it.
std::string ThisLibraryPath() {
  static const int anchor = 0;
  return ModulePathOf(&anchor);
}

TypeLibRegistration TypeLibEntry(const std::string& library) {
  using namespace vek_module;
  TypeLibRegistration entry;
  entry.libid = kTypeLibId;
  entry.version = kTypeLibVersion;
  entry.help_string = kTypeLibHelpString;
  entry.library = library;
  entry.help_dir = std::filesystem::path(library).parent_path().string();
  entry.locale = kTypeLibLocale;
  entry.interfaces = {{kDispatchIid, kDispatchName}, {kEventsIid, kEventsName}};
  return entry;
}

ClassRegistration ControlEntry(const std::string& library) {
  using namespace vek_module;
  ClassRegistration entry;
  entry.clsid = kControlClsid;
  entry.prog_id = kControlProgId;
  entry.type_name = kControlTypeName;
  entry.library = library;
  entry.threading_model = kThreadingModel;
  entry.type_library = kTypeLibId;
  entry.type_library_version = kTypeLibVersion;
  entry.misc_status = kMiscStatus;
  entry.insertable = true;
  entry.toolbox_bitmap = kToolboxBitmap;
  entry.file_version = kFileVersion;
  entry.product_version = kProductVersion;
  return entry;
}

}  // namespace

HRESULT VekRegisterServer(const ClassRegistry& registry) {
  const std::string library = ThisLibraryPath();
  if (library.empty()) return SELFREG_E_TYPELIB;
  ClassRegistry target = registry;
  try {
    target.RegisterTypeLib(TypeLibEntry(library));
  } catch (const std::exception&) {
    return SELFREG_E_TYPELIB;
  }
  try {
    target.RegisterClass(ControlEntry(library));
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT VekUnregisterServer(const ClassRegistry& registry) {
  using namespace vek_module;
  // Nothing registered when there is no file; a path that cannot be looked
  // at is left to the unregistration below, which reports it.
  std::error_code error;
  if (!std::filesystem::exists(registry.Path(), error) && !error) return S_OK;
  ClassRegistry target = registry;
  try {
    target.UnregisterTypeLib(kTypeLibId, kTypeLibVersion);
  } catch (const std::exception&) {
    return SELFREG_E_TYPELIB;
  }
  try {
    target.UnregisterClass(kControlClsid, kControlProgId);
    // An older installation may have registered the property page.
    target.UnregisterClass(kPropPageClsid, kPropPageProgId);
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT VekGetClassObject(const Guid& clsid, std::shared_ptr<IClassFactory>& factory) {
  factory.reset();
  if (clsid != vek_module::kControlClsid) return CLASS_E_CLASSNOTAVAILABLE;
  static const std::shared_ptr<IClassFactory> control_factory =
      std::make_shared<CVEKCtrlFactory>();
  factory = control_factory;
  return S_OK;
}

HRESULT VekCanUnloadNow() {
  return LiveControlCount() == 0 && g_server_locks.load() == 0 ? S_OK : S_FALSE;
}

}  // namespace korvane

// ---- exports ---------------------------------------------------------------

extern "C" {

KORVANE_EXPORT korvane::HRESULT DllRegisterServer() {
  return korvane::VekRegisterServer(korvane::ClassRegistry());
}

KORVANE_EXPORT korvane::HRESULT DllUnregisterServer() {
  return korvane::VekUnregisterServer(korvane::ClassRegistry());
}

KORVANE_EXPORT korvane::HRESULT DllGetClassObject(const korvane::Guid& clsid,
                                                  std::shared_ptr<korvane::IClassFactory>& factory) {
  return korvane::VekGetClassObject(clsid, factory);
}

KORVANE_EXPORT korvane::HRESULT DllCanUnloadNow() { return korvane::VekCanUnloadNow(); }

}  // extern "C"
