/*
 * Implements the satellite tuner's accessors as thin calls into the base device's access patterns.
 * Each accessor names a value number and a write type: frequencies and rates go out as 4-byte
 * integers, audio level and PID as 2-byte integers, and the other settings as single bytes.
 * Channel accessors check the channel before any bus access and derive the value number with
 * AudioChannelValue. GetServiceIds walks a list that the tuner hands out one id per read.
 */
#include "access/dorvex_device.h"

#include "model/interface_errors.h"
#include "model/value_numbers.h"
#include "platform/text_util.h"

namespace korvane {

namespace vn = value_number;

namespace {

bool ValidChannel(int channel) { return channel >= 1 && channel <= 3; }

}  // namespace

int TDorvexDevice::GetName(std::string& text) { return GetNameValue(vn::kDorvexName, text); }
int TDorvexDevice::SetName(const std::string& name) { return SetNameValue(vn::kDorvexName, name); }
int TDorvexDevice::GetHeadphone(std::string& text) { return GetIntegerValue(vn::kDorvexHeadphone, text); }
// The headphone value goes out as one byte, so 256 arrives as 0.
int TDorvexDevice::SetHeadphone(int32_t value) { return SetIntegerValue(vn::kDorvexHeadphone, value, VT_UI1); }

int TDorvexDevice::GetFrequency(std::string& text) { return GetIntegerValue(vn::kDorvexFrequency, text); }
int TDorvexDevice::SetFrequency(int32_t value) { return SetIntegerValue(vn::kDorvexFrequency, value, VT_I4); }
// The current frequency is always read first, so an update costs one bus read even when nothing
// changes.
int TDorvexDevice::UpdateFrequency(int32_t value) { return UpdateValue(vn::kDorvexFrequency, value, VT_I4); }

int TDorvexDevice::GetLoFrequency(std::string& text) { return GetIntegerValue(vn::kDorvexLoFrequency, text); }
int TDorvexDevice::SetLoFrequency(int32_t value) { return SetIntegerValue(vn::kDorvexLoFrequency, value, VT_I4); }
int TDorvexDevice::UpdateLoFrequency(int32_t value) { return UpdateValue(vn::kDorvexLoFrequency, value, VT_I4); }

int TDorvexDevice::GetLnb(std::string& text) { return GetIntegerValue(vn::kDorvexLnb, text); }
int TDorvexDevice::SetLnb(int32_t value) { return SetIntegerValue(vn::kDorvexLnb, value, VT_UI1); }
int TDorvexDevice::UpdateLnb(int32_t value) { return UpdateValue(vn::kDorvexLnb, value, VT_UI1); }

int TDorvexDevice::GetPolarisation(std::string& text) { return GetIntegerValue(vn::kDorvexPolarisation, text); }
int TDorvexDevice::SetPolarisation(int32_t value) {
  return SetIntegerValue(vn::kDorvexPolarisation, value, VT_UI1);
}
int TDorvexDevice::UpdatePolarisation(int32_t value) {
  return UpdateValue(vn::kDorvexPolarisation, value, VT_UI1);
}

int TDorvexDevice::GetDemodMode(std::string& text) { return GetIntegerValue(vn::kDorvexDemodMode, text); }
int TDorvexDevice::SetDemodMode(int32_t value) { return SetIntegerValue(vn::kDorvexDemodMode, value, VT_UI1); }
int TDorvexDevice::UpdateDemodMode(int32_t value) { return UpdateValue(vn::kDorvexDemodMode, value, VT_UI1); }

int TDorvexDevice::GetDemodRate(std::string& text) { return GetIntegerValue(vn::kDorvexDemodRate, text); }
int TDorvexDevice::SetDemodRate(int32_t value) { return SetIntegerValue(vn::kDorvexDemodRate, value, VT_I4); }
int TDorvexDevice::UpdateDemodRate(int32_t value) { return UpdateValue(vn::kDorvexDemodRate, value, VT_I4); }

int TDorvexDevice::GetDemodPunctureRate(std::string& text) {
  return GetIntegerValue(vn::kDorvexDemodPuncture, text);
}
int TDorvexDevice::SetDemodPunctureRate(int32_t value) {
  return SetIntegerValue(vn::kDorvexDemodPuncture, value, VT_UI1);
}
int TDorvexDevice::UpdateDemodPunctureRate(int32_t value) {
  return UpdateValue(vn::kDorvexDemodPuncture, value, VT_UI1);
}

// ---- audio channels ---------------------------------------------------------------

int TDorvexDevice::GetAudioMode(std::string& text, int channel) {
  // The check comes first, so an invalid channel sends nothing and leaves the text untouched.
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return GetIntegerValue(AudioChannelValue(kAudioMode, channel), text);
}
int TDorvexDevice::SetAudioMode(int32_t value, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return SetIntegerValue(AudioChannelValue(kAudioMode, channel), value, VT_UI1);
}
int TDorvexDevice::GetAudioLevel(std::string& text, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return GetIntegerValue(AudioChannelValue(kAudioLevel, channel), text);
}
int TDorvexDevice::SetAudioLevel(int32_t value, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  // Level and PID are written as 2-byte values; mode and output are written as one byte.
  return SetIntegerValue(AudioChannelValue(kAudioLevel, channel), value, VT_I2);
}
int TDorvexDevice::GetAudioOut(std::string& text, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return GetIntegerValue(AudioChannelValue(kAudioOutput, channel), text);
}
int TDorvexDevice::SetAudioOut(int32_t value, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return SetIntegerValue(AudioChannelValue(kAudioOutput, channel), value, VT_UI1);
}
int TDorvexDevice::GetAudioPidmodePid(std::string& text, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return GetIntegerValue(AudioChannelValue(kAudioPid, channel), text);
}
int TDorvexDevice::SetAudioPidmodePid(int32_t value, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return SetIntegerValue(AudioChannelValue(kAudioPid, channel), value, VT_I2);
}
int TDorvexDevice::GetAudioVolume(std::string& left, std::string& right, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  // Volume takes two measurement reads, left then right, with both value numbers derived from the
  // channel.
  return MeasurementPair(AudioChannelValue(kAudioVolumeLeft, channel),
                         AudioChannelValue(kAudioVolumeRight, channel), left, right);
}
int TDorvexDevice::GetAudioInfo(std::string& text, int channel) {
  if (!ValidChannel(channel)) return kErrAudioChannel;
  return MeasurementText(AudioChannelValue(kAudioInformation, channel), text, OnFailure::kAlways);
}

// ---- measurements -----------------------------------------------------------------

int TDorvexDevice::GetCToN(std::string& text) {
  // These measurements replace the text even after a failed read, whereas the radio tuner's
  // deviation and signal keep it.
  return MeasurementText(vn::kDorvexCarrierToNoise, text, OnFailure::kAlways);
}
int TDorvexDevice::GetBer(std::string& text) {
  return MeasurementText(vn::kDorvexBitErrorRate, text, OnFailure::kAlways);
}
int TDorvexDevice::GetTsRate(std::string& text) {
  return MeasurementText(vn::kDorvexStreamRate, text, OnFailure::kAlways);
}

int TDorvexDevice::GetServiceIds(std::string& text) {
  // The text is cleared first, so a failing first read gives an empty list.
  text.clear();
  std::string first;
  Variant value;
  int count = 0;
  int code = ReadMeasurement(vn::kDorvexFirstServiceId, value);
  while (code == kErrSuccess) {
    const std::string id = ValueAsText(value);
    // A tuner that wraps its list starts again at the first id, and seeing it again ends the loop:
    // ids "7", "9", "7" give "7~9".
    if (count > 0 && id == first) break;
    if (count == 0) first = id;
    if (!text.empty()) text += "~";
    text += id;
    // The cap ends the list even when no id repeats, for a tuner that keeps answering new ids.
    if (++count == kMaxServiceIds) break;
    value = Variant();
    code = ReadMeasurement(vn::kDorvexNextServiceId, value);
  }
  // Trim acts on the whole joined text, not on each id.
  text = Trim(text);
  // The read code is not returned; a failed read only ends the list.
  return kErrSuccess;
}

}  // namespace korvane
