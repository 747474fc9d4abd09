#pragma once
// The dispatch side of the automation layer: an object whose members are
// called by member id (DISPID) with Variant arguments and a Variant result,
// and the class factory through which a library hands out such objects.
// Objects are shared: a caller holds them by shared_ptr, and the library that
// made them stays loaded for the rest of the process.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/guid.h"
#include "platform/hresult.h"
#include "platform/variant.h"

namespace korvane {

using DispId = int32_t;
inline constexpr DispId DISPID_UNKNOWN = -1;

enum class InvokeKind { Method, PropertyGet, PropertyPut };

// An automation object. Arguments are given in declaration order (first
// argument first).
class IDispatch {
 public:
  virtual ~IDispatch() = default;

  // The member id of a member name (ASCII case-insensitive);
  // DISP_E_UNKNOWNNAME when there is none.
  virtual HRESULT GetIDOfName(std::string_view name, DispId& id) const = 0;

  // Calls member `id`. `result` receives the member's result (VT_EMPTY for a
  // member without one). Failures of the call itself: DISP_E_MEMBERNOTFOUND,
  // DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, or a
  // member's own code such as CTL_E_SETNOTSUPPORTED.
  virtual HRESULT Invoke(DispId id, InvokeKind kind, std::span<const Variant> args,
                         Variant& result) = 0;
};

// Hands out new objects of one class.
class IClassFactory {
 public:
  virtual ~IClassFactory() = default;
  virtual HRESULT CreateInstance(std::shared_ptr<IDispatch>& object) = 0;
  // Keeps the library from reporting that it may be unloaded while locked.
  virtual HRESULT LockServer(bool lock) = 0;
};

// Reads the arguments of one call with the coercion an automation call makes.
// Each getter returns false and remembers the first failure's code.
class DispatchArgs {
 public:
  explicit DispatchArgs(std::span<const Variant> args) : args_(args) {}

  // S_OK when exactly `count` arguments were given, else DISP_E_BADPARAMCOUNT.
  HRESULT ExpectCount(size_t count) const {
    return args_.size() == count ? S_OK : DISP_E_BADPARAMCOUNT;
  }
  bool GetI2(size_t index, int16_t& value);
  bool GetI4(size_t index, int32_t& value);
  // VARIANT parameters take the argument as it stands.
  const Variant& Get(size_t index) const { return args_[index]; }

  HRESULT Error() const { return error_; }

 private:
  bool Convert(size_t index, VarType type, Variant& out);

  std::span<const Variant> args_;
  HRESULT error_ = S_OK;
};

// The library export that hands out a class factory.
using DllGetClassObjectFn = HRESULT (*)(const Guid& clsid,
                                        std::shared_ptr<IClassFactory>& factory);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllCanUnloadNowFn = HRESULT (*)();

}  // namespace korvane
