/*
 * Reads and raises RLIMIT_NOFILE and counts the process's open descriptors through /proc/self/fd:
 * from the size the kernel reports for that folder where it does, otherwise by listing the
 * folder's entries.
 */
#include "platform/descriptor_limit.h"

#include <dirent.h>
#include <errno.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <limits>

namespace korvane {
namespace {

constexpr const char* kOwnDescriptors = "/proc/self/fd";

size_t LimitValue(rlim_t value) {
  // An unlimited value becomes the largest size_t, so any count compares as below it.
  if (value == RLIM_INFINITY) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(value);
}

// The kernel's own count (the size of the descriptor folder); 0 where the
// kernel does not report it.
size_t ReportedCount() {
  struct stat folder {};
  // A failed stat or a size of 0 means the kernel reports no count; callers then list the folder
  // instead.
  if (::stat(kOwnDescriptors, &folder) != 0 || folder.st_size <= 0) return 0;
  return static_cast<size_t>(folder.st_size);
}

}  // namespace

std::optional<DescriptorLimit> GetDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  return DescriptorLimit{LimitValue(limit.rlim_cur), LimitValue(limit.rlim_max)};
}

std::optional<DescriptorLimit> RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return std::nullopt;
  const DescriptorLimit before{LimitValue(limit.rlim_cur), LimitValue(limit.rlim_max)};
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  return before;
}

bool OpenDescriptorCountIsCheap() { return ReportedCount() > 0; }

size_t OpenDescriptorCount() {
  if (const size_t reported = ReportedCount(); reported > 0) return reported;
  DIR* folder = ::opendir(kOwnDescriptors);
  if (!folder) {
    const auto limit = GetDescriptorLimit();
    // When opendir fails for lack of a descriptor, the soft limit stands in for the count; any
    // other failure gives 0.
    return IsDescriptorShortage(errno) && limit ? limit->soft : 0;
  }
  size_t count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    // Skips '.' and '..'; every other entry is one open descriptor number.
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  return count > 0 ? count - 1 : 0;  // without the folder's own descriptor
}

bool IsDescriptorShortage(int error_number) { return error_number == EMFILE || error_number == ENFILE; }

}  // namespace korvane
