#pragma once
// CVEKCtrl: the VEK bus control. One object drives the tuners on one COM
// port: each member runs one operation of the bus protocol and records its
// outcome, so that GetLastError and GetErrorDescription can tell the caller
// what went wrong. Reached directly (DVEK) or by member id (IDispatch).
// The control takes no lock: one member at a time per object.
#include <memory>
#include <span>
#include <string>

#include "buscontrol/vek_commands.h"
#include "buscontrol/error_text_table.h"
#include "buscontrol/vek_automation.h"
#include "platform/dispatch.h"

namespace korvane {

class CVEKCtrl : public DVEK, public IDispatch {
 public:
  CVEKCtrl();
  ~CVEKCtrl() override;
  CVEKCtrl(const CVEKCtrl&) = delete;
  CVEKCtrl& operator=(const CVEKCtrl&) = delete;

  // DVEK
  std::string MethodVersion() const override;
  int16_t GetLastError() override;
  bool OpenCommPort(int16_t sCommPort) override;
  bool SetLocal(int16_t sFamilyAddress, int16_t sDeviceAddress) override;
  bool SetRemote(int16_t sFamilyAddress, int16_t sDeviceAddress) override;
  std::string GetErrorDescription(int16_t sErrorCode) const override;
  Variant IsRemote(int16_t sFamilyAddress, int16_t sDeviceAddress) override;
  Variant IsLocal(int16_t sFamilyAddress, int16_t sDeviceAddress) override;
  bool CloseCommPort() override;
  Variant GetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sSettingID) override;
  bool SetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sID,
                  const Variant& vaValue) override;
  Variant GetPresetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sPresetNr,
                           int16_t sSettingID) override;
  bool SetPresetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sPresetNr,
                        int16_t sSettingID, const Variant& vaValue) override;
  bool SaveSettings(int16_t sFamilyAddress, int16_t sDeviceAddress) override;
  bool RecallPreset(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sPresetNr) override;
  Variant GetMeasurement(int16_t sFamilyAddress, int16_t sDeviceAddress,
                         int16_t sMeasurementID) override;
  bool DoCommand(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sCommandID,
                 int16_t sNrParams, const CommandParams& lParams) override;

  // IDispatch
  HRESULT GetIDOfName(std::string_view name, DispId& id) const override;
  HRESULT Invoke(DispId id, InvokeKind kind, std::span<const Variant> args,
                 Variant& result) override;

  // Events: a sink may listen; no situation of the control fires one today.
  void SetEventSink(std::shared_ptr<DVEKEvents> sink) { m_events = std::move(sink); }
  void FireOnCommError(int16_t sError);

 private:
  void NoteResult(int16_t family, int16_t device, bool succeeded);
  void NoteQueryResult(int16_t family, int16_t device, bool succeeded, int device_error);
  void StoreFailure(int code);
  HRESULT InvokeMember(DispId id, DispatchArgs& args, Variant& result);

  CVekCommands m_bus;
  int16_t m_nLastFamily = 0;
  int16_t m_nLastDevice = 0;
  int32_t m_nLastError = 0;
  CErrorTextTable m_errorTexts;
  std::shared_ptr<DVEKEvents> m_events;
};

// Number of CVEKCtrl objects alive in the process (for DllCanUnloadNow).
long LiveControlCount();

}  // namespace korvane
