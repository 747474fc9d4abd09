#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "support/temp_dir.h"

namespace korvane {
namespace {

// "k7" and the like (built with append: GCC 12 warns falsely on "k" + string).
std::string Numbered(std::string_view prefix, int n) { return std::string(prefix).append(std::to_string(n)); }

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

class IniFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("Korvane.ini"); }
  std::string OnDisk() const { return test::TempDir::ReadFile(Path()); }
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}));
  }
  test::TempDir dir_;
};

TEST_F(IniFileTest, NamesAreCaseInsensitiveAndOrderIsKept) {
  IniFile ini(Path());
  ini.WriteString("Tuner_abc", "Name", "one");
  ini.WriteString("global", "TCP_Port", "54321");
  ini.WriteString("TUNER_ABC", "comment", "two");
  ini.WriteString("tuner_abc", "NAME", "three");  // replaces in place
  EXPECT_EQ(ini.ReadSections(), (Names{"Tuner_abc", "global"}));
  EXPECT_EQ(ini.ReadSectionValues("Tuner_ABC"), (Pairs{{"Name", "three"}, {"comment", "two"}}));
  EXPECT_EQ(ini.ReadString("GLOBAL", "tcp_port", ""), "54321");
  EXPECT_EQ(OnDisk(), "[Tuner_abc]\r\nName=three\r\ncomment=two\r\n\r\n[global]\r\nTCP_Port=54321\r\n");
  IniFile again(Path());
  EXPECT_EQ(again.Serialize(), OnDisk());
}

TEST_F(IniFileTest, TextIs1252OnDiskAndUtf8Inside) {
  {
    IniFile ini(Path());
    ini.WriteString("Booking_1", "Error", "\"1x\" ist keine Bin\u00E4rzahl! \u20AC \u4E2D");
  }
  EXPECT_EQ(OnDisk(), "[Booking_1]\r\nError=\"1x\" ist keine Bin\xE4rzahl! \x80 ?\r\n");
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadString("booking_1", "error", ""), "\"1x\" ist keine Bin\u00E4rzahl! \u20AC ?");
}

TEST_F(IniFileTest, PresentButEmptyIsNotMissing) {
  dir_.WriteFile("Korvane.ini", "[global]\r\nTunerCount=\r\n");
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadValue("global", "TunerCount"), "");
  EXPECT_TRUE(ini.ValueExists("global", "TunerCount"));
  EXPECT_EQ(ini.ReadString("global", "TunerCount", "dflt"), "");
  EXPECT_EQ(ini.ReadValue("global", "Missing"), std::nullopt);
  EXPECT_EQ(ini.ReadString("global", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("global", "TunerCount", 5), 5);
  ini.WriteString("global", "Other", "");
  IniFile again(Path());
  EXPECT_EQ(again.ReadValue("global", "Other"), "");
}

TEST_F(IniFileTest, ReaderToleratesAnyLines) {
  dir_.WriteFile("Korvane.ini",
                 "orphan=before any section\n"
                 "; a comment=with equals\n"
                 "[  Global  ]\n"
                 "  Key  =  padded value  \n"
                 "no equals here\n"
                 "=no key\n"
                 "[]\n"
                 "lost=under an empty section name\n"
                 "[Second\n"
                 "a=1\r\n"
                 "[GLOBAL]\n"
                 "key=repeated, first wins\n"
                 "New=merged\n"
                 "mid=a\rb\tc\n"
                 "[Tail]");
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadSections(), (Names{"Global", "Second", "Tail"}));
  EXPECT_EQ(ini.ReadSectionValues("global"), (Pairs{{"Key", "padded value"}, {"New", "merged"}, {"mid", "a b c"}}));
  EXPECT_EQ(ini.ReadString("second", "a", ""), "1");
  EXPECT_TRUE(ini.SectionExists("tail"));
  EXPECT_EQ(ini.ReadSection("tail"), Names{});
}

TEST_F(IniFileTest, ReaderSurvivesRandomBytes) {
  std::mt19937 random(42);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(static_cast<size_t>(random() % 400), '\0');
    for (char& c : bytes) c = "[]=;\r\n ab\xE4\x80\0"[random() % 12];
    auto ini = IniFile::FromBytes(bytes);
    // What was read serializes to something that reads back the same.
    auto again = IniFile::FromBytes(ini->Serialize());
    EXPECT_EQ(again->Serialize(), ini->Serialize());
  }
}

