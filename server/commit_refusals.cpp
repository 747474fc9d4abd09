#include "server/commit_refusals.h"

#include "platform/descriptor_limit.h"

namespace korvane {

CommitRefusals::Reason CommitRefusals::ReasonOf(const IniWriteError& error) {
  return IsDescriptorShortage(error.ErrorNumber()) ? Reason::kNoDescriptors : Reason::kDiskRefused;
}

std::string CommitRefusals::Refused(const IniWriteError& error, const std::string& line) {
  const Reason reason = ReasonOf(error);
  std::lock_guard guard(mutex_);
  ++refused_;
  refusing_ = true;
  if (reason == reason_) return {};
  reason_ = reason;
  return line + "; further changes refused for this reason are not logged";
}

std::string CommitRefusals::Stored() {
  if (!refusing_) return {};
  std::lock_guard guard(mutex_);
  if (reason_ == Reason::kNone) return {};
  const std::string line = "Changes are stored again (" + std::to_string(refused_) + " refused meanwhile)";
  reason_ = Reason::kNone;
  refused_ = 0;
  refusing_ = false;
  return line;
}

}  // namespace korvane
