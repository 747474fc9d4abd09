#pragma once
// Error codes of the bus control's own layers (serial port, frames, commands).
// Codes 100 and above are the devices' own codes and come from the device.
namespace korvane {

enum VekErrorCode : int {
  kVekNoError = 0,
  kVekInvalidPort = 1,        // port number outside 1..8
  kVekPortNotFound = 2,       // device cannot be opened, or is in use
  kVekPortConfig = 3,         // the port's current settings cannot be read
  kVekReceiveBuffer = 4,      // receive buffer or reader thread cannot be set up
  kVekNoPortOpen = 5,         // a transaction on a closed port
  kVekNotRemote = 6,          // has a text, but nothing produces it
  kVekDeviceBusy = 7,         // device answered 10 3B
  kVekBadAnswer = 8,          // answer malformed, unknown or too long
  kVekWrongDevice = 9,        // echoed family or device byte differs
  kVekNoAnswer = 10,          // a byte of an expected answer did not arrive in time
  kVekFrameRefused = 11,      // device answered the data frame with 10 15
  kVekCorruptedData = 12,     // reply's first check byte wrong
  kVekDeviceErrorRecord = 13, // device answered a query with an error record
  // Our own: a value the bus cannot carry was refused before anything was
  // sent (unsupported value type, text too long, command parameter count).
  kVekInvalidValue = 14,
};

}  // namespace korvane
