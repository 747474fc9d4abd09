/*
 * Implements the DVEK automation members on the bus object m_bus, plus the name and id dispatch
 * that maps generic calls onto them. Each member runs one bus operation and then records the
 * addressed family, device and outcome, so GetLastError reports the last call's code. When that
 * code is 11, GetLastError asks the last addressed device for its own code. Invoke handles
 * MethodVersion itself and checks ids and property puts. InvokeMember checks argument counts and
 * converts arguments to integers before calling the member. Values move between Variant and
 * VekValue through ToBusValue and FromBusValue.
 */
#include "buscontrol/vek_ctrl.h"

#include <atomic>
#include <iterator>
#include <variant>

#include "buscontrol/vek_error.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

// Constructed minus destroyed controls; atomic, so controls made and destroyed on different
// threads do not lose counts.
std::atomic<long> g_live_controls{0};

constexpr const char* kMethodVersion = "V001";

struct MemberName {
  DispId id;
  const char* name;
};

// GetIDOfName searches this table linearly, so the lookup does not depend on the order of the
// entries.
constexpr MemberName kMembers[] = {
    {DISPID_MethodVersion, "MethodVersion"},
    {DISPID_GetLastError, "GetLastError"},
    {DISPID_OpenCommPort, "OpenCommPort"},
    {DISPID_SetLocal, "SetLocal"},
    {DISPID_SetRemote, "SetRemote"},
    {DISPID_GetErrorDescription, "GetErrorDescription"},
    {DISPID_IsRemote, "IsRemote"},
    {DISPID_IsLocal, "IsLocal"},
    {DISPID_CloseCommPort, "CloseCommPort"},
    {DISPID_GetSetting, "GetSetting"},
    {DISPID_SetSetting, "SetSetting"},
    {DISPID_GetPresetSetting, "GetPresetSetting"},
    {DISPID_SetPresetSetting, "SetPresetSetting"},
    {DISPID_SaveSettings, "SaveSettings"},
    {DISPID_RecallPreset, "RecallPreset"},
    {DISPID_GetMeasurement, "GetMeasurement"},
    {DISPID_DoCommand, "DoCommand"},
};

// The family address goes on the line as the 8-bit value the caller gives.
uint8_t Family(int16_t value) { return static_cast<uint8_t>(value); }

// Setting values as the bus carries them; a type the bus cannot carry
// becomes "no value", which the bus layer refuses without sending.
VekValue ToBusValue(const Variant& value) {
  switch (value.Type()) {
    case VT_BOOL: return value.BoolValue();
    case VT_UI1: return value.UI1Value();
    case VT_I2: return value.I2Value();
    case VT_I4: return value.I4Value();
    case VT_BSTR: return value.BstrValue();
    default: return std::monostate{};
  }
}

