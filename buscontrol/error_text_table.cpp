/*
 * Maps every error code the bus control can report to its English text through a fixed table of
 * code and text rows. The rows cover the serial port and bus layers' codes, the control's own
 * codes, kVekGenericFailure and kVekInvalidArgument from error_text_table.h plus kVekInvalidValue,
 * and the codes the devices send back in their replies. Lookup is the only entry point and needs
 * no state, so one table object serves any number of callers.
 */
#include "buscontrol/error_text_table.h"

#include "buscontrol/vek_error.h"

namespace korvane {
namespace {

struct ErrorTextRow {
  int code;
  const char* text;
};

// Codes without a row, such as 11 or 206, get an empty text from Lookup; a caller showing errors
// must cope with that.
constexpr ErrorTextRow kRows[] = {
    {0, "No Error"},
    {1, "Invalid COMM port specified."},
    {2, "COMM port not found on the system or is already in use by another application."},
    {3, "Error while configuring COMM port. The COMM timeouts could not be set."},
    {4, "Error while configuring COMM port. Unable to create the receive pipe."},
    {5, "No COMM Port opened."},
    {6, "Device rejected command: Command is only possible when device is REMOTE."},
    {7, "Device rejected command: Device is currently unable to service the command."},
    {8, "The device responded incorrectly to the requested action. please try again."},
    {9, "Device that responded is different from the device for which the action was meant. "},
    {10, "No device did respond to the requested action."},
    {12, "VEK Received corrupted data. Please try again."},
    // The control's own codes beyond those of the bus.
    {kVekInvalidValue, "Invalid value: the value type is not supported, the text is longer than 200 "
         "characters or the parameter count is outside 0 to 8."},
    {kVekGenericFailure, "The requested action failed."},
    {kVekInvalidArgument, "Invalid argument: a parameter has the wrong type or is out of range."},
    // The devices' own codes.
    {100, "Device rejected command: Frame CRC invalid."},
    {101, "Device rejected command: Unsupported interface."},
    {102, "Device rejected command: Invalid command frame format."},
    {103, "Device rejected command: Command not possible when local."},
    {200, "Device rejected command: Preset number not supported."},
    {201, "Device rejected command: Unsupported setting."},
    {202, "Device rejected command: Setting is not part of the device's preset."},
    {203, "Device rejected command: Setting type invalid."},
    {204, "Device rejected command: Setting range error."},
    {205, "Device rejected command: Setting has an invalid Minimum Step size."},
    {300, "Device rejected command: Unsupported measurement."},
    {301, "Device rejected command: Measurement unavailable at the moment."},
    {302, "Device rejected command: Measurement overload."},
    {400, "Device rejected command: Unsupported command."},
    {401, "Device rejected command: Amount of supplied parameters is incorrect."},
    {402, "Device rejected command: Command parameter 1 range error."},
    {403, "Device rejected command: Command parameter 2 range error."},
    {404, "Device rejected command: Command parameter 3 range error."},
    {405, "Device rejected command: Command parameter 4 range error."},
    {406, "Device rejected command: Command parameter 5 range error."},
    {407, "Device rejected command: Command parameter 6 range error."},
    {408, "Device rejected command: Command parameter 7 range error."},
    {409, "Device rejected command: Command parameter 8 range error."},
};

}  // namespace

// Scans the rows from the top in order and returns the first whose code matches, so if two rows
// ever carried the same code, the later one would never be found. The search is linear, which is
// fine for a table of this size and runs once per lookup.
std::string CErrorTextTable::Lookup(int code) const {
  for (const ErrorTextRow& row : kRows) {
    if (row.code == code) return row.text;
  }
  return {};
}

}  // namespace korvane
