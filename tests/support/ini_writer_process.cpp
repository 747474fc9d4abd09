#include "support/ini_writer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace korvane::test {

namespace {

// A shell whose pid stays with the sleep it becomes; holding, it first
// opens the temporary file on descriptor 3, which the sleep keeps.
constexpr char kHolding[] = "exec 3>\"$0.tmp.$$.0\" && echo copy >&3 && exec sleep 600";
constexpr char kIdle[] = "exec sleep 600";

}  // namespace

IniWriterProcess::IniWriterProcess(const std::string& ini_path, bool holds) {
  std::vector<std::string> args = {"/bin/sh", "-c", holds ? kHolding : kIdle, ini_path};
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int failed = posix_spawn(&pid_, "/bin/sh", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    pid_ = -1;
    return;
  }
  running_ = true;
  temp_path_ = ini_path + ".tmp." + std::to_string(pid_) + ".0";
  if (!holds) std::ofstream(temp_path_) << "copy";
  // The shell creates the file a moment after it started.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(temp_path_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ready_ = std::filesystem::exists(temp_path_);
}

IniWriterProcess::~IniWriterProcess() { Kill(); }

void IniWriterProcess::Kill() {
  if (pid_ <= 0 || !running_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  running_ = false;
}

}  // namespace korvane::test
