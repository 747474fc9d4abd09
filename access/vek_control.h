#pragma once
// VekControl: the server's side of one bus control object (libvek.so). It
// calls the control's automation members by member id with the argument
// types the control declares, and reads their results: true / a non-empty
// value on success, false / an empty value on failure, after which
// FailureCode() tells why.
//
// The control takes no lock of its own: the caller makes sure that one
// member at a time runs on it (the key lock of its COM port).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/com_port_watch.h"
#include "model/com_interface.h"
#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/variant.h"

namespace korvane {

class VekControl {
 public:
  // Codes of the control's own error table that this side uses.
  static constexpr int kNoPortOpen = 5;
  // The device answered "busy", an answer was malformed, or its check
  // value was wrong: the same call may well succeed when tried again.
  static constexpr int kDeviceBusy = 7;
  static constexpr int kBadAnswer = 8;
  static constexpr int kCorruptedData = 12;
  // A failure for which the control left no code (GetLastError 0).
  static constexpr int kGenericFailure = 20;
  // An argument the control cannot take (wrong type, out of its range).
  static constexpr int kInvalidArgument = 21;

  // The class id under which the bus control is registered.
  static const Guid& ClassId();

  explicit VekControl(std::shared_ptr<IDispatch> object) : object_(std::move(object)) {}

  bool OpenCommPort(int32_t port);
  bool CloseCommPort();
  bool SetLocal(int32_t family, int32_t device);
  bool SetRemote(int32_t family, int32_t device);
  Variant IsRemote(int32_t family, int32_t device);
  Variant GetSetting(int32_t family, int32_t device, int32_t setting_id);
  bool SetSetting(int32_t family, int32_t device, int32_t setting_id, const Variant& value);
  Variant GetPresetSetting(int32_t family, int32_t device, int32_t preset_nr, int32_t setting_id);
  bool SetPresetSetting(int32_t family, int32_t device, int32_t preset_nr, int32_t setting_id,
                        const Variant& value);
  bool SaveSettings(int32_t family, int32_t device);
  bool RecallPreset(int32_t family, int32_t device, int32_t preset_nr);
  Variant GetMeasurement(int32_t family, int32_t device, int32_t measurement_id);
  bool DoCommand(int32_t family, int32_t device, int32_t command_id, int32_t count,
                 const CommandParams& params);

  // The control's last error code, sign-extended from 16 bits.
  int GetLastError();
  // The code of the failure just reported: GetLastError, or kGenericFailure
  // when the control left none (a failure must never read as success).
  int FailureCode();
  // The control's text of a code; empty for a code it does not know.
  std::string GetErrorDescription(int code);

  // What the log has said about opening this control's port.
  ComPortWatch& PortWatch() { return port_watch_; }

 private:
  // Calls member `id`; the member's result, VT_EMPTY when the call itself
  // failed (wrong argument type or range, unknown member).
  Variant Call(int32_t id, const std::vector<Variant>& args);
  bool CallBool(int32_t id, const std::vector<Variant>& args);

  std::shared_ptr<IDispatch> object_;
  HRESULT last_call_ = S_OK;  // outcome of the last dispatch call itself
  ComPortWatch port_watch_;
};

}  // namespace korvane
