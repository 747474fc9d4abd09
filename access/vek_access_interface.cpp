#include "access/vek_access_interface.h"

#include "access/bus_controls.h"
#include "model/interface_errors.h"
#include "model/value_numbers.h"

namespace korvane {
namespace {

constexpr int32_t kFamily = TVEKInterface::kTunerFamilyAddress;

bool AsBoolean(const Variant& value) {
  Variant as_bool;
  return Succeeded(value.ChangeType(VT_BOOL, as_bool)) && as_bool.BoolValue();
}

}  // namespace

std::shared_ptr<VekControl> TVEKAccessInterface::FindControl(bool create) const {
  return FindBusControl(GetLockKey(), create);
}

std::shared_ptr<VekControl> TVEKAccessInterface::GetControl() {
  ReadGuard guard(Sync());  // the port stays as it is
  return ControlInFrame();
}

std::shared_ptr<VekControl> TVEKAccessInterface::ControlInFrame() {
  // The control is created right here when the port has none yet: creation
  // takes only the list's lock and waits for no other thread, so holding
  // the own lock and the key lock meanwhile cannot deadlock.
  std::lock_guard lock(control_mutex_);
  if (!control_) control_ = FindControl(true);
  return control_;
}

void TVEKAccessInterface::CreateControl() {
  if (AddressValid()) GetControl();
}

void TVEKAccessInterface::AddressChanged() {
  std::lock_guard lock(control_mutex_);
  control_.reset();
}

bool TVEKAccessInterface::Opened() const { return opened_; }

// A port that cannot be opened leaves every tuner behind it unreachable;
// the port watch tells the log why.
int TVEKAccessInterface::OpenInFrame(VekControl& control) {
  if (!control.OpenCommPort(ComPort())) {
    const int code = control.FailureCode();
    control.PortWatch().OpenFailed(ComPort(), code, control.GetErrorDescription(code));
    return kErrPortUnavailable;
  }
  control.PortWatch().Opened(ComPort());
  opened_ = true;
  return kErrSuccess;
}

template <typename Exchange>
int TVEKAccessInterface::Access(Exchange exchange, bool ask_code) {
  if (!AddressValid()) return kErrInvalidAddress;
  // Look the control up (or create it) before the key lock is taken, so
  // that the other callers on the port do not wait for a creation.
  if (!GetControl()) return kErrNoBusControl;
  AccessFrame frame(*this);
  auto control = ControlInFrame();  // the address may have changed meanwhile
  if (!control) return kErrNoBusControl;
  if (exchange(*control)) return kErrSuccess;
  if (!ask_code) return VekControl::kGenericFailure;
  int code = control->FailureCode();
  if (code != VekControl::kNoPortOpen || !opened_) return code;
  // This interface opened the port, yet the control has none open: the port
  // went away underneath (the reader failed, the adapter was replugged).
  // Open it once more and repeat the call.
  opened_ = false;
  if (int reopen = OpenInFrame(*control); reopen != kErrSuccess) return reopen;
  if (exchange(*control)) return kErrSuccess;
  return control->FailureCode();
}

int TVEKAccessInterface::Open() {
  if (!AddressValid()) return kErrInvalidAddress;
  if (Opened()) return kErrSuccess;
  if (!GetControl()) return kErrNoBusControl;
  AccessFrame frame(*this);
  if (opened_) return kErrSuccess;  // another thread of this interface was first
  auto control = ControlInFrame();
  if (!control) return kErrNoBusControl;
  return OpenInFrame(*control);
}

int TVEKAccessInterface::Close() {
  if (!Opened()) return kErrSuccess;
  if (!AddressValid()) return kErrInvalidAddress;
  if (!GetControl()) return kErrNoBusControl;
  AccessFrame frame(*this);
  auto control = ControlInFrame();
  if (!control) return kErrNoBusControl;
  // Without an open port the control answers false and may leave code 0:
  // FailureCode never turns that into success.
  if (!control->CloseCommPort()) return control->FailureCode();
  opened_ = false;
  return kErrSuccess;
}

std::string TVEKAccessInterface::GetErrorText(int code) {
  std::string text = InterfaceErrorText(code);
  if (!text.empty() || !AddressValid() || !GetControl()) return text;
  AccessFrame frame(*this);
  auto control = ControlInFrame();
  return control ? control->GetErrorDescription(code) : std::string();
}

int TVEKAccessInterface::SetRemoteMode(bool remote) {
  return Access([&](VekControl& control) {
    return remote ? control.SetRemote(kFamily, Device()) : control.SetLocal(kFamily, Device());
  });
}

bool TVEKAccessInterface::GetRemoteMode(int* error) {
  bool remote = false;
  // Without a place for the code the control is not asked for one (asking
  // may mean bus traffic).
  int code = Access(
      [&](VekControl& control) {
        Variant answer = control.IsRemote(kFamily, Device());
        if (answer.IsEmpty()) return false;
        remote = AsBoolean(answer);
        return true;
      },
      error != nullptr);
  if (error != nullptr) *error = code;
  return code == kErrSuccess && remote;
}

int TVEKAccessInterface::StoreSettings() {
  return Access([&](VekControl& control) { return control.SaveSettings(kFamily, Device()); });
}

int TVEKAccessInterface::ActivatePreset(int32_t preset_nr) {
  return Access(
      [&](VekControl& control) { return control.RecallPreset(kFamily, Device(), preset_nr); });
}

int TVEKAccessInterface::ReadSetting(int32_t number, Variant& value) {
  value = Variant();
  if (!AddressValid()) return kErrInvalidAddress;
  const int32_t id = NumberToBusId(number);
  return Access([&](VekControl& control) {
    value = control.GetSetting(kFamily, Device(), id);
    return !value.IsEmpty();
  });
}

int TVEKAccessInterface::ReadPresetSetting(int32_t number, int32_t preset_nr, Variant& value) {
  value = Variant();
  if (!AddressValid()) return kErrInvalidAddress;
  const int32_t id = NumberToBusId(number);
  return Access([&](VekControl& control) {
    value = control.GetPresetSetting(kFamily, Device(), preset_nr, id);
    return !value.IsEmpty();
  });
}

int TVEKAccessInterface::ReadMeasurement(int32_t number, Variant& value) {
  value = Variant();
  if (!AddressValid()) return kErrInvalidAddress;
  const int32_t id = NumberToBusId(number);
  return Access([&](VekControl& control) {
    value = control.GetMeasurement(kFamily, Device(), id);
    return !value.IsEmpty();
  });
}

int TVEKAccessInterface::WriteSetting(int32_t number, const Variant& value, VarType var_type) {
  return Write(number, nullptr, value, var_type);
}

int TVEKAccessInterface::WritePresetSetting(int32_t number, int32_t preset_nr, const Variant& value,
                                            VarType var_type) {
  return Write(number, &preset_nr, value, var_type);
}

int TVEKAccessInterface::Write(int32_t number, const int32_t* preset_nr, const Variant& value,
                               VarType var_type) {
  if (!AddressValid()) return kErrInvalidAddress;
  const int32_t id = NumberToBusId(number);
  // The value goes with exactly the requested type; one that cannot be
  // given that type is refused before anything is sent.
  Variant typed;
  if (Failed(value.ChangeType(var_type, typed))) return VekControl::kInvalidArgument;
  // A port that cannot be opened makes the write itself fail with the
  // control's code.
  Open();
  return Access([&](VekControl& control) {
    if (preset_nr == nullptr) return control.SetSetting(kFamily, Device(), id, typed);
    return control.SetPresetSetting(kFamily, Device(), *preset_nr, id, typed);
  });
}

int TVEKAccessInterface::RunCommand(int32_t command, int32_t count, const CommandParams& params) {
  if (!AddressValid()) return kErrInvalidAddress;
  const int32_t id = NumberToBusId(command);
  return Access([&](VekControl& control) {
    return control.DoCommand(kFamily, Device(), id, count, params);
  });
}

}  // namespace korvane
