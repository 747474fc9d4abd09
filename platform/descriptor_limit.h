#pragma once
// The process's file descriptors: its limit (RLIMIT_NOFILE), how many are
// open now, and the errors that say that none is left.
#include <cstddef>
#include <optional>

namespace korvane {

struct DescriptorLimit {
  size_t soft = 0;  // in force
  size_t hard = 0;  // the most the soft limit may be raised to
};

std::optional<DescriptorLimit> GetDescriptorLimit();

// Raises the soft limit to the hard one. Returns the limit as it was when
// it was raised; nullopt when it already was the hard one or could not be
// raised.
std::optional<DescriptorLimit> RaiseDescriptorLimit();

// How many descriptors the process has open. Where the kernel reports the
// count (Linux 6.2 on) this is cheap; elsewhere the open descriptors are
// listed, which costs in proportion to their number (CountIsCheap says
// which). Without a descriptor to list them, the soft limit: all are open.
size_t OpenDescriptorCount();
bool OpenDescriptorCountIsCheap();

// EMFILE or ENFILE: the process or the whole system has no descriptor left.
bool IsDescriptorShortage(int error_number);

}  // namespace korvane