// Inverse of ToBusValue: monostate gives an empty Variant, the same as the failure result, so only
// GetLastError (0 on success) tells the two apart.
Variant FromBusValue(const VekValue& value) {
  struct Visitor {
    Variant operator()(std::monostate) const { return Variant(); }
    Variant operator()(bool v) const { return Variant::Bool(v); }
    Variant operator()(uint8_t v) const { return Variant::UI1(v); }
    Variant operator()(int16_t v) const { return Variant::I2(v); }
    Variant operator()(int32_t v) const { return Variant::I4(v); }
    Variant operator()(const std::string& v) const { return Variant::Bstr(v); }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace

// A snapshot of the counter, which may change as soon as it is read.
long LiveControlCount() { return g_live_controls.load(); }

CVEKCtrl::CVEKCtrl() { ++g_live_controls; }

CVEKCtrl::~CVEKCtrl() { --g_live_controls; }

// ---- bookkeeping -----------------------------------------------------------

void CVEKCtrl::StoreFailure(int code) {
  // A failure must never read as success: a layer that left no code gets
  // the generic one.
  m_nLastError = code != 0 ? code : kVekGenericFailure;
}

// The address is kept even on failure, so GetLastError's VEKE? follow-up goes to the device that
// refused the frame.
void CVEKCtrl::NoteResult(int16_t family, int16_t device, bool succeeded) {
  m_nLastFamily = family;
  m_nLastDevice = device;
  if (succeeded) m_nLastError = 0;
  else StoreFailure(m_bus.GetErrorCode());
}

void CVEKCtrl::NoteQueryResult(int16_t family, int16_t device, bool succeeded,
                               int device_error) {
  NoteResult(family, device, succeeded);
  // Swaps code 13 for the device's own code, so a device code of 42 is stored as 42. A device code
  // of 0 becomes the generic failure through StoreFailure.
  if (!succeeded && m_bus.GetErrorCode() == kVekDeviceErrorRecord) StoreFailure(device_error);
}

void CVEKCtrl::FireOnCommError(int16_t sError) {
  // Without an event sink the event is dropped.
  if (m_events) m_events->OnCommError(sError);
}

// ---- members ---------------------------------------------------------------

std::string CVEKCtrl::MethodVersion() const { return kMethodVersion; }

int16_t CVEKCtrl::GetLastError() {
  // Only code 11 triggers a query. Once the device's code replaces it, later calls return that
  // code without asking again.
  if (m_nLastError == kVekFrameRefused) {
    // The device refused the last data frame: ask it for its own code. On
    // failure the code stays 11 and the next call asks again.
    int device_code = 0;
    if (m_bus.QueryDeviceError(Family(m_nLastFamily), m_nLastDevice, device_code)) {
      StoreFailure(device_code);
    }
  }
  return static_cast<int16_t>(m_nLastError);
}

bool CVEKCtrl::OpenCommPort(int16_t sCommPort) {
  bool ok = m_bus.OpenPort(sCommPort);
  // Open and close are not addressed, so the stored address is reset to 0.
  NoteResult(0, 0, ok);
  return ok;
}

bool CVEKCtrl::CloseCommPort() {
  bool ok = m_bus.ClosePort();
  // Without an open port this reports the code of the last failed open, 0
  // when none failed: callers must not take a false result with code 0 for
  // success.
  m_nLastFamily = 0;
  m_nLastDevice = 0;
  // Unlike NoteResult, this does not go through StoreFailure, so a code of 0 can stay stored.
  m_nLastError = ok ? 0 : m_bus.GetErrorCode();
  return ok;
}

bool CVEKCtrl::SetLocal(int16_t sFamilyAddress, int16_t sDeviceAddress) {
  // Family keeps only the low 8 bits, so 0x0105 goes out as 0x05; the device address is passed on
  // unchanged as an int.
  bool ok = m_bus.SendSetLocal(Family(sFamilyAddress), sDeviceAddress);
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  return ok;
}

bool CVEKCtrl::SetRemote(int16_t sFamilyAddress, int16_t sDeviceAddress) {
  bool ok = m_bus.SendSetRemote(Family(sFamilyAddress), sDeviceAddress);
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  return ok;
}

std::string CVEKCtrl::GetErrorDescription(int16_t sErrorCode) const {
  return m_errorTexts.Lookup(sErrorCode);
}

Variant CVEKCtrl::IsRemote(int16_t sFamilyAddress, int16_t sDeviceAddress) {
  bool remote = false;
  bool ok = m_bus.QueryIsRemote(Family(sFamilyAddress), sDeviceAddress, remote);
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  // A failed query returns an empty Variant, not false; the reason is in GetLastError.
  return ok ? Variant::Bool(remote) : Variant();
}

Variant CVEKCtrl::IsLocal(int16_t sFamilyAddress, int16_t sDeviceAddress) {
  bool local = false;
  bool ok = m_bus.QueryIsLocal(Family(sFamilyAddress), sDeviceAddress, local);
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  return ok ? Variant::Bool(local) : Variant();
}

Variant CVEKCtrl::GetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress,
                             int16_t sSettingID) {
  // Preset 0 is the live settings, so the plain setting members are preset queries on preset 0.
  return GetPresetSetting(sFamilyAddress, sDeviceAddress, 0, sSettingID);
}

bool CVEKCtrl::SetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sID,
                          const Variant& vaValue) {
  return SetPresetSetting(sFamilyAddress, sDeviceAddress, 0, sID, vaValue);
}

