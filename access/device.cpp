/*
 * Every call that reaches the interface takes the device's write lock and forwards the call, or
 * answers kErrNoAccess when there is no interface. The access patterns read and write through
 * ReadValue, WriteValue and ReadMeasurement. They turn the variants that come back into the text
 * forms the family accessors return, by way of ValueAsInteger and ValueAsText.
 */
#include "access/device.h"

#include <utility>

#include "model/interface_errors.h"
#include "model/value_conversion.h"
#include "model/value_numbers.h"
#include "model/text_helpers.h"
#include "platform/cp1252.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

constexpr size_t kNameLength = 8;

}  // namespace

bool ValueAsInteger(const Variant& value, int32_t& number) {
  switch (value.Type()) {
    // An empty variant is no number, so a read that left nothing is never taken as 0.
    case VT_EMPTY:
      return false;
    case VT_UI1:
      number = value.UI1Value();
      return true;
    case VT_I2:
      number = value.I2Value();
      return true;
    case VT_I4:
      number = value.I4Value();
      return true;
    case VT_BOOL:
      number = value.BoolValue() ? 1 : 0;
      return true;
    default:
      break;
  }
  // A text is a number when it begins with one; two defaults tell a text
  // without digits from one that reads as either default.
  const std::string text = TextFromVar(value);
  const int32_t first = TextToInt(text, 0);
  // Example: "abc" reads as 0 with default 0 and as 1 with default 1, so it is rejected; "0" reads
  // as 0 under both defaults and is accepted; "42" gives 42.
  if (first == 0 && TextToInt(text, 1) == 1) return false;
  number = first;
  return true;
}

std::string ValueAsText(const Variant& value) { return TextFromVar(value); }

std::string FixedName(const std::string& name) {
  std::string bytes = Utf8ToCp1252(name);
  // The cut and the padding work on Windows-1252 bytes, so 8 counts single-byte characters, not
  // UTF-8 bytes; "Radio" becomes "Radio" followed by three blanks.
  bytes.resize(kNameLength, ' ');
  return Cp1252ToUtf8(bytes);
}

TBaseDevice::TBaseDevice(std::shared_ptr<TComInterface> interface) : interface_(std::move(interface)) {}

int TBaseDevice::Open() { return interface_ ? interface_->Open() : kErrNoAccess; }

int TBaseDevice::Connect() {
  const int code = Open();
  // Remote mode is only asked for after a successful open; a failed open returns its own code.
  return code != kErrSuccess ? code : SetRemoteMode(true);
}

int TBaseDevice::SetRemoteMode(bool remote) {
  WriteGuard guard(Sync());
  return interface_ ? interface_->SetRemoteMode(remote) : kErrNoAccess;
}

bool TBaseDevice::GetRemoteMode(int* error) {
  WriteGuard guard(Sync());
  if (interface_) return interface_->GetRemoteMode(error);
  if (error) *error = kErrNoAccess;
  return false;
}

int TBaseDevice::ActivatePreset(int32_t preset_nr) {
  WriteGuard guard(Sync());
  return interface_ ? interface_->ActivatePreset(preset_nr) : kErrNoAccess;
}

int TBaseDevice::ReadMeasurement(int32_t number, Variant& value) {
  WriteGuard guard(Sync());
  return interface_ ? interface_->ReadMeasurement(number, value) : kErrNoAccess;
}

int TBaseDevice::ReadValue(int32_t number, Variant& value, int32_t preset_nr) {
  WriteGuard guard(Sync());
  if (!interface_) return kErrNoAccess;
  return preset_nr == 0 ? interface_->ReadSetting(number, value)
                        : interface_->ReadPresetSetting(number, preset_nr, value);
}

int TBaseDevice::WriteValue(int32_t number, const Variant& value, VarType var_type, int32_t preset_nr) {
  WriteGuard guard(Sync());
  if (!interface_) return kErrNoAccess;
  return preset_nr == 0 ? interface_->WriteSetting(number, value, var_type)
                        : interface_->WritePresetSetting(number, preset_nr, value, var_type);
}

std::string TBaseDevice::GetErrorText(int code) {
  return interface_ ? interface_->GetErrorText(code) : InterfaceErrorText(code);
}

int TBaseDevice::GetDeviceType(std::string& text) {
  Variant value;
  const int code = ReadMeasurement(value_number::kDeviceType, value);
  text = code == kErrSuccess ? Trim(ValueAsText(value)) : std::string();
  return code;
}

