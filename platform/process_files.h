#pragma once
// What this process may learn about another one from /proc: whether it runs
// and whether it holds a given file open.
#include <optional>
#include <string>

#include <sys/types.h>

namespace korvane {

// Whether a process with that id exists (also one of another user).
bool ProcessRuns(pid_t pid);

// Whether the process has the file open (any of its descriptors refers to
// the same file, however the path is spelt); nullopt when that cannot be
// told: the process is gone or its descriptors are not ours to see.
std::optional<bool> ProcessHoldsFile(pid_t pid, const std::string& path);

}  // namespace korvane