TEST_F(IniFileTest, NumbersAndBools) {
  dir_.WriteFile("Korvane.ini",
                 "[n]\nint= 42 \nneg=-7\nbig=99999999999\ntext=12abc\nfloat=0,5\ndot=2.25\nzero=0\nyes=2\n");
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadInteger("n", "int", 0), 42);
  EXPECT_EQ(ini.ReadInteger("n", "neg", 0), -7);
  EXPECT_EQ(ini.ReadInteger("n", "big", 3), 3);  // overflow gives the default
  EXPECT_EQ(ini.ReadInteger("n", "text", 3), 3);
  EXPECT_EQ(ini.ReadFloat("n", "float", 0), 0.5);
  EXPECT_EQ(ini.ReadFloat("n", "dot", 0), 2.25);
  EXPECT_EQ(ini.ReadFloat("n", "text", 1.5), 1.5);
  EXPECT_FALSE(ini.ReadBool("n", "zero", true));
  EXPECT_TRUE(ini.ReadBool("n", "yes", false));
  EXPECT_TRUE(ini.ReadBool("n", "text", true));
  EXPECT_FALSE(ini.ReadBool("n", "missing", false));
  ini.WriteFloat("n", "LastChanged", 39815.5);
  ini.WriteBool("n", "flag", true);
  ini.WriteInteger("n", "count", -12);
  IniFile again(Path());
  EXPECT_EQ(again.ReadString("n", "LastChanged", ""), "39815,5");
  EXPECT_EQ(again.ReadString("n", "flag", ""), "1");
  EXPECT_EQ(again.ReadInteger("n", "count", 0), -12);
}

TEST_F(IniFileTest, ValuesLoseControlCharactersAndBadNamesAreRefused) {
  IniFile ini(Path());
  ini.WriteString("s", "rt", "  x\n300 Info=deleted\r\n[evil]\ty  ");
  EXPECT_EQ(ini.ReadString("s", "rt", ""), "x 300 Info=deleted  [evil] y");
  for (const char* section : {"", "  ", "a]b", "[a", "a\nb", "x\r"}) {
    EXPECT_THROW(ini.WriteString(section, "k", "v"), std::invalid_argument) << section;
  }
  for (const char* key : {"", "a=b", "[k", "k\n", ";comment", "a\tb"}) {
    EXPECT_THROW(ini.WriteString("s", key, "v"), std::invalid_argument) << key;
  }
  IniFile again(Path());
  EXPECT_EQ(again.ReadSections(), Names{"s"});
  EXPECT_EQ(again.ReadSection("s"), Names{"rt"});
}

// IniStoredValue tells the value a reload gives back, so a value can be
// taken in its stored form before it is written.
TEST_F(IniFileTest, StoredValueIsWhatAReloadGives) {
  const std::vector<std::string> values = {"plain",  " both ends ", "\ttabs\t", "line\r\nbreak", "",
                                           "   ",    "\x01\x1f", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "\xE4\xB8\xAD",
                                           "a=b ; c"};
  IniFile ini(Path());
  for (size_t i = 0; i < values.size(); ++i) ini.WriteString("s", Numbered("k", static_cast<int>(i)), values[i]);
  const IniFile again(Path());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(again.ReadString("s", Numbered("k", static_cast<int>(i)), "missing"), IniStoredValue(values[i]))
        << values[i];
  }
  EXPECT_EQ(IniStoredValue(" both ends "), "both ends");
  EXPECT_EQ(IniStoredValue("\xE4\xB8\xAD"), "?");  // no 1252 character
}

TEST_F(IniFileTest, DeleteKeyAndEraseSectionReachTheDisk) {
  IniFile ini(Path());
  ini.WriteString("a", "k1", "1");
  ini.WriteString("a", "k2", "2");
  ini.WriteString("b", "k", "3");
  ini.DeleteKey("A", "K1");
  ini.EraseSection("B");
  ini.EraseSection("missing");
  ini.DeleteKey("a", "missing");
  EXPECT_EQ(OnDisk(), "[a]\r\nk2=2\r\n");
}

