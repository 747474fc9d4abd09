#pragma once
// TDorvexDevice: the accessors of a satellite tuner, all on its live
// settings. The Update members write a value only when the tuner reports
// another one (the booking preparation uses them). The channel members take
// an audio channel 1 to 3; another channel gives 412 and sends nothing.
#include <cstdint>
#include <string>

#include "access/device.h"

namespace korvane {

class TDorvexDevice : public TBaseDevice {
 public:
  using TBaseDevice::TBaseDevice;

  // Longest service-id list read at once: a tuner that keeps answering the
  // next id (one that wraps its list round) cannot hold the bus for ever.
  static constexpr int kMaxServiceIds = 256;

  int GetName(std::string& text);
  int SetName(const std::string& name);
  int GetHeadphone(std::string& text);
  int SetHeadphone(int32_t value);
  int GetFrequency(std::string& text);
  int SetFrequency(int32_t value);
  int UpdateFrequency(int32_t value);
  int GetLoFrequency(std::string& text);
  int SetLoFrequency(int32_t value);
  int UpdateLoFrequency(int32_t value);
  int GetLnb(std::string& text);
  int SetLnb(int32_t value);
  int UpdateLnb(int32_t value);
  int GetPolarisation(std::string& text);
  int SetPolarisation(int32_t value);
  int UpdatePolarisation(int32_t value);
  int GetDemodMode(std::string& text);
  int SetDemodMode(int32_t value);
  int UpdateDemodMode(int32_t value);
  int GetDemodRate(std::string& text);
  int SetDemodRate(int32_t value);
  int UpdateDemodRate(int32_t value);
  int GetDemodPunctureRate(std::string& text);
  int SetDemodPunctureRate(int32_t value);
  int UpdateDemodPunctureRate(int32_t value);

  int GetAudioMode(std::string& text, int channel);
  int SetAudioMode(int32_t value, int channel);
  int GetAudioLevel(std::string& text, int channel);
  int SetAudioLevel(int32_t value, int channel);
  int GetAudioOut(std::string& text, int channel);
  int SetAudioOut(int32_t value, int channel);
  int GetAudioPidmodePid(std::string& text, int channel);
  int SetAudioPidmodePid(int32_t value, int channel);
  int GetAudioVolume(std::string& left, std::string& right, int channel);
  int GetAudioInfo(std::string& text, int channel);

  int GetCToN(std::string& text);
  int GetBer(std::string& text);
  int GetTsRate(std::string& text);
  // The service ids joined by "~", up to the first read that fails, at most
  // kMaxServiceIds, and ending before an id that repeats the first. Always 0.
  int GetServiceIds(std::string& text);
};

}  // namespace korvane
