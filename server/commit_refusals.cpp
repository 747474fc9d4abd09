/*
 * Maps a refused ini replace to a reason and passes refusals and stores to one RefusalSpell, which
 * picks the line to log.
 */
#include "server/commit_refusals.h"

#include "platform/descriptor_limit.h"

namespace korvane {

// Yields only kNoDescriptors or kDiskRefused, never kNone.
CommitRefusals::Reason CommitRefusals::ReasonOf(const IniWriteError& error) {
  return IsDescriptorShortage(error.ErrorNumber()) ? Reason::kNoDescriptors : Reason::kDiskRefused;
}

std::string CommitRefusals::Refused(const IniWriteError& error, const std::string& line) {
  return spell_.Refused(static_cast<int>(ReasonOf(error)), line);
}

std::string CommitRefusals::Stored() { return spell_.Served(); }

}  // namespace korvane