TEST_F(IniFileTest, FailedReplaceKeepsOldFileAndRollsBack) {
  IniFile ini(Path());
  ini.WriteString("global", "Version", "1.2");
  const std::string before = OnDisk();
  std::string seen_temp;
  ini.SetReplaceHookForTest([&](const std::string& temp) {
    seen_temp = temp;
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), dir_.Path());
    EXPECT_EQ(test::TempDir::ReadFile(temp).substr(0, 10), "[global]\r\n");  // written
    return false;
  });
  EXPECT_THROW(ini.WriteString("global", "Version", "1.3"), IniWriteError);
  EXPECT_THROW(ini.WriteString("new", "k", "v"), IniWriteError);
  EXPECT_EQ(OnDisk(), before);
  EXPECT_EQ(ini.ReadString("global", "Version", ""), "1.2");
  EXPECT_FALSE(ini.SectionExists("new"));
  EXPECT_FALSE(std::filesystem::exists(seen_temp));
  EXPECT_EQ(FilesInDir(), 1u);
  ini.SetReplaceHookForTest(nullptr);
  ini.WriteString("global", "Version", "1.3");
  EXPECT_EQ(IniFile(Path()).ReadString("global", "Version", ""), "1.3");
}

// A crashed writer may leave its temporary file behind; a later process with
// the same process id (a container's first process) must still write.
TEST_F(IniFileTest, LeftoverTemporaryFilesDoNotBlockWrites) {
  IniFile ini(Path());
  std::string seen_temp;
  ini.SetReplaceHookForTest([&](const std::string& temp) { return seen_temp = temp, true; });
  ini.WriteString("a", "k", "1");
  ini.SetReplaceHookForTest(nullptr);
  const size_t dot = seen_temp.rfind('.');
  ASSERT_NE(dot, std::string::npos);
  const unsigned long used = std::stoul(seen_temp.substr(dot + 1));
  const std::string stem = seen_temp.substr(0, dot + 1);
  for (unsigned long n = used + 1; n <= used + 8; ++n) {
    dir_.WriteFile(std::filesystem::path(stem + std::to_string(n)).filename().string(), "stale");
  }
  EXPECT_NO_THROW(ini.WriteString("a", "k", "2"));
  EXPECT_EQ(IniFile(Path()).ReadString("a", "k", ""), "2");
}

// The folder turns read-only between the copy's creation and the rename:
// the replace fails and cannot remove its copy. The next replace that
// succeeds removes it. Run as a user the folder's mode binds (root is not
// bound by it), in a child process of its own.
TEST_F(IniFileTest, ACopyAFailedReplaceCouldNotRemoveGoesWithTheNextWrite) {
  constexpr uid_t kNobody = 65534;
  const std::string folder = dir_.Path().string();
  auto copies = [&] { return FilesInDir() - (std::filesystem::exists(Path()) ? 1 : 0); };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int result = [&] {
      if (::geteuid() == 0 && (::chown(folder.c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 ||
                               ::setuid(kNobody) != 0))
        return 10;
      IniFile ini(Path());
      ini.WriteString("a", "k", "1");
      ini.SetReplaceHookForTest([&](const std::string&) {
        ::chmod(folder.c_str(), 0555);
        return false;
      });
      try {
        ini.WriteString("a", "k", "2");
        return 11;
      } catch (const IniWriteError&) {
      }
      if (copies() != 1) return 12;  // the folder kept it
      ::chmod(folder.c_str(), 0755);
      ini.SetReplaceHookForTest(nullptr);
      ini.WriteString("a", "k", "3");
      return copies() == 0 ? 0 : 13;
    }();
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user to run as, 11 not refused, 12 no copy left, 13 copy kept";
  EXPECT_EQ(IniFile(Path()).ReadString("a", "k", ""), "3");
}

// What a writer that read the content waits for: the changes not on disk
// yet. After a refused replace the content is the disk's again: nothing.
TEST_F(IniFileTest, LatestNamesTheChangesNotOnDiskAndNoneAfterARefusal) {
  IniFile ini(Path());
  EXPECT_EQ(ini.Latest().version, 0u);
  IniFile::Ticket staged;
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "1");
    staged = batch.Stage();
  }
  EXPECT_EQ(ini.Latest().version, staged.version);
  EXPECT_FALSE(ini.Written(staged));
  ini.WaitWritten(staged);
  EXPECT_TRUE(ini.Written(staged));
  EXPECT_EQ(ini.Latest().version, 0u);

  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "2");
    staged = batch.Stage();
  }
  ini.SetReplaceHookForTest([](const std::string&) { return false; });
  const uint64_t roll_backs = ini.RollBacks();
  EXPECT_THROW(ini.WaitWritten(staged), IniWriteError);
  EXPECT_EQ(ini.RollBacks(), roll_backs + 1);
  EXPECT_TRUE(ini.RolledBack(staged));
  EXPECT_FALSE(ini.Written(staged));
  EXPECT_EQ(ini.Latest().version, 0u);
  EXPECT_FALSE(ini.RolledBack(ini.Latest()));
}

