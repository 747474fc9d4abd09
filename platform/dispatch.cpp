/*
 * Each getter coerces one argument through Convert, which records only the first failure, so
 * Error() reports that one after several getters; a failing getter leaves its output unchanged.
 */
#include "platform/dispatch.h"

namespace korvane {

bool DispatchArgs::Convert(size_t index, VarType type, Variant& out) {
  if (index >= args_.size()) {
    if (error_ == S_OK) error_ = DISP_E_BADPARAMCOUNT;
    return false;
  }
  HRESULT hr = args_[index].ChangeType(type, out);
  if (Failed(hr) && error_ == S_OK) error_ = hr;
  return Succeeded(hr);
}

bool DispatchArgs::GetI2(size_t index, int16_t& value) {
  Variant converted;
  if (!Convert(index, VT_I2, converted)) return false;
  value = converted.I2Value();
  return true;
}

bool DispatchArgs::GetI4(size_t index, int32_t& value) {
  Variant converted;
  if (!Convert(index, VT_I4, converted)) return false;
  value = converted.I4Value();
  return true;
}

}  // namespace korvane
