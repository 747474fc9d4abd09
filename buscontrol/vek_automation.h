#pragma once
// The automation interface of the VEK bus control (_DVEK; the C++ class drops
// the leading underscore, which C++ keeps for itself) with its member ids, and
// its event interface (_DVEKEvents). Arguments: FAM is the family address
// byte, DEV the device address on the bus; both come as 16-bit numbers.
#include <array>
#include <cstdint>
#include <string>

#include "platform/dispatch.h"
#include "platform/variant.h"

namespace korvane {

enum VekDispId : DispId {
  DISPID_MethodVersion = 1,
  DISPID_GetLastError = 2,
  DISPID_OpenCommPort = 3,
  DISPID_SetLocal = 4,
  DISPID_SetRemote = 5,
  DISPID_GetErrorDescription = 6,
  DISPID_IsRemote = 7,
  DISPID_IsLocal = 8,
  DISPID_CloseCommPort = 9,
  DISPID_GetSetting = 10,
  DISPID_SetSetting = 11,
  DISPID_GetPresetSetting = 12,
  DISPID_SetPresetSetting = 13,
  DISPID_SaveSettings = 14,
  DISPID_RecallPreset = 15,
  DISPID_GetMeasurement = 16,
  DISPID_DoCommand = 17,
};

inline constexpr DispId DISPID_OnCommError = 1;

// The eight 32-bit parameters of DoCommand.
using CommandParams = std::array<int32_t, 8>;

// Members in member-id order. BOOL members return true on success; VARIANT
// members return VT_EMPTY on failure. Failures never throw: the caller asks
// GetLastError.
class DVEK {
 public:
  virtual ~DVEK() = default;

  virtual std::string MethodVersion() const = 0;                               // 1
  virtual int16_t GetLastError() = 0;                                          // 2
  virtual bool OpenCommPort(int16_t sCommPort) = 0;                            // 3
  virtual bool SetLocal(int16_t sFamilyAddress, int16_t sDeviceAddress) = 0;   // 4
  virtual bool SetRemote(int16_t sFamilyAddress, int16_t sDeviceAddress) = 0;  // 5
  virtual std::string GetErrorDescription(int16_t sErrorCode) const = 0;       // 6
  virtual Variant IsRemote(int16_t sFamilyAddress, int16_t sDeviceAddress) = 0;  // 7
  virtual Variant IsLocal(int16_t sFamilyAddress, int16_t sDeviceAddress) = 0;   // 8
  virtual bool CloseCommPort() = 0;                                            // 9
  virtual Variant GetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress,
                             int16_t sSettingID) = 0;                          // 10
  virtual bool SetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sID,
                          const Variant& vaValue) = 0;                         // 11
  virtual Variant GetPresetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress,
                                   int16_t sPresetNr, int16_t sSettingID) = 0;  // 12
  virtual bool SetPresetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress,
                                int16_t sPresetNr, int16_t sSettingID,
                                const Variant& vaValue) = 0;                   // 13
  virtual bool SaveSettings(int16_t sFamilyAddress, int16_t sDeviceAddress) = 0;  // 14
  virtual bool RecallPreset(int16_t sFamilyAddress, int16_t sDeviceAddress,
                            int16_t sPresetNr) = 0;                            // 15
  virtual Variant GetMeasurement(int16_t sFamilyAddress, int16_t sDeviceAddress,
                                 int16_t sMeasurementID) = 0;                  // 16
  virtual bool DoCommand(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sCommandID,
                         int16_t sNrParams, const CommandParams& lParams) = 0;  // 17
};

// Events of the control.
class DVEKEvents {
 public:
  virtual ~DVEKEvents() = default;
  virtual void OnCommError(int16_t sError) = 0;  // DISPID 1
};

}  // namespace korvane