// A batch that only read stages on the changes it read: those not on disk
// yet, whose refusal is its own, or none once the disk holds every change.
TEST_F(IniFileTest, ABatchStagedOnLatestRestsOnTheChangesBeforeIt) {
  IniFile ini(Path());
  IniFile::Ticket earlier, reader;
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "1");
    earlier = batch.Stage();
  }
  {
    IniBatch batch(ini);
    reader = batch.StageOnLatest();
  }
  EXPECT_EQ(reader.version, earlier.version);
  ini.SetReplaceHookForTest([](const std::string&) { return false; });
  EXPECT_THROW(ini.WaitWritten(earlier), IniWriteError);
  EXPECT_TRUE(ini.RolledBack(reader));
  ini.SetReplaceHookForTest(nullptr);
  {
    IniBatch batch(ini);
    reader = batch.StageOnLatest();
  }
  EXPECT_EQ(reader.version, 0u);
  EXPECT_TRUE(ini.Written(reader));
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "2");
    reader = batch.StageOnLatest();
  }
  EXPECT_FALSE(ini.Written(reader));
  ini.WaitWritten(reader);
  EXPECT_EQ(IniFile(Path()).ReadString("a", "k", ""), "2");
}

TEST_F(IniFileTest, VanishedDirectoryReportsTheFailure) {
  std::filesystem::create_directory(dir_.Path() / "sub");
  IniFile ini(dir_.File("sub/x.ini"));
  ini.WriteString("a", "k", "1");
  std::filesystem::remove_all(dir_.Path() / "sub");
  EXPECT_THROW(ini.WriteString("a", "k", "2"), IniWriteError);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "1");
}

// A replace that finds no descriptor free says so with its errno, also to
// a writer whose staged change it carried.
TEST_F(IniFileTest, AReplaceWithoutADescriptorTellsEmfile) {
#ifdef KORVANE_UNDEFINED_SANITIZER
  GTEST_SKIP() << "the sanitizer's type checks on the failure path need descriptors of their own";
#endif
  IniFile ini(Path());
  ini.WriteString("a", "k", "old");
  IniFile::Ticket ticket;
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "new");
    ticket = batch.Stage();
  }
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  int error_number = 0;
  try {
    ini.WaitWritten(ticket);
  } catch (const IniWriteError& error) {
    error_number = error.ErrorNumber();
  }
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(error_number, EMFILE);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "old");
}

TEST_F(IniFileTest, ReplaceKeepsPermissionsAndSymlinks) {
  IniFile(Path()).WriteString("a", "k", "1");
  chmod(Path().c_str(), 0640);
  const std::string link = dir_.File("link.ini");
  std::filesystem::create_symlink(Path(), link);
  IniFile(link).WriteString("a", "k", "2");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(IniFile(Path()).ReadString("a", "k", ""), "2");
}

TEST_F(IniFileTest, BatchCommitsOnce) {
  IniFile ini(Path());
  int replaces = 0;
  ini.SetReplaceHookForTest([&](const std::string&) { return ++replaces, true; });
  {
    IniBatch batch(ini);
    for (int i = 0; i < 10; ++i) ini.WriteInteger(Numbered("Tuner_", i), "State", i);
    {
      IniBatch nested(ini);
      ini.WriteString("global", "TunerCount", "10");
      nested.Commit();
    }
    EXPECT_EQ(replaces, 0);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    EXPECT_EQ(ini.ReadInteger("tuner_3", "state", -1), 3);  // visible inside the batch
    batch.Commit();
  }
  EXPECT_EQ(replaces, 1);
  EXPECT_EQ(IniFile(Path()).ReadSections().size(), 11u);
  {
    IniBatch unchanged(ini);
    unchanged.Commit();
  }
  EXPECT_EQ(replaces, 1);
}

