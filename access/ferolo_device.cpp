/*
 * Implements the radio tuner's accessors on the base device's patterns. Most settings take a
 * preset number, so they reach a stored preset as well as the live setting. ReadRds refreshes a
 * caller's TRds in two groups, and reads each group only when its last read is older than its age
 * limit in seconds.
 */
#include "access/ferolo_device.h"

#include <cmath>

#include "model/interface_errors.h"
#include "model/value_numbers.h"
#include "platform/clock.h"

namespace korvane {

namespace vn = value_number;

namespace {

// Whole seconds between two date-times, in either direction. The values
// are whole milliseconds, so half a millisecond absorbs the rounding of the
// day fraction.
int64_t WholeSecondsBetween(TDateTime a, TDateTime b) {
  // A one-second gap that the day fraction holds as 999.9999 ms becomes 1000.4999 / 1000, which
  // floors to 1, not 0.
  return static_cast<int64_t>(std::floor((std::fabs(a - b) * kMillisecondsPerDay + 0.5) / 1000.0));
}

}  // namespace

int TFeroloDevice::GetName(std::string& text, int32_t preset_nr) {
  return GetNameValue(vn::kFeroloName, text, preset_nr);
}
int TFeroloDevice::SetName(const std::string& name, int32_t preset_nr) {
  return SetNameValue(vn::kFeroloName, name, preset_nr);
}
int TFeroloDevice::GetFrequency(std::string& text, int32_t preset_nr) {
  return GetIntegerValue(vn::kFeroloFrequency, text, preset_nr);
}
int TFeroloDevice::SetFrequency(int32_t value, int32_t preset_nr) {
  // The frequency is written as a 2-byte value, unlike the satellite tuner's 4 bytes.
  return SetIntegerValue(vn::kFeroloFrequency, value, VT_I2, preset_nr);
}
int TFeroloDevice::GetInput(std::string& text, int32_t preset_nr) {
  return GetIntegerValue(vn::kFeroloInput, text, preset_nr);
}
int TFeroloDevice::SetInput(int32_t value, int32_t preset_nr) {
  return SetIntegerValue(vn::kFeroloInput, value, VT_UI1, preset_nr);
}
int TFeroloDevice::GetDisplayMode(std::string& text) { return GetIntegerValue(vn::kDisplayMode, text); }
int TFeroloDevice::SetDisplayMode(int32_t value) { return SetIntegerValue(vn::kDisplayMode, value, VT_UI1); }
int TFeroloDevice::GetIfMpx(std::string& text, int32_t preset_nr) {
  return GetIntegerValue(vn::kFeroloIfMpx, text, preset_nr);
}
int TFeroloDevice::SetIfMpx(int32_t value, int32_t preset_nr) {
  return SetIntegerValue(vn::kFeroloIfMpx, value, VT_UI1, preset_nr);
}
int TFeroloDevice::GetStereoTreshhold(std::string& text, int32_t preset_nr) {
  return GetIntegerValue(vn::kFeroloStereoThreshold, text, preset_nr);
}
int TFeroloDevice::SetStereoTreshhold(int32_t value, int32_t preset_nr) {
  return SetIntegerValue(vn::kFeroloStereoThreshold, value, VT_UI1, preset_nr);
}
int TFeroloDevice::GetTestTone(std::string& text, int32_t preset_nr) {
  return GetBooleanValue(vn::kFeroloTestTone, text, preset_nr);
}
int TFeroloDevice::SetTestTone(bool value, int32_t preset_nr) {
  return SetBooleanValue(vn::kFeroloTestTone, value, preset_nr);
}

int TFeroloDevice::GetAudioLevel(std::string& left, std::string& right) {
  return MeasurementPair(vn::kFeroloLevelLeft, vn::kFeroloLevelRight, left, right);
}
int TFeroloDevice::GetDeviation(std::string& text) {
  // Deviation and signal keep the caller's text on a failed read, while PFC clears it.
  return MeasurementText(vn::kFeroloDeviation, text, OnFailure::kKeep);
}
int TFeroloDevice::GetSignalStrength(std::string& text) {
  return MeasurementText(vn::kFeroloSignal, text, OnFailure::kKeep);
}
int TFeroloDevice::GetPfc(std::string& text) { return MeasurementText(vn::kFeroloPfc, text, OnFailure::kEmpty); }

// An RDS number that could not be read, or that the tuner sent as a text
// without digits, is -1.
int32_t TFeroloDevice::RdsNumber(int32_t number) {
  Variant value;
  int32_t result = -1;
  // Because a failed read also gives -1, a -1 sent by the tuner itself cannot be told apart from a
  // failure.
  if (ReadMeasurement(number, value) != kErrSuccess || !ValueAsInteger(value, result)) return -1;
  return result;
}

std::string TFeroloDevice::RdsText(int32_t number) {
  Variant value;
  return ReadMeasurement(number, value) == kErrSuccess ? ValueAsText(value) : std::string();
}

int TFeroloDevice::ReadRds(TRds& rds, int32_t part_age, int32_t full_age) {
  const TDateTime now = Now();
  // The age is compared strictly: with full_age 10, a group read 10 seconds ago is kept, and one
  // read 11 seconds ago is read again.
  if (WholeSecondsBetween(now, rds.GetFullReadTime()) > full_age) {
    // The time is stamped before the reads, so a group whose reads fail still counts as fresh
    // until its age passes again.
    rds.SetFullReadTime(now);
    rds.SetInt(TRds::kTP, RdsNumber(vn::kRdsTp));
    rds.SetInt(TRds::kPI, RdsNumber(vn::kRdsPi));
    rds.SetInt(TRds::kPTY, RdsNumber(vn::kRdsPty));
  }
  if (WholeSecondsBetween(now, rds.GetPartReadTime()) > part_age) {
    rds.SetPartReadTime(now);
    rds.SetInt(TRds::kTA, RdsNumber(vn::kRdsTa));
    rds.SetInt(TRds::kDI, RdsNumber(vn::kRdsDi));
    rds.SetText(TRds::kPS, RdsText(vn::kRdsPs));
    rds.SetInt(TRds::kMS, RdsNumber(vn::kRdsMs));
    rds.SetText(TRds::kRT, RdsText(vn::kRdsRt));
    rds.SetText(TRds::kTime, RdsText(vn::kRdsTime));
    rds.SetText(TRds::kDate, RdsText(vn::kRdsDate));
  }
  // Always success: failed parts show up in the TRds as -1 or as empty texts.
  return kErrSuccess;
}

}  // namespace korvane
