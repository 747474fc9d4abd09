#pragma once
// TVEKAccessInterface: the server's TVEKInterface, which reaches device
// `Address` on the bus behind COM port `ComPort` through the bus control of
// that port (bus_controls.h). Every operation turns into one call of the
// control's automation members, under the interface's own lock and the key
// lock "VEK <port>", so calls on one port never interleave, whichever
// interface makes them.
//
// Codes: 0 success; after a failed call the control's last error code (10:
// no device answered), or VekControl::kGenericFailure when the control left
// none, so a failure never reads as success; 900 (kErrInvalidAddress) for an
// address outside 0..127 or a COM port outside 1..255 and 902
// (kErrNoBusControl) when the port's control cannot be created: nothing is
// sent in either case; 903 (kErrPortUnavailable) when the port cannot be
// opened (its device missing or gone, or held by another program), which
// the port's watch logs with the device path and the control's reason once
// per change (com_port_watch.h). A value number without a bus id throws
// ModelError("Konstante nicht definiert (<n>)").
//
// Each interface opens the port once (Open) and remembers it. When a call
// finds the port closed (code 5) although this interface opened it (an
// adapter unplugged and plugged in again, another program's close), it
// reopens the port once and repeats the call; should the reopen fail, 903
// is returned and the next Open tries again. Destroying an interface
// leaves the shared port open for the others; the port closes with its
// control when the service frees its lists.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "access/vek_control.h"
#include "model/vek_interface.h"

namespace korvane {

class TVEKAccessInterface : public TVEKInterface {
 public:
  TVEKAccessInterface() = default;

  int Open() override;
  // Closes the shared port for every interface on it; 0 at once when this
  // interface has not opened it. Nothing in the service calls it.
  int Close();
  std::string GetErrorText(int code) override;
  int SetRemoteMode(bool remote) override;
  bool GetRemoteMode(int* error = nullptr) override;
  int StoreSettings() override;
  int ActivatePreset(int32_t preset_nr) override;
  int ReadSetting(int32_t number, Variant& value) override;
  int ReadPresetSetting(int32_t number, int32_t preset_nr, Variant& value) override;
  int WriteSetting(int32_t number, const Variant& value, VarType var_type) override;
  int WritePresetSetting(int32_t number, int32_t preset_nr, const Variant& value,
                         VarType var_type) override;
  int ReadMeasurement(int32_t number, Variant& value) override;
  int RunCommand(int32_t command, int32_t count, const CommandParams& params) override;
  // Looks up or creates the control of the port (the server's step that
  // creates the missing bus controls).
  void CreateControl() override;

  // The control of this interface's port from the list; with `create` it is
  // created when missing (null when that fails).
  std::shared_ptr<VekControl> FindControl(bool create) const;
  // The control this interface uses, looked up (and created) on first use.
  std::shared_ptr<VekControl> GetControl();
  // This interface has opened the port.
  bool Opened() const;

 protected:
  void AddressChanged() override;

 private:
  // Runs `exchange` (one member call, true on success) on the control of
  // the port inside the frame. The failure code is asked for only with
  // `ask_code`; without it a failure gives kGenericFailure.
  template <typename Exchange>
  int Access(Exchange exchange, bool ask_code = true);
  // WriteSetting (no preset) and WritePresetSetting.
  int Write(int32_t number, const int32_t* preset_nr, const Variant& value, VarType var_type);
  // Inside the frame: the control of the current port.
  std::shared_ptr<VekControl> ControlInFrame();
  // Inside the frame: opens the port and notes it; 0 or the failure code.
  int OpenInFrame(VekControl& control);
  int Device() const { return GetInteger(kAddress); }

  std::mutex control_mutex_;  // guards control_: several threads may use the interface at once
  std::shared_ptr<VekControl> control_;  // forgotten whenever the address changes
  std::atomic<bool> opened_{false};  // changed inside the frame, read outside it
};

}  // namespace korvane