TEST_F(IniFileTest, BatchLeftByExceptionIsDropped) {
  IniFile ini(Path());
  ini.WriteString("a", "k", "old");
  try {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "new");
    ini.WriteString("b", "k", "v");
    throw std::runtime_error("upgrade step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ini.ReadString("a", "k", ""), "old");
  EXPECT_FALSE(ini.SectionExists("b"));
  EXPECT_EQ(OnDisk(), "[a]\r\nk=old\r\n");
}

// A batch left without Commit (an early return) drops its changes, and so
// does an outer batch that is not committed after a committed inner one.
TEST_F(IniFileTest, BatchLeftWithoutCommitIsDropped) {
  IniFile ini(Path());
  ini.WriteString("a", "k", "old");
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "new");
  }
  {
    IniBatch outer(ini);
    {
      IniBatch inner(ini);
      ini.WriteString("b", "k", "v");
      inner.Commit();
    }
  }
  EXPECT_EQ(ini.ReadString("a", "k", ""), "old");
  EXPECT_FALSE(ini.SectionExists("b"));
  EXPECT_EQ(OnDisk(), "[a]\r\nk=old\r\n");
  ini.WriteString("c", "k", "after");  // the ini is not left locked or in a batch
  EXPECT_EQ(OnDisk(), "[a]\r\nk=old\r\n\r\n[c]\r\nk=after\r\n");
}

