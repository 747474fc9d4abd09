/*
 * Maps this layer's error codes to user texts and sorts codes into the unreachable group; every
 * code outside 900..903 gets the empty text.
 */
#include "model/interface_errors.h"

namespace korvane {

std::string InterfaceErrorText(int code) {
  switch (code) {
    case kErrInvalidAddress:
      return "Invalid tuner address, nothing was sent.";
    case kErrNoAccess:
      return "This program has no access to tuners.";
    case kErrNoBusControl:
      return "The bus control VEK is not installed or cannot be started, nothing was sent.";
    case kErrPortUnavailable:
      return "The COM port of the bus cannot be opened (missing, gone or in use), nothing was sent.";
    default:
      return "";
  }
}

// kErrInvalidAddress (900) and kErrSnmpNoAnswer (1) are outside this group, so both read as
// reachable.
bool IsUnreachableCode(int code) {
  return code == kErrUnreachable || code == kErrNoBusControl || code == kErrPortUnavailable ||
         code == kErrNoAccess;
}

}  // namespace korvane
