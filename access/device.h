#pragma once
// TBaseDevice: the typed front of a tuner's interface. The server never calls
// an interface's numbered operations directly; it wraps the interface in a
// device that knows the value numbers, the variant types and the text forms
// of one tuner family (TFeroloDevice, TDorvexDevice). The base offers what
// every tuner has: open, remote mode, device type, preset recall and raw
// value access, plus the access patterns the family accessors share.
//
// A device lives for one request, one booking action or one poll or scan
// step. It holds the interface by shared_ptr for its whole life, so a tuner
// that gets a new interface (or is deleted) meanwhile never frees the one in
// use. Results are device error codes (interface_errors.h) plus texts; 412
// for an audio channel outside 1 to 3.
//
// Each call that reaches the interface holds the write side of the device's
// own lock around that call (Open and GetErrorText take none). Lock order:
// device, the interface's own lock, the key lock of the port or host.
#include <cstdint>
#include <memory>
#include <string>

#include "model/com_interface.h"
#include "model/thread_save.h"
#include "platform/variant.h"

namespace korvane {

// The audio channel of a channel accessor is outside 1 to 3: nothing sent.
constexpr int kErrAudioChannel = 412;

class TBaseDevice : public TThreadSave {
 public:
  // A device without interface answers kErrNoAccess to every call.
  explicit TBaseDevice(std::shared_ptr<TComInterface> interface);

  const std::shared_ptr<TComInterface>& Interface() const { return interface_; }

  int Open();     // no device lock
  int Connect();  // Open, then SetRemoteMode(true); the first non-zero code
  int SetRemoteMode(bool remote);
  bool GetRemoteMode(int* error = nullptr);
  int ActivatePreset(int32_t preset_nr);
  int ReadMeasurement(int32_t number, Variant& value);
  // preset_nr 0: the live setting; another: that stored preset's setting.
  int ReadValue(int32_t number, Variant& value, int32_t preset_nr = 0);
  int WriteValue(int32_t number, const Variant& value, VarType var_type, int32_t preset_nr = 0);
  std::string GetErrorText(int code);  // no device lock
  // The device type text, trimmed; empty when the read failed.
  int GetDeviceType(std::string& text);

 protected:
  // Access patterns of the family accessors.
  // Text := the value as a decimal integer ("0" when the read failed).
  int GetIntegerValue(int32_t number, std::string& text, int32_t preset_nr = 0);
  // Text := the value as text, trimmed; empty when the read failed.
  int GetNameValue(int32_t number, std::string& text, int32_t preset_nr = 0);
  // Text := "1" when the value is true, else "0".
  int GetBooleanValue(int32_t number, std::string& text, int32_t preset_nr = 0);
  // A variant of var_type made from value (UI1 low 8 bits, I2 low 16 bits).
  int SetIntegerValue(int32_t number, int32_t value, VarType var_type, int32_t preset_nr = 0);
  // The name padded with blanks and cut to exactly 8 characters.
  int SetNameValue(int32_t number, const std::string& name, int32_t preset_nr = 0);
  int SetBooleanValue(int32_t number, bool value, int32_t preset_nr = 0);
  // Writes value only when the tuner reports another one.
  int UpdateValue(int32_t number, int32_t value, VarType var_type);

  // How a measurement text is set when the read fails.
  enum class OnFailure {
    kKeep,   // the text stays as it was
    kEmpty,  // the text becomes empty
    kAlways, // the text of whatever value the read left (empty for none)
  };
  int MeasurementText(int32_t number, std::string& text, OnFailure on_failure);
  // Left and right as decimal integers; a failed left read leaves both.
  int MeasurementPair(int32_t left_number, int32_t right_number, std::string& left,
                      std::string& right);

 private:
  const std::shared_ptr<TComInterface> interface_;
};

// The program's rules for values that come back from a tuner. A text value
// (an SNMP agent answers in texts) counts as a number when it begins with
// one; a text without digits is no number.
bool ValueAsInteger(const Variant& value, int32_t& number);
std::string ValueAsText(const Variant& value);
// The station name as the tuner stores it: 8 characters of Windows-1252,
// padded with blanks.
std::string FixedName(const std::string& name);

}  // namespace korvane