Variant CVEKCtrl::GetPresetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress,
                                   int16_t sPresetNr, int16_t sSettingID) {
  VekValue value;
  int device_error = 0;
  // Negative ids and presets wrap modulo 65536, so -1 goes out as 65535.
  bool ok = m_bus.QuerySetting(Family(sFamilyAddress), sDeviceAddress,
                               static_cast<uint16_t>(sPresetNr), static_cast<uint16_t>(sSettingID),
                               value, device_error);
  NoteQueryResult(sFamilyAddress, sDeviceAddress, ok, device_error);
  return ok ? FromBusValue(value) : Variant();
}

bool CVEKCtrl::SetPresetSetting(int16_t sFamilyAddress, int16_t sDeviceAddress,
                                int16_t sPresetNr, int16_t sSettingID, const Variant& vaValue) {
  bool ok = m_bus.SendSetting(Family(sFamilyAddress), sDeviceAddress,
                              static_cast<uint16_t>(sPresetNr), static_cast<uint16_t>(sSettingID),
                              ToBusValue(vaValue));
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  return ok;
}

bool CVEKCtrl::SaveSettings(int16_t sFamilyAddress, int16_t sDeviceAddress) {
  bool ok = m_bus.SendSaveSettings(Family(sFamilyAddress), sDeviceAddress);
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  return ok;
}

bool CVEKCtrl::RecallPreset(int16_t sFamilyAddress, int16_t sDeviceAddress,
                            int16_t sPresetNr) {
  bool ok = m_bus.SendRecallPreset(Family(sFamilyAddress), sDeviceAddress,
                                   static_cast<uint16_t>(sPresetNr));
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  return ok;
}

Variant CVEKCtrl::GetMeasurement(int16_t sFamilyAddress, int16_t sDeviceAddress,
                                 int16_t sMeasurementID) {
  VekValue value;
  int device_error = 0;
  bool ok = m_bus.QueryMeasurement(Family(sFamilyAddress), sDeviceAddress,
                                   static_cast<uint16_t>(sMeasurementID), value, device_error);
  NoteQueryResult(sFamilyAddress, sDeviceAddress, ok, device_error);
  return ok ? FromBusValue(value) : Variant();
}

bool CVEKCtrl::DoCommand(int16_t sFamilyAddress, int16_t sDeviceAddress, int16_t sCommandID,
                         int16_t sNrParams, const CommandParams& lParams) {
  // sNrParams is range-checked by the bus layer (0..8, else 14); the eight parameters are always
  // supplied in full.
  bool ok = m_bus.SendDeviceCommand(Family(sFamilyAddress), sDeviceAddress,
                                    static_cast<uint16_t>(sCommandID), sNrParams, lParams);
  NoteResult(sFamilyAddress, sDeviceAddress, ok);
  return ok;
}

// ---- dispatch --------------------------------------------------------------

HRESULT CVEKCtrl::GetIDOfName(std::string_view name, DispId& id) const {
  // Names compare case-insensitively, so "getsetting" finds GetSetting; on a miss the id is
  // DISPID_UNKNOWN.
  for (const MemberName& member : kMembers) {
    if (EqualsIgnoreCase(name, member.name)) {
      id = member.id;
      return S_OK;
    }
  }
  id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT CVEKCtrl::Invoke(DispId id, InvokeKind kind, std::span<const Variant> args,
                         Variant& result) {
  // The result is cleared first, so every error path returns an empty Variant.
  result = Variant();
  if (id == DISPID_MethodVersion) {
    // A read-only property.
    if (kind == InvokeKind::PropertyPut) return CTL_E_SETNOTSUPPORTED;
    if (!args.empty()) return DISP_E_BADPARAMCOUNT;
    result = Variant::Bstr(MethodVersion());
    return S_OK;
  }
  // Ids outside 2..17 stop here, which keeps the kArgCounts[id] lookup in InvokeMember in range.
  if (id < DISPID_GetLastError || id > DISPID_DoCommand) return DISP_E_MEMBERNOTFOUND;
  if (kind == InvokeKind::PropertyPut) return DISP_E_MEMBERNOTFOUND;
  DispatchArgs reader(args);
  HRESULT hr = InvokeMember(id, reader, result);
  // Only argument conversion errors set the last error (invalid argument); a wrong argument count
  // leaves it as it was.
  if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) StoreFailure(kVekInvalidArgument);
  return hr;
}

