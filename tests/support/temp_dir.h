#pragma once
// A fresh directory under /tmp for one test, removed with everything in it.
#include <filesystem>
#include <string>

namespace korvane::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes `content` as it stands (bytes) to a file in the directory.
  std::string WriteFile(const std::string& name, const std::string& content) const;
  static std::string ReadFile(const std::string& path);

 private:
  std::filesystem::path path_;
};

}  // namespace korvane::test
