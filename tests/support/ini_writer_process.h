#pragma once
// Another process beside an ini file, as a writer of its atomic replace
// looks from outside: "<ini>.tmp.<its pid>.0" exists and, when `holds`, the
// process keeps it open as a writer does until the rename. Kill() ends it
// with SIGKILL, as a crash in the middle of a replace, and leaves the file.
#include <string>

#include <sys/types.h>

namespace korvane::test {

class IniWriterProcess {
 public:
  IniWriterProcess(const std::string& ini_path, bool holds);
  ~IniWriterProcess();  // kills the process when it still runs
  IniWriterProcess(const IniWriterProcess&) = delete;
  IniWriterProcess& operator=(const IniWriterProcess&) = delete;

  // Whether the process runs and its file exists.
  bool Ready() const { return ready_; }
  pid_t Pid() const { return pid_; }
  const std::string& TempPath() const { return temp_path_; }
  void Kill();  // the pid stays for the test to name

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::string temp_path_;
  bool ready_ = false;
};

}  // namespace korvane::test
