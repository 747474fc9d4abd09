/*
 * Lets code that opens COM<n> reach a VekSimulator for this object's lifetime. The constructor
 * starts the simulator with its link in a fresh private temporary directory and points
 * KORVANE_COM<n> at that link. The destructor stops the simulator first, then restores the
 * variable and removes the directory.
 */
#include "tools/vek_sim/sim_launcher.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace korvane {

SimulatedComPort::SimulatedComPort(int com_port, VekSimulator::Options options)
    : com_port_(com_port), env_name_("KORVANE_COM" + std::to_string(com_port)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-vek-sim-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  link_path_ = dir_ + "/COM" + std::to_string(com_port);
  options.link_path = link_path_;
  sim_ = std::make_unique<VekSimulator>(options);
  std::string error;
  if (!sim_->Start(&error)) {
    sim_.reset();
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("bus simulator: " + error);
  }
  // Saved before setenv so the destructor can restore the earlier value, or unset a variable that
  // was absent.
  if (const char* previous = ::getenv(env_name_.c_str())) previous_env_ = previous;
  ::setenv(env_name_.c_str(), link_path_.c_str(), 1);
}

SimulatedComPort::~SimulatedComPort() {
  sim_.reset();
  if (previous_env_) {
    ::setenv(env_name_.c_str(), previous_env_->c_str(), 1);
  } else {
    ::unsetenv(env_name_.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace korvane
