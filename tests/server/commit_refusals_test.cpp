// What the server logs about the changes the disk refuses: the first
// change refused for a reason with its own line, nothing for the next ones
// refused for the same reason, and one line with their count once a change
// is stored again. Every kind of change alike: a client's element command,
// "system set", the scheduler's removal of ended bookings and a scan's new
// tuner, over loopback TCP against the real service (the scan with the bus
// control and the bus simulator on a pseudo-terminal). The disk is made to
// refuse through the ini file's replace hook.
#include "server/commit_refusals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_file.h"
#include "support/bus_control_registry.h"
#include "support/line_client.h"
#include "support/test_service.h"
#include "support/wait_until.h"
#include "tests/server/qt_environment.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Reason = CommitRefusals::Reason;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

const IniWriteError kDiskFull("cannot write /var/lib/korvane/Korvane.ini.tmp: No space left on device");
const IniWriteError kNoDescriptors("cannot create /var/lib/korvane/Korvane.ini.tmp: Too many open files", EMFILE);

TEST(CommitRefusalsTest, LogsOncePerChangeOfTheReason) {
  struct Step {
    const IniWriteError* refused;  // null: a change stored
    std::string logged;            // the line logged; "" for none
  };
  const std::vector<Step> steps = {
      {nullptr, ""},  // stored from the start: nothing to tell
      {&kDiskFull, "add: disk full; further changes refused for this reason are not logged"},
      {&kDiskFull, ""},
      {&kNoDescriptors, "add: no descriptor; further changes refused for this reason are not logged"},
      {&kNoDescriptors, ""},
      {nullptr, "Changes are stored again (4 refused meanwhile)"},
      {nullptr, ""},
      {&kNoDescriptors, "add: no descriptor; further changes refused for this reason are not logged"},
      {nullptr, "Changes are stored again (1 refused meanwhile)"},
  };
  CommitRefusals refusals;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const char* told = step.refused == &kDiskFull ? "add: disk full" : "add: no descriptor";
    const std::string line = step.refused ? refusals.Refused(*step.refused, told) : refusals.Stored();
    EXPECT_EQ(line, step.logged) << "step " << i;
  }
}

TEST(CommitRefusalsTest, TheReasonIsTheErrorsKind) {
  EXPECT_EQ(CommitRefusals::ReasonOf(kDiskFull), Reason::kDiskRefused);
  EXPECT_EQ(CommitRefusals::ReasonOf(IniWriteError("replacing Korvane.ini failed")), Reason::kDiskRefused);
  EXPECT_EQ(CommitRefusals::ReasonOf(kNoDescriptors), Reason::kNoDescriptors);
  EXPECT_EQ(CommitRefusals::ReasonOf(IniWriteError("cannot create", ENFILE)), Reason::kNoDescriptors);
}

// Changes refused on many threads at once are told once and all counted.
TEST(CommitRefusalsTest, RefusalsFromManyThreadsAreLoggedOnceAndCounted) {
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  CommitRefusals refusals;
  std::atomic<int> logged{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (!refusals.Refused(kDiskFull, "write: disk full").empty()) ++logged;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(logged.load(), 1);
  EXPECT_EQ(refusals.Stored(),
            "Changes are stored again (" + std::to_string(kThreads * kEach) + " refused meanwhile)");
}

// ---- the service -----------------------------------------------------------

constexpr int kComPort = 7;
constexpr int kAddress = 3;  // a tuner on the simulated bus that a scan finds

// An ended booking marked DeleteExpired, a preset; polls and scan steps come
// every 20 ms.
constexpr char kIni[] =
    "[global]\r\nIniVersion=1.3\r\nPoll_Delay=20\r\nPresetCount=1\r\nBookingCount=1\r\n"
    "[PresetList]\r\nID_1=p1\r\n"
    "[Preset_p1]\r\nLastChanged=46000,25\r\nName=Radio\r\nType=ferolo\r\n"
    "[BookingList]\r\nID_1=ended\r\n"
    "[Booking_ended]\r\nLastChanged=46000,125\r\nName=Vorbei\r\nStartDate=01.01.2020\r\nEndDate=01.01.2020\r\n"
    "StartTime=10:00:00\r\nEndTime=11:00:00\r\nIntervallType=0\r\nTunerId=\r\nPresetId=\r\nActive=1\r\n"
    "DeleteExpired=1\r\n";

// The ini file's disk while it lives: it takes every replace, or refuses
// each as a full disk does, or as a process without a file descriptor left.
class Disk {
 public:
  enum class Mode { kTakes, kFull, kNoDescriptors };

  explicit Disk(IniFile& ini) : ini_(ini) {
    ini_.SetReplaceHookForTest([this](const std::string& temp) {
      switch (mode_.load()) {
        case Mode::kTakes:
          return true;
        case Mode::kFull:
          return false;
        case Mode::kNoDescriptors:
          std::remove(temp.c_str());
          throw IniWriteError("cannot create " + temp + ": Too many open files", EMFILE);
      }
      return true;
    });
  }
  ~Disk() { ini_.SetReplaceHookForTest(nullptr); }
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  void Set(Mode mode) { mode_ = mode; }

 private:
  IniFile& ini_;
  std::atomic<Mode> mode_{Mode::kTakes};
};

class CommitRefusalsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.Register();
    com_ = std::make_unique<SimulatedComPort>(kComPort);
    com_->sim().AddDevice(SimFamily::kFerolo, kAddress);
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
    com_.reset();
  }

  // A service of its own, loaded from kIni, and a client of it.
  bool StartService() {
    client_.reset();
    server_.reset();
    server_ = std::make_unique<test::TestService>(kIni);
    if (!server_->Started()) return false;
    client_ = server_->Connect();
    return client_ != nullptr;
  }

  std::string Code(const std::string& request) {
    const auto reply = client_->Request(request);
    return reply ? reply->substr(0, 3) : "none";
  }
  // Scans the simulated tuner's address; returns once the scan's step with
  // the tuner found is done.
  void ScanTheTuner() {
    const std::string address = "\" \"FromAddress=" + std::to_string(kAddress);
    ASSERT_EQ(Code("scan tuner \"FromComType=vek\" \"FromComPort=" + std::to_string(kComPort) + address +
                   "\" \"ToComType=vek\" \"ToComPort=" + std::to_string(kComPort) + "\" \"ToAddress=" +
                   std::to_string(kAddress) + "\""),
              "200");
    ASSERT_TRUE(test::WaitUntil([&] { return !server_->Service().ScanRunning(); }, 60s));
    server_->Service().Sync();  // the step that ended the scan adds what it found
  }
  // A preset added while the disk takes it.
  void StoreAChange() { ASSERT_EQ(Code(R"(add "Object=preset" "Type=ferolo" "ObjectId=stored" "Name=Neu")"), "200"); }

  size_t LogLinesStartingWith(const std::string& start) {
    size_t count = 0;
    for (const std::string& line : server_->LogLines()) count += line.rfind(start, 0) == 0;
    return count;
  }

  test::BusControlRegistry registry_;
  std::unique_ptr<SimulatedComPort> com_;
  std::unique_ptr<test::TestService> server_;
  std::unique_ptr<test::LineClient> client_;
};

