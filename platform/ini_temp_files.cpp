/*
 * Names, finds and removes the temporary copies that an ini replace writes beside its target.
 * IniTempPath builds "<target>.tmp.<pid>.<n>" from this process's id and a counter. WriterOf reads
 * that same shape back to recover the writer's id. FindIniTempFiles scans the target's folder with
 * WriterOf, and RemoveIniLeftovers unlinks only the files whose writer is gone. Each function
 * resolves a symbolic link first, so names and searches refer to the real file's folder.
 */
#include "platform/ini_temp_files.h"

#include <atomic>
#include <charconv>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "platform/process_files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempInfix = ".tmp.";

// A whole decimal number that fits; nullopt for anything else.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  // Trailing text, overflow and a leading '+' all fail here: "12x" and "99999999999" give nullopt.
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The writer of a temporary file of `target_name` ("<pid>.<n>" after the
// infix); nullopt for a file of another name.
std::optional<pid_t> WriterOf(std::string_view file_name, const std::string& target_name) {
  const std::string prefix = target_name + std::string(kTempInfix);
  if (!file_name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = file_name.substr(prefix.size());
  const size_t dot = rest.find('.');
  // The part after the pid must be a whole number: "app.ini.tmp.42.7" yields writer 42, while
  // "app.ini.tmp.42" and "app.ini.tmp.42.7.8" yield nullopt.
  if (dot == std::string_view::npos || !WholeNumber<unsigned long long>(rest.substr(dot + 1))) return std::nullopt;
  const auto pid = WholeNumber<pid_t>(rest.substr(0, dot));
  // from_chars accepts a leading '-' for a signed pid_t, so "-1" parses and is refused here along
  // with 0.
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

bool WriterGone(const IniTempFile& file) {
  if (!ProcessRuns(file.writer)) return true;
  // Only a result that compares equal to false marks the writer gone; any other result keeps the
  // file.
  return ProcessHoldsFile(file.writer, file.path) == false;
}

}  // namespace

std::string IniReplaceTarget(const std::string& path) {
  std::error_code error;
  // The error_code overloads never throw; on any failure the path is returned unchanged.
  if (fs::is_symlink(path, error)) {
    auto target = fs::canonical(path, error);
    if (!error) return target.string();
  }
  return path;
}

std::string IniTempPath(const std::string& target) {
  // Atomic, so threads replacing at once still get distinct names.
  static std::atomic<unsigned> counter = 0;
  return target + std::string(kTempInfix) + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

std::vector<IniTempFile> FindIniTempFiles(const std::string& path) {
  const fs::path target(IniReplaceTarget(path));
  fs::path dir = target.parent_path();
  // A bare file name has an empty parent, so the current folder is scanned.
  if (dir.empty()) dir = ".";
  const std::string target_name = target.filename().string();
  std::vector<IniTempFile> found;
  std::error_code error;
  fs::directory_iterator entry(dir, error);
  // An error opening or advancing the iterator ends the scan and returns what was found so far.
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (auto writer = WriterOf(name, target_name)) found.push_back({(dir / name).string(), *writer});
  }
  return found;
}

IniLeftovers RemoveIniLeftovers(const std::string& path) {
  IniLeftovers result;
  for (IniTempFile& file : FindIniTempFiles(path)) {
    if (!WriterGone(file)) continue;
    if (::unlink(file.path.c_str()) == 0) {
      result.removed.push_back(std::move(file));
    } else if (errno != ENOENT) {  // renamed or removed meanwhile: nothing left
      result.errors.push_back(file.path + ": " + std::system_category().message(errno));
    }
  }
  return result;
}

}  // namespace korvane