TEST_F(IniFileTest, FailedBatchCommitRollsBackTheWholeBatch) {
  IniFile ini(Path());
  ini.WriteString("a", "k", "old");
  ini.SetReplaceHookForTest([](const std::string&) { return false; });
  auto run = [&] {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "new");
    ini.WriteString("b", "k", "v");
    batch.Commit();
  };
  EXPECT_THROW(run(), IniWriteError);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "old");
  EXPECT_FALSE(ini.SectionExists("b"));
  EXPECT_EQ(OnDisk(), "[a]\r\nk=old\r\n");
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothing) {
  IniFile ini(Path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (i % 5 == 0) {
          IniBatch batch(ini);
          ini.WriteInteger(Numbered("T", t), Numbered("batch", i), i);
          ini.WriteInteger(Numbered("T", t), Numbered("k", i), i);
          batch.Commit();
        } else {
          ini.WriteInteger(Numbered("T", t), Numbered("k", i), i);
        }
        ini.ReadSections();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  IniFile again(Path());
  for (int t = 0; t < 4; ++t) EXPECT_EQ(again.ReadSection(Numbered("t", t)).size(), 24u);
}

TEST_F(IniFileTest, MemoryOnlyIniNeverTouchesTheDisk) {
  auto ini = IniFile::FromBytes("[a]\r\nk=\xE4\r\n");
  EXPECT_EQ(ini->ReadString("A", "K", ""), "\u00E4");
  ini->WriteString("a", "j", "1");
  EXPECT_EQ(ini->Serialize(), "[a]\r\nk=\xE4\r\nj=1\r\n");
  EXPECT_EQ(FilesInDir(), 0u);
}

// A replace held up in the disk (the hook): the writers that come meanwhile
// see their changes at once, wait, and are written together by one further
// replace; each returns only once the file holds its change. When that
// replace fails, every one of them gets the error and the content is the
// file on disk again.
class GroupCommitTest : public IniFileTest {
 protected:
  // Starts `writers` threads that each write their own key while the first
  // replace is held, and releases it once every change is visible.
  void WriteWhileAReplaceIsHeld(IniFile& ini, int writers, bool later_replaces_succeed) {
    std::promise<void> held, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> replaces = 0;
    ini.SetReplaceHookForTest([&](const std::string&) {
      if (++replaces == 1) {
        held.set_value();
        released.wait();
        return true;
      }
      return later_replaces_succeed;
    });
    std::thread first([&] { ini.WriteString("a", "first", "1"); });
    held.get_future().wait();
    std::vector<std::thread> threads;
    failures = 0;
    for (int i = 0; i < writers; ++i) {
      threads.emplace_back([&, i] {
        try {
          ini.WriteString("a", Numbered("k", i), "v");
        } catch (const IniWriteError&) {
          ++failures;
        }
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ini.ReadSection("a").size() < static_cast<size_t>(writers + 1) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    release.set_value();
    first.join();
    for (auto& thread : threads) thread.join();
    ini.SetReplaceHookForTest(nullptr);
    replaces_made = replaces;
  }
  std::atomic<int> failures = 0;
  int replaces_made = 0;
};

TEST_F(GroupCommitTest, WritersThatComeDuringAReplaceShareTheNext) {
  IniFile ini(Path());
  WriteWhileAReplaceIsHeld(ini, 4, true);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(replaces_made, 2);
  EXPECT_EQ(IniFile(Path()).ReadSection("a").size(), 5u);
}

TEST_F(GroupCommitTest, AFailedReplaceFailsEveryWriterItCarried) {
  IniFile ini(Path());
  WriteWhileAReplaceIsHeld(ini, 4, false);
  EXPECT_EQ(failures, 4);
  EXPECT_EQ(ini.ReadSection("a"), Names{"first"});
  EXPECT_EQ(OnDisk(), "[a]\r\nfirst=1\r\n");
  ini.WriteString("a", "after", "2");  // the next write goes through
  EXPECT_EQ(IniFile(Path()).ReadSection("a"), (Names{"first", "after"}));
}

// A staged batch is seen at once and reaches the disk when it is waited
// for; a batch staged behind a failed replace fails with it.
TEST_F(IniFileTest, StagedBatchIsWrittenWhenWaitedFor) {
  IniFile ini(Path());
  ini.WriteString("a", "k", "old");
  IniFile::Ticket ticket;
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "new");
    ticket = batch.Stage();
  }
  EXPECT_EQ(ini.ReadString("a", "k", ""), "new");
  EXPECT_EQ(OnDisk(), "[a]\r\nk=old\r\n");
  EXPECT_FALSE(ini.RolledBack(ticket));
  ini.WaitWritten(ticket);
  EXPECT_EQ(OnDisk(), "[a]\r\nk=new\r\n");

  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "lost");
    ticket = batch.Stage();
  }
  ini.SetReplaceHookForTest([](const std::string&) { return false; });
  EXPECT_THROW(ini.WaitWritten(ticket), IniWriteError);
  EXPECT_TRUE(ini.RolledBack(ticket));
  EXPECT_EQ(ini.ReadString("a", "k", ""), "new");
  ini.SetReplaceHookForTest(nullptr);
  EXPECT_EQ(OnDisk(), "[a]\r\nk=new\r\n");
}

// The bytes the process holds on its heap, in small blocks and large ones.
size_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Writes that the disk refuses, `count` of them; how many threw.
int RefusedWrites(IniFile& ini, int count) {
  int refused = 0;
  for (int n = 0; n < count; ++n) {
    try {
      ini.WriteString("a", "k", Numbered("v", n));
    } catch (const IniWriteError&) {
      ++refused;
    }
  }
  return refused;
}

// A disk that refuses for long (the folder of the file is gone) while a
// writer keeps trying: what the file keeps of the refused replaces does not
// grow with them, and tickets taken before still get their own answers.
TEST_F(IniFileTest, ManyRefusalsKeepOnlyWhatHeldTicketsAskAbout) {
  constexpr int kWarmUp = 1000;
  constexpr int kRefusals = 20000;
  std::filesystem::create_directory(dir_.Path() / "sub");
  IniFile ini(dir_.File("sub/x.ini"));
  IniFile::Ticket written, refused;
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "written");
    written = batch.Stage();
  }
  ini.WaitWritten(written);
  {
    IniBatch batch(ini);
    ini.WriteString("a", "k", "refused");
    refused = batch.Stage();
  }
  std::filesystem::remove_all(dir_.Path() / "sub");
  EXPECT_THROW(ini.WaitWritten(refused), IniWriteError);
  ASSERT_EQ(RefusedWrites(ini, kWarmUp), kWarmUp);
  const size_t before = HeapInUse();
  ASSERT_EQ(RefusedWrites(ini, kRefusals), kRefusals);
  EXPECT_LT(HeapInUse(), before + 64 * 1024) << "kept " << HeapInUse() - before << " bytes";
  EXPECT_EQ(ini.RollBacks(), uint64_t{1 + kWarmUp + kRefusals});

  EXPECT_TRUE(ini.Written(written));
  EXPECT_FALSE(ini.RolledBack(written));
  EXPECT_NO_THROW(ini.WaitWritten(written));
  EXPECT_TRUE(ini.RolledBack(refused));
  EXPECT_FALSE(ini.Written(refused));
  EXPECT_THROW(ini.WaitWritten(refused), IniWriteError);

  std::filesystem::create_directory(dir_.Path() / "sub");
  ini.WriteString("a", "k", "back");
  EXPECT_EQ(IniFile(dir_.File("sub/x.ini")).ReadString("a", "k", ""), "back");
}

