/*
 * Implements VekControl's member wrappers. Each one packs its integer arguments as 32-bit
 * variants, dispatches the control's member by id through Call, and keeps the dispatch outcome in
 * last_call_. Boolean members go through CallBool, which turns an empty or non-convertible result
 * into false. After a false or empty result, FailureCode reads last_call_ before anything else and
 * asks the control's GetLastError only when the dispatch itself went through, so it must run
 * before any other call on the control replaces last_call_.
 */
#include "access/vek_control.h"

#include "buscontrol/error_text_table.h"
#include "buscontrol/vek_automation.h"
#include "buscontrol/vek_error.h"
#include "buscontrol/vek_identity.h"

namespace korvane {

// These checks keep the header's codes equal to the control's own table, so a change on either
// side stops the build instead of letting the codes drift apart.
static_assert(VekControl::kNoPortOpen == kVekNoPortOpen);
static_assert(VekControl::kDeviceBusy == kVekDeviceBusy);
static_assert(VekControl::kBadAnswer == kVekBadAnswer);
static_assert(VekControl::kCorruptedData == kVekCorruptedData);
static_assert(VekControl::kGenericFailure == kVekGenericFailure);
static_assert(VekControl::kInvalidArgument == kVekInvalidArgument);

namespace {

// Integer arguments go as 32-bit values; the control's dispatch narrows them
// to its 16-bit parameters and refuses a value that does not fit, so a
// preset 70000 never becomes preset 4464.
Variant Int(int32_t value) { return Variant::I4(value); }

}  // namespace

const Guid& VekControl::ClassId() { return vek_module::kControlClsid; }

Variant VekControl::Call(int32_t id, const std::vector<Variant>& args) {
  Variant result;
  // A refused dispatch (wrong type, overflow, unknown member) yields an empty Variant, which the
  // callers read as failure; its HRESULT stays in last_call_ for FailureCode.
  last_call_ = object_->Invoke(id, InvokeKind::Method, args, result);
  if (Failed(last_call_)) return Variant();
  return result;
}

bool VekControl::CallBool(int32_t id, const std::vector<Variant>& args) {
  Variant result = Call(id, args);
  // An empty result means the dispatch failed; a result that cannot be converted to a boolean also
  // gives false.
  if (result.IsEmpty()) return false;
  // An automation boolean: any non-zero value is true.
  Variant as_bool;
  return Succeeded(result.ChangeType(VT_BOOL, as_bool)) && as_bool.BoolValue();
}

bool VekControl::OpenCommPort(int32_t port) { return CallBool(DISPID_OpenCommPort, {Int(port)}); }

bool VekControl::CloseCommPort() { return CallBool(DISPID_CloseCommPort, {}); }

bool VekControl::SetLocal(int32_t family, int32_t device) {
  return CallBool(DISPID_SetLocal, {Int(family), Int(device)});
}

bool VekControl::SetRemote(int32_t family, int32_t device) {
  return CallBool(DISPID_SetRemote, {Int(family), Int(device)});
}

Variant VekControl::IsRemote(int32_t family, int32_t device) {
  return Call(DISPID_IsRemote, {Int(family), Int(device)});
}

Variant VekControl::GetSetting(int32_t family, int32_t device, int32_t setting_id) {
  return Call(DISPID_GetSetting, {Int(family), Int(device), Int(setting_id)});
}

bool VekControl::SetSetting(int32_t family, int32_t device, int32_t setting_id,
                            const Variant& value) {
  return CallBool(DISPID_SetSetting, {Int(family), Int(device), Int(setting_id), value});
}

Variant VekControl::GetPresetSetting(int32_t family, int32_t device, int32_t preset_nr,
                                     int32_t setting_id) {
  return Call(DISPID_GetPresetSetting, {Int(family), Int(device), Int(preset_nr), Int(setting_id)});
}

bool VekControl::SetPresetSetting(int32_t family, int32_t device, int32_t preset_nr,
                                  int32_t setting_id, const Variant& value) {
  return CallBool(DISPID_SetPresetSetting,
                  {Int(family), Int(device), Int(preset_nr), Int(setting_id), value});
}

bool VekControl::SaveSettings(int32_t family, int32_t device) {
  return CallBool(DISPID_SaveSettings, {Int(family), Int(device)});
}

bool VekControl::RecallPreset(int32_t family, int32_t device, int32_t preset_nr) {
  return CallBool(DISPID_RecallPreset, {Int(family), Int(device), Int(preset_nr)});
}

Variant VekControl::GetMeasurement(int32_t family, int32_t device, int32_t measurement_id) {
  return Call(DISPID_GetMeasurement, {Int(family), Int(device), Int(measurement_id)});
}

bool VekControl::DoCommand(int32_t family, int32_t device, int32_t command_id, int32_t count,
                           const CommandParams& params) {
  // The fixed arguments come first, then each command parameter in order, so the control receives
  // 4 plus the number of parameters.
  std::vector<Variant> args = {Int(family), Int(device), Int(command_id), Int(count)};
  for (int32_t param : params) args.push_back(Int(param));
  return CallBool(DISPID_DoCommand, args);
}

int VekControl::GetLastError() {
  Variant result = Call(DISPID_GetLastError, {});
  Variant code;
  // A result that cannot be converted to a 16-bit integer gives kGenericFailure rather than a
  // guessed code.
  if (Failed(result.ChangeType(VT_I2, code))) return kGenericFailure;
  // For example, a 16-bit 0xFFFF comes back as -1, not 65535.
  return code.I2Value();  // sign-extended
}

int VekControl::FailureCode() {
  // This is checked first because last_call_ still holds the outcome of the failing member; the
  // GetLastError call below overwrites it.
  if (Failed(last_call_)) {
    // The call itself was refused: an argument the control cannot take, or
    // a control that lacks the member.
    bool bad_argument = last_call_ == DISP_E_TYPEMISMATCH || last_call_ == DISP_E_OVERFLOW;
    return bad_argument ? kInvalidArgument : kGenericFailure;
  }
  int code = GetLastError();
  // A control that reports a failure but leaves code 0 still yields kGenericFailure (20), so a
  // caller never reads 0 as success.
  return code != 0 ? code : kGenericFailure;
}

std::string VekControl::GetErrorDescription(int code) {
  Variant text = Call(DISPID_GetErrorDescription, {Int(code)});
  // Any result that is not a string, including the empty one of a failed dispatch, gives an empty
  // text.
  return text.Type() == VT_BSTR ? text.BstrValue() : std::string();
}

}  // namespace korvane
