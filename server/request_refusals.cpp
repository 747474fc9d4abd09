/*
 * Forwards each refused or served tuner request to one RefusalSpell, which returns the line to
 * log.
 */
#include "server/request_refusals.h"

namespace korvane {

std::string RequestRefusals::Refused(Reason reason, const std::string& request, const std::string& why) {
  return spell_.Refused(static_cast<int>(reason), request + " refused: " + why);
}

std::string RequestRefusals::Served() { return spell_.Served(); }

}  // namespace korvane
