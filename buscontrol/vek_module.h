#pragma once
// The exports of libvek.so (declared extern "C" below) and the functions
// behind them. Registration writes the module's type library, interfaces and
// control class to the class registry file; unregistration removes all of
// it again.
// Results: S_OK; SELFREG_E_TYPELIB when the type library cannot be
// (un)registered; SELFREG_E_CLASS when the class cannot;
// CLASS_E_CLASSNOTAVAILABLE for a class id the module does not implement;
// DllCanUnloadNow: S_OK when no control and no factory lock is alive, else
// S_FALSE.
#include <memory>

#include "platform/class_registry.h"
#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/hresult.h"

#define KORVANE_EXPORT __attribute__((visibility("default")))

namespace korvane {

HRESULT VekRegisterServer(const ClassRegistry& registry);
HRESULT VekUnregisterServer(const ClassRegistry& registry);
HRESULT VekGetClassObject(const Guid& clsid, std::shared_ptr<IClassFactory>& factory);
HRESULT VekCanUnloadNow();

}  // namespace korvane

extern "C" {
KORVANE_EXPORT korvane::HRESULT DllRegisterServer();
KORVANE_EXPORT korvane::HRESULT DllUnregisterServer();
KORVANE_EXPORT korvane::HRESULT DllGetClassObject(const korvane::Guid& clsid,
                                                  std::shared_ptr<korvane::IClassFactory>& factory);
KORVANE_EXPORT korvane::HRESULT DllCanUnloadNow();
}