HRESULT CVEKCtrl::InvokeMember(DispId id, DispatchArgs& args, Variant& result) {
  // Number of arguments of each member, by member id (index 0 unused).
  static constexpr size_t kArgCounts[] = {0, 0, 0, 1, 2, 2, 1, 2, 2, 0, 3, 4, 4, 5, 2, 3, 3, 12};
  // The count is checked before any conversion, so a short call never reads a missing argument.
  if (HRESULT hr = args.ExpectCount(kArgCounts[id]); Failed(hr)) return hr;

  int16_t fam = 0, dev = 0, a = 0, b = 0;
  // Members with FAM and DEV read them first.
  const bool addressed = id != DISPID_GetLastError && id != DISPID_OpenCommPort &&
                         id != DISPID_GetErrorDescription && id != DISPID_CloseCommPort;
  // Only GetLastError, OpenCommPort, GetErrorDescription and CloseCommPort skip the FAM and DEV
  // arguments at indices 0 and 1.
  if (addressed && !(args.GetI2(0, fam) && args.GetI2(1, dev))) return args.Error();

  switch (id) {
    case DISPID_GetLastError:
      result = Variant::I2(GetLastError());
      return S_OK;
    case DISPID_OpenCommPort:
      if (!args.GetI2(0, a)) return args.Error();
      result = Variant::Bool(OpenCommPort(a));
      return S_OK;
    case DISPID_SetLocal:
      result = Variant::Bool(SetLocal(fam, dev));
      return S_OK;
    case DISPID_SetRemote:
      result = Variant::Bool(SetRemote(fam, dev));
      return S_OK;
    case DISPID_GetErrorDescription:
      if (!args.GetI2(0, a)) return args.Error();
      result = Variant::Bstr(GetErrorDescription(a));
      return S_OK;
    case DISPID_IsRemote:
      result = IsRemote(fam, dev);
      return S_OK;
    case DISPID_IsLocal:
      result = IsLocal(fam, dev);
      return S_OK;
    case DISPID_CloseCommPort:
      result = Variant::Bool(CloseCommPort());
      return S_OK;
    case DISPID_GetSetting:
      if (!args.GetI2(2, a)) return args.Error();
      result = GetSetting(fam, dev, a);
      return S_OK;
    case DISPID_SetSetting:
      if (!args.GetI2(2, a)) return args.Error();
      // The value argument goes on as the raw Variant; its type is checked only by ToBusValue.
      result = Variant::Bool(SetSetting(fam, dev, a, args.Get(3)));
      return S_OK;
    case DISPID_GetPresetSetting:
      if (!(args.GetI2(2, a) && args.GetI2(3, b))) return args.Error();
      result = GetPresetSetting(fam, dev, a, b);
      return S_OK;
    case DISPID_SetPresetSetting:
      if (!(args.GetI2(2, a) && args.GetI2(3, b))) return args.Error();
      result = Variant::Bool(SetPresetSetting(fam, dev, a, b, args.Get(4)));
      return S_OK;
    case DISPID_SaveSettings:
      result = Variant::Bool(SaveSettings(fam, dev));
      return S_OK;
    case DISPID_RecallPreset:
      if (!args.GetI2(2, a)) return args.Error();
      result = Variant::Bool(RecallPreset(fam, dev, a));
      return S_OK;
    case DISPID_GetMeasurement:
      if (!args.GetI2(2, a)) return args.Error();
      result = GetMeasurement(fam, dev, a);
      return S_OK;
    case DISPID_DoCommand: {
      if (!(args.GetI2(2, a) && args.GetI2(3, b))) return args.Error();
      CommandParams params{};
      // All eight parameters must convert to 32-bit, even those beyond the count, since all twelve
      // arguments are required.
      for (size_t i = 0; i < params.size(); ++i) {
        if (!args.GetI4(4 + i, params[i])) return args.Error();
      }
      result = Variant::Bool(DoCommand(fam, dev, a, b, params));
      return S_OK;
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace korvane
