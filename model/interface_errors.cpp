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
    default:
      return "";
  }
}

}  // namespace korvane