struct RefusedChange {
  const char* what;
  const char* logged;             // how the line of a refused one begins
  std::function<void()> attempt;  // makes the service try one change
};

// A disk that stays full refuses change after change: the log tells the
// first, then, once a change is stored, how many were refused meanwhile.
TEST_F(CommitRefusalsServiceTest, ASpellOfRefusedChangesIsLoggedOnceAndEndsWithItsCount) {
  constexpr int kRefused = 20;
  const std::vector<RefusedChange> changes = {
      {"element command", "add: ",
       [this] {
         EXPECT_EQ(Code(R"(add "Object=preset" "Type=ferolo" "ObjectId=refused" "Name=Neu")"), "400");
       }},
      {"system set", "Setting not stored: ",
       [this] {
         EXPECT_EQ(Code(R"(system set "Property=poll delay" "Value=3600005")"), "410");
       }},
      {"removal of ended bookings", "Ended bookings not removed: ",
       [this] { server_->Service().RunSchedulerPass(); }},
      {"scan", "Tuner vek_7_3 could not be saved: ", [this] { ScanTheTuner(); }},
  };
  for (const RefusedChange& change : changes) {
    SCOPED_TRACE(change.what);
    ASSERT_TRUE(StartService());
    Disk disk(server_->Service().Ini());
    disk.Set(Disk::Mode::kFull);
    for (int i = 0; i < kRefused; ++i) change.attempt();
    disk.Set(Disk::Mode::kTakes);
    StoreAChange();
    const std::string stored = "Changes are stored again (" + std::to_string(kRefused) + " refused meanwhile)";
    EXPECT_TRUE(server_->LogHas(stored, 60s)) << server_->LogText();
    EXPECT_EQ(LogLinesStartingWith(change.logged), 1u) << server_->LogText();
    EXPECT_EQ(LogLinesStartingWith("Changes are stored again"), 1u) << server_->LogText();
  }
}

// A disk that is full, then a process without a file descriptor left, then
// a full disk again: each is a reason of its own, told once; the stored
// change counts them all.
TEST_F(CommitRefusalsServiceTest, ADifferentReasonStartsANewSpell) {
  constexpr int kEach = 5;
  ASSERT_TRUE(StartService());
  Disk disk(server_->Service().Ini());
  for (Disk::Mode mode : {Disk::Mode::kFull, Disk::Mode::kNoDescriptors, Disk::Mode::kFull}) {
    disk.Set(mode);
    for (int i = 0; i < kEach; ++i) {
      EXPECT_EQ(Code(R"(add "Object=preset" "Type=ferolo" "ObjectId=refused" "Name=Neu")"), "400");
    }
  }
  disk.Set(Disk::Mode::kTakes);
  StoreAChange();
  EXPECT_TRUE(server_->LogHas("Changes are stored again (" + std::to_string(3 * kEach) + " refused meanwhile)", 60s))
      << server_->LogText();
  EXPECT_EQ(LogLinesStartingWith("add: replacing "), 2u) << server_->LogText();
  EXPECT_EQ(LogLinesStartingWith("add: no file descriptor left: cannot create "), 1u) << server_->LogText();
}

}  // namespace
}  // namespace korvane
