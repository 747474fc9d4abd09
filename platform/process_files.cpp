/*
 * Probes another process: ProcessRuns sends signal 0, and ProcessHoldsFile compares the device and
 * inode of each /proc descriptor with those of the wanted file.
 */
#include "platform/process_files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <signal.h>
#include <sys/stat.h>

namespace korvane {

bool ProcessRuns(pid_t pid) {
  if (pid <= 0) return false;
  // Signal 0 only checks; EPERM means the process exists but belongs to another user.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<bool> ProcessHoldsFile(pid_t pid, const std::string& path) {
  struct stat wanted {};
  if (pid <= 0 || ::stat(path.c_str(), &wanted) != 0) return std::nullopt;
  std::error_code error;
  std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error);
  for (; !error && fd != std::filesystem::directory_iterator(); fd.increment(error)) {
    struct stat held {};
    if (::stat(fd->path().c_str(), &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino)
      return true;
  }
  if (error) return std::nullopt;
  return false;
}

}  // namespace korvane
