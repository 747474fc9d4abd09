// The temporary files of the ini file's replace that a killed writer left
// behind: found by name beside the file (or the target of its link) and
// removed when their writer is gone, never while a writer is at work.
#include "platform/ini_temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "support/ini_writer_process.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::IniWriterProcess;

std::vector<std::string> RemovedPaths(const IniLeftovers& leftovers) {
  std::vector<std::string> paths;
  for (const IniTempFile& file : leftovers.removed) paths.push_back(file.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

class IniTempFilesTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("Korvane.ini"); }
  test::TempDir dir_;
};

TEST_F(IniTempFilesTest, CopiesOfWritersThatAreGoneAreRemovedAndALiveWritersKept) {
  dir_.WriteFile("Korvane.ini", "[global]\r\n");
  IniWriterProcess killed(Path(), true);
  IniWriterProcess reused(Path(), false);  // its id runs, but as no writer of the file
  IniWriterProcess live(Path(), true);
  ASSERT_TRUE(killed.Ready() && reused.Ready() && live.Ready());
  killed.Kill();
  const std::string dead_pid = std::to_string(killed.Pid());
  const std::vector<std::string> others = {"Korvane.ini.bak", "Korvane.ini.tmp.x.1", "Korvane.ini.tmp." + dead_pid,
                                           "Korvane.ini.tmp." + dead_pid + ".", "Other.ini.tmp." + dead_pid + ".0",
                                           "Korvane.ini.tmp.-" + dead_pid + ".0"};
  for (const std::string& name : others) dir_.WriteFile(name, "other");

  EXPECT_EQ(FindIniTempFiles(Path()).size(), 3u);
  const IniLeftovers leftovers = RemoveIniLeftovers(Path());
  std::vector<std::string> expected = {killed.TempPath(), reused.TempPath()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(RemovedPaths(leftovers), expected);
  EXPECT_TRUE(leftovers.errors.empty());
  for (const IniTempFile& file : leftovers.removed) {
    EXPECT_EQ(file.writer, file.path == killed.TempPath() ? killed.Pid() : reused.Pid());
  }
  EXPECT_FALSE(fs::exists(killed.TempPath()));
  EXPECT_FALSE(fs::exists(reused.TempPath()));
  EXPECT_TRUE(fs::exists(live.TempPath()));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir_.File(name))) << name;
  EXPECT_TRUE(fs::exists(Path()));
}

// A writer holds its file until the rename: another process's clean-up
// between the close and the rename leaves it alone, and the write succeeds.
TEST_F(IniTempFilesTest, ACopyAboutToBeRenamedIsKept) {
  IniFile ini(Path());
  ini.WriteString("a", "k", "1");
  IniLeftovers during;
  ini.SetReplaceHookForTest([&](const std::string&) {
    during = RemoveIniLeftovers(Path());
    return true;
  });
  EXPECT_NO_THROW(ini.WriteString("a", "k", "2"));
  EXPECT_TRUE(during.removed.empty());
  EXPECT_EQ(IniFile(Path()).ReadString("a", "k", ""), "2");
}

// The copies lie beside the file a write replaces: the target of a link.
TEST_F(IniTempFilesTest, CopiesBesideTheTargetOfALinkAreFound) {
  fs::create_directory(dir_.Path() / "real");
  const std::string target = dir_.File("real/Korvane.ini");
  IniFile(target).WriteString("a", "k", "1");
  fs::create_symlink(target, Path());
  IniWriterProcess killed(target, true);
  ASSERT_TRUE(killed.Ready());
  killed.Kill();
  const IniLeftovers leftovers = RemoveIniLeftovers(Path());
  ASSERT_EQ(leftovers.removed.size(), 1u);
  EXPECT_EQ(fs::path(leftovers.removed[0].path).filename(), fs::path(killed.TempPath()).filename());
  EXPECT_FALSE(fs::exists(killed.TempPath()));
}

}  // namespace
}  // namespace korvane