// Hundreds of sections, changed many times over in batches the way the
// server changes its elements (a section erased and written anew moves to
// the end; sections come and go): the file on disk, the content in memory
// and a fresh reader always agree with a plain model of the content, and a
// failed replace amid it all puts back the file on disk.
TEST_F(IniFileTest, ManySectionsChangedOverAndOverStayWhole) {
  using Section = std::pair<std::string, Pairs>;
  std::vector<Section> model;
  auto text_of = [&] {
    std::string text;
    for (const auto& [name, pairs] : model) {
      if (!text.empty()) text += "\r\n";
      text += "[" + name + "]\r\n";
      for (const auto& [key, value] : pairs) text += key + "=" + value + "\r\n";
    }
    return text;
  };
  auto rewrite = [&](IniFile& ini, const std::string& name, const std::string& value) {
    std::erase_if(model, [&](const Section& section) { return section.first == name; });
    model.push_back({name, {{"Name", value}, {"Comment", "c " + value}}});
    ini.EraseSection(name);
    ini.WriteString(name, "Name", value);
    ini.WriteString(name, "Comment", "c " + value);
  };

  IniFile ini(Path());
  {
    IniBatch batch(ini);
    for (int i = 0; i < 500; ++i) rewrite(ini, Numbered("s", i), "0");
    batch.Commit();
  }
  std::mt19937 random(26);
  int next_new = 500;
  for (int round = 1; round <= 60; ++round) {
    IniBatch batch(ini);
    for (int change = 0; change < 20; ++change) {
      const std::string name = model[random() % model.size()].first;
      switch (random() % 4) {
        case 0:
          std::erase_if(model, [&](const Section& section) { return section.first == name; });
          ini.EraseSection(name);
          break;
        case 1: rewrite(ini, Numbered("s", next_new++), std::to_string(round)); break;
        default: rewrite(ini, name, std::to_string(round)); break;
      }
    }
    batch.Commit();
    if (round % 20 != 0) continue;
    ASSERT_EQ(OnDisk(), text_of()) << "round " << round;
    ASSERT_EQ(ini.Serialize(), OnDisk());
    ASSERT_EQ(IniFile(Path()).Serialize(), OnDisk());
  }

  const std::string before = OnDisk();
  ini.SetReplaceHookForTest([](const std::string&) { return false; });
  EXPECT_THROW(rewrite(ini, model.front().first, "lost"), IniWriteError);
  ini.SetReplaceHookForTest(nullptr);
  EXPECT_EQ(ini.Serialize(), before);
  EXPECT_EQ(OnDisk(), before);
}

// A whole section written in one pass: the first of repeated keys wins,
// an unchanged section is not written again.
TEST_F(IniFileTest, WholeSectionIsWrittenInOnePass) {
  IniFile ini(Path());
  int replaces = 0;
  ini.SetReplaceHookForTest([&](const std::string&) { return ++replaces, true; });
  const std::vector<std::pair<std::string, std::string>> ids{{"ID_1", "a"}, {"ID_2", "b"}, {"id_1", "c"}};
  ini.WriteSection("List", ids);
  ini.WriteSection("list", ids);
  EXPECT_EQ(replaces, 1);
  EXPECT_EQ(OnDisk(), "[List]\r\nID_1=a\r\nID_2=b\r\n");
  ini.SetReplaceHookForTest(nullptr);
}

}  // namespace
}  // namespace korvane
