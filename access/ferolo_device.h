#pragma once
// TFeroloDevice: the accessors of an FM tuner. preset_nr 0 means the live
// settings, any other number the tuner's stored preset of that number.
// ReadRds refreshes the tuner's RDS data in two groups, each only when it is
// older than the given age.
#include <cstdint>
#include <string>

#include "access/device.h"
#include "model/rds.h"

namespace korvane {

class TFeroloDevice : public TBaseDevice {
 public:
  using TBaseDevice::TBaseDevice;

  int GetName(std::string& text, int32_t preset_nr = 0);
  int SetName(const std::string& name, int32_t preset_nr = 0);
  int GetFrequency(std::string& text, int32_t preset_nr = 0);
  int SetFrequency(int32_t value, int32_t preset_nr = 0);
  int GetInput(std::string& text, int32_t preset_nr = 0);
  int SetInput(int32_t value, int32_t preset_nr = 0);
  int GetDisplayMode(std::string& text);
  int SetDisplayMode(int32_t value);
  int GetIfMpx(std::string& text, int32_t preset_nr = 0);
  int SetIfMpx(int32_t value, int32_t preset_nr = 0);
  int GetStereoTreshhold(std::string& text, int32_t preset_nr = 0);
  int SetStereoTreshhold(int32_t value, int32_t preset_nr = 0);
  int GetTestTone(std::string& text, int32_t preset_nr = 0);
  int SetTestTone(bool value, int32_t preset_nr = 0);

  // Refreshes TP, PI and PTY when the last full read is more than full_age
  // seconds away, TA, DI, PS, MS, RT, time and date when the last part read
  // is more than part_age seconds away. A failed number is stored as -1, a
  // failed text as the empty text. Always 0.
  int ReadRds(TRds& rds, int32_t part_age, int32_t full_age);

  int GetAudioLevel(std::string& left, std::string& right);
  int GetDeviation(std::string& text);       // text kept on failure
  int GetSignalStrength(std::string& text);  // text kept on failure
  int GetPfc(std::string& text);             // empty on failure

 private:
  int32_t RdsNumber(int32_t number);
  std::string RdsText(int32_t number);
};

}  // namespace korvane