// ---- access patterns ----------------------------------------------------------

// A text that is no number is no valid answer: code 1, so a garbage text is
// never taken for a valid 0.
int TBaseDevice::GetIntegerValue(int32_t number, std::string& text, int32_t preset_nr) {
  Variant value;
  int code = ReadValue(number, value, preset_nr);
  int32_t result = 0;
  // A read that succeeds but holds no number becomes kErrSnmpNoAnswer, and the text is then "0",
  // as for any failed read.
  if (code == kErrSuccess && !ValueAsInteger(value, result)) code = kErrSnmpNoAnswer;
  text = std::to_string(code == kErrSuccess ? result : 0);
  return code;
}

int TBaseDevice::GetNameValue(int32_t number, std::string& text, int32_t preset_nr) {
  Variant value;
  const int code = ReadValue(number, value, preset_nr);
  text = code == kErrSuccess ? Trim(ValueAsText(value)) : std::string();
  return code;
}

int TBaseDevice::GetBooleanValue(int32_t number, std::string& text, int32_t preset_nr) {
  Variant value;
  const int code = ReadValue(number, value, preset_nr);
  int32_t result = 0;
  // A failed read or a value that is no number reads as off, but the read's code is still
  // returned, so only the code tells off from failure.
  const bool on = code == kErrSuccess && ValueAsInteger(value, result) && result != 0;
  text = on ? "1" : "0";
  return code;
}

int TBaseDevice::SetIntegerValue(int32_t number, int32_t value, VarType var_type, int32_t preset_nr) {
  Variant typed;
  switch (var_type) {
    case VT_UI1:
      // Only the low byte is sent: 300 (0x12C) becomes 44.
      typed = Variant::UI1(static_cast<uint8_t>(value & 0xFF));
      break;
    case VT_I2:
      // The low 16 bits are taken as signed: 40000 becomes -25536.
      typed = Variant::I2(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
      break;
    default:
      typed = Variant::I4(value);
      // Any other requested type is sent as a 4-byte integer, and the type passed on is set to
      // match.
      var_type = VT_I4;
      break;
  }
  return WriteValue(number, typed, var_type, preset_nr);
}

int TBaseDevice::SetNameValue(int32_t number, const std::string& name, int32_t preset_nr) {
  return WriteValue(number, Variant::Bstr(FixedName(name)), VT_BSTR, preset_nr);
}

int TBaseDevice::SetBooleanValue(int32_t number, bool value, int32_t preset_nr) {
  return WriteValue(number, Variant::Bool(value), VT_BOOL, preset_nr);
}

int TBaseDevice::UpdateValue(int32_t number, int32_t value, VarType var_type) {
  std::string current;
  const int code = GetIntegerValue(number, current);
  if (code != kErrSuccess) return code;
  // The current value comes back as decimal text, so it is compared with the wanted value's
  // decimal text; a match writes nothing and reports success.
  if (current == std::to_string(value)) return kErrSuccess;
  return SetIntegerValue(number, value, var_type);
}

int TBaseDevice::MeasurementText(int32_t number, std::string& text, OnFailure on_failure) {
  Variant value;
  const int code = ReadMeasurement(number, value);
  // kKeep reaches neither branch, so the caller's text stays untouched.
  if (code == kErrSuccess || on_failure == OnFailure::kAlways) {
    text = ValueAsText(value);
  } else if (on_failure == OnFailure::kEmpty) {
    text.clear();
  }
  return code;
}

int TBaseDevice::MeasurementPair(int32_t left_number, int32_t right_number, std::string& left,
                                 std::string& right) {
  Variant value;
  int32_t number = 0;
  int code = ReadMeasurement(left_number, value);
  if (code == kErrSuccess && !ValueAsInteger(value, number)) code = kErrSnmpNoAnswer;
  if (code != kErrSuccess) return code;
  left = std::to_string(number);
  // Cleared before reuse, so the right read starts from an empty variant like the left one.
  value = Variant();
  code = ReadMeasurement(right_number, value);
  if (code == kErrSuccess && !ValueAsInteger(value, number)) code = kErrSnmpNoAnswer;
  // A failed right read leaves the right text as it was, while the left text already holds the new
  // value.
  if (code == kErrSuccess) right = std::to_string(number);
  return code;
}

}  // namespace korvane
