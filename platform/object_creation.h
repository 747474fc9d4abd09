#pragma once
// Creating automation objects by class id: look the class up in the class
// registry, load its library (which then stays loaded for the life of the
// process, since objects and factories it made may live on), ask its
// DllGetClassObject export for the class factory and create the object.
#include <memory>
#include <string>
#include <string_view>

#include "platform/class_registry.h"
#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/hresult.h"

namespace korvane {

// Results: S_OK; REGDB_E_CLASSNOTREG (no entry or no library path);
// CO_E_DLLNOTFOUND (the library cannot be loaded); CO_E_ERRORINDLL (no
// DllGetClassObject export); REGDB_E_READREGDB (the registry file cannot be
// read); otherwise the code of the library's factory. `why`, when given,
// receives a message on failure.
HRESULT CreateObjectByClassId(const ClassRegistry& registry, const Guid& clsid,
                              std::shared_ptr<IDispatch>& object, std::string* why = nullptr);
// Over the default registry file.
HRESULT CreateObjectByClassId(const Guid& clsid, std::shared_ptr<IDispatch>& object,
                              std::string* why = nullptr);
HRESULT CreateObjectByProgId(const ClassRegistry& registry, std::string_view prog_id,
                             std::shared_ptr<IDispatch>& object, std::string* why = nullptr);

}  // namespace korvane
