#include "server/request_refusals.h"

namespace korvane {

std::string RequestRefusals::Refused(Reason reason, const std::string& request, const std::string& why) {
  std::lock_guard guard(mutex_);
  ++refused_;
  refusing_ = true;
  if (reason == reason_) return {};
  reason_ = reason;
  return request + " refused: " + why + "; further tuner requests refused for this reason are not logged";
}

std::string RequestRefusals::Served() {
  if (!refusing_) return {};
  std::lock_guard guard(mutex_);
  if (reason_ == Reason::kNone) return {};
  const std::string line = "Tuner requests are served again (" + std::to_string(refused_) + " refused meanwhile)";
  reason_ = Reason::kNone;
  refused_ = 0;
  refusing_ = false;
  return line;
}

}  // namespace korvane
