// Commits the disk refuses, over loopback TCP against the real service: a
// refused change leaves the element exactly as it was, and no request sees
// or checks against a change that may still be refused. The ini writer is
// made to fail through its replace hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_file.h"
#include "protocol/line_format.h"
#include "server/service.h"
#include "support/line_client.h"
#include "support/test_service.h"
#include "support/wait_until.h"
#include "tests/server/held_commit.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

using Server = test::TestService;

// A bus tuner, an SNMP tuner without communities, a preset with an empty
// Name and no Comment, a booking linked to nothing. No poll comes.
constexpr char kIni[] =
    "[global]\r\nIniVersion=1.3\r\nPoll_Delay=600000\r\nTunerCount=2\r\nPresetCount=2\r\nBookingCount=2\r\n"
    "[TunerList]\r\nID_1=vek_1_1\r\nID_2=snmp_10.0.0.9\r\n"
    "[Tuner_vek_1_1]\r\nLastChanged=46000,5\r\nName=Eins\r\nType=ferolo\r\nComType=vek\r\nComPort=1\r\nAddress=1\r\n"
    "[Tuner_snmp_10.0.0.9]\r\nLastChanged=46000,5\r\nName=Sat\r\nType=dorvex\r\nComType=snmp\r\nHost=10.0.0.9\r\n"
    "Port=161\r\nReadCommunity=\r\nWriteCommunity=\r\n"
    "[PresetList]\r\nID_1=p1\r\nID_2=bare\r\n"
    "[Preset_p1]\r\nLastChanged=46000,25\r\nName=Radio\r\nType=ferolo\r\n"
    "[Preset_bare]\r\nLastChanged=46000,25\r\nName=\r\nType=ferolo\r\n"
    "[BookingList]\r\nID_1=b1\r\nID_2=weekly\r\n"
    "[Booking_b1]\r\nLastChanged=46000,125\r\nName=Morgen\r\nStartDate=01.01.2020\r\nEndDate=01.01.2020\r\n"
    "StartTime=00:00:00\r\nEndTime=23:59:00\r\nIntervallType=1\r\nUnlimited=1\r\nTunerId=\r\nPresetId=\r\nActive=0\r\n"
    "DeleteExpired=0\r\n"
    "[Booking_weekly]\r\nLastChanged=46000,125\r\nName=Woche\r\nStartDate=01.01.2020\r\nEndDate=01.01.2020\r\n"
    "StartTime=00:00:00\r\nEndTime=23:59:00\r\nIntervallType=2\r\nIntervallWeeklyEveryWeek=1\r\n"
    "IntervallWeeklyWDays=0000000\r\nUnlimited=1\r\nTunerId=\r\nPresetId=\r\nActive=0\r\nDeleteExpired=0\r\n";

// Fails the ini file's replaces that `refuse` picks (by their number,
// counted from 1) while it lives.
class FailingDisk {
 public:
  FailingDisk(IniFile& ini, std::function<bool(int)> refuse) : ini_(ini) {
    ini_.SetReplaceHookForTest([this, refuse = std::move(refuse)](const std::string&) { return !refuse(++count_); });
  }
  ~FailingDisk() { ini_.SetReplaceHookForTest(nullptr); }
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

 private:
  IniFile& ini_;
  std::atomic<int> count_{0};
};

// The items of a reply line, without its code and AnswerId.
ItemList ReplyItems(const std::string& reply) {
  ItemList items = LineToList(reply);
  if (!items.Empty()) items.Delete(0);
  items.SetValue("AnswerId", "");
  return items;
}

// The same as a text, for a readable failure.
std::string ReplyText(const std::string& reply) { return ListToLine(ReplyItems(reply)); }

std::string Code(const std::optional<std::string>& reply) { return reply ? reply->substr(0, 3) : "none"; }

std::string ReadElement(test::LineClient& client, const std::string& object, const std::string& id) {
  const auto reply = client.Request("read \"Object=" + object + "\" \"ObjectId=" + id + "\"");
  return reply ? *reply : std::string("no reply");
}

struct RefusedCase {
  const char* object;
  const char* id;
  const char* refused;   // items of a write the disk refuses
  const char* accepted;  // items of a later write of other keys
};

const std::vector<RefusedCase> kRefusedCases = {
    {"preset", "bare", R"("Name=REFUSED" "Comment=REFUSED")", R"("RF_Frequency=9000")"},
    {"tuner", "snmp_10.0.0.9", R"("ComType=snmp" "ReadCommunity=REFUSED" "WriteCommunity=REFUSED")",
     R"("ComType=snmp" "Name=Satellit")"},
    {"booking", "b1", R"("TunerId=vek_1_1" "PresetId=p1" "Comment=REFUSED")", R"("Name=Abend")"},
    // Another road: the SNMP interface's defaults must not come back with it.
    {"tuner", "snmp_10.0.0.9", R"("ComType=vek" "ComPort=1" "Address=5")", R"("Name=Satellit")"},
    // Loaded with a rule no list may give it (a week without days).
    {"booking", "weekly", R"("Name=REFUSED" "IntervallWeeklyWDays=1000000")",
     R"("Comment=Abend" "IntervallWeeklyWDays=0100000")"},
};

// Values that only a refused write ever named: the SNMP interface's default
// communities come with a change of road.
const char* const kRefusedValues[] = {"REFUSED", "tarvil", "gosmerk"};

// A refused write leaves every key as it was, the empty ones too, and its
// LastChanged; so a later accepted write of other keys stores none of the
// refused values.
TEST(RefusedCommit, LeavesTheElementExactlyAsItWas) {
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.object);
    Server server(kIni);
    ASSERT_TRUE(server.Started());
    auto client = server.Connect();
    ASSERT_TRUE(client);
    const std::string before = ReadElement(*client, c.object, c.id);
    ASSERT_EQ(before.substr(0, 4), "200 ") << before;
    const std::string stamp = ReplyItems(before).Value("LastChanged");
    const std::string target = std::string("\"Object=") + c.object + "\" \"ObjectId=" + c.id + "\" \"LastChanged=" +
                               stamp + "\" ";
    {
      FailingDisk disk(server.Service().Ini(), [](int) { return true; });
      EXPECT_EQ(Code(client->Request("write " + target + c.refused)), "400");
    }
    EXPECT_EQ(ReplyText(ReadElement(*client, c.object, c.id)), ReplyText(before));
    const auto accepted = client->Request("write " + target + c.accepted);
    EXPECT_EQ(Code(accepted), "200") << accepted.value_or("");
    for (const char* refused : kRefusedValues) EXPECT_EQ(server.IniText().find(refused), std::string::npos) << refused;
  }
}

// What a client sees of a list: the ids and each element's reply to read.
struct Served {
  std::vector<std::string> ids;
  std::map<std::string, std::string> elements;
};

// The ids "get ids" lists for an Object word, in order.
std::vector<std::string> ListedIds(test::LineClient& client, const std::string& object) {
  std::vector<std::string> ids;
  const auto reply = client.Request("get ids \"Object=" + object + "\"");
  if (!reply) return {"no reply"};
  const ItemList items = ReplyItems(*reply);
  for (size_t i = 0; i < items.Count(); ++i) {
    if (items.NameAt(i).starts_with("ID")) ids.push_back(items.ValueAt(i));
  }
  return ids;
}

std::vector<std::string> PresetIds(test::LineClient& client) { return ListedIds(client, "preset"); }
std::vector<std::string> BookingIds(test::LineClient& client) { return ListedIds(client, "booking"); }

Served ServedPresets(test::LineClient& client) {
  Served served;
  served.ids = PresetIds(client);
  for (const std::string& id : served.ids) served.elements[id] = ReplyText(ReadElement(client, "preset", id));
  return served;
}

bool HasDuplicates(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// The ids [PresetList] names, each checked for its section.
std::vector<std::string> ListedPresetsWithoutSection(const IniFile& ini) {
  std::vector<std::string> missing;
  for (const auto& [key, id] : ini.ReadSectionValues("PresetList")) {
    if (!ini.SectionExists("Preset_" + id)) missing.push_back(id);
  }
  return missing;
}

// What clients racing on one preset saw.
struct Race {
  int unanswered = 0;
  int listed_twice = 0;  // "get ids" replies that listed an id twice
  int checks = 0;        // "get ids" replies in all
};

// One client deletes "victim", three add it again and again and one writes
// its Name, round after round while `go_on(round)` holds; a sixth client
// asks for the ids meanwhile.
Race RaceOnVictim(Server& server, const std::function<bool(int round)>& go_on) {
  std::vector<std::thread> clients;
  std::atomic<int> unanswered{0}, listed_twice{0}, checks{0}, changers{5};
  auto run = [&](std::function<std::string(test::LineClient&, int)> next) {
    clients.emplace_back([&, next = std::move(next)] {
      auto client = server.Connect();
      for (int round = 0; go_on(round); ++round) {
        if (!client || !client->Request(next(*client, round))) unanswered.fetch_add(1);
      }
      changers.fetch_sub(1);
    });
  };
  run([](test::LineClient&, int) { return std::string(R"(del "Object=preset" "ObjectId=victim")"); });
  for (int adder = 0; adder < 3; ++adder) {
    run([adder](test::LineClient&, int round) {
      return R"(add "Object=preset" "Type=ferolo" "ObjectId=victim" "Name=add )" + std::to_string(adder) + "." +
             std::to_string(round) + "\"";
    });
  }
  run([](test::LineClient& client, int round) {
    const std::string stamp = ReplyItems(ReadElement(client, "preset", "victim")).Value("LastChanged");
    return R"(write "Object=preset" "ObjectId=victim" "LastChanged=)" + stamp + R"(" "Name=write )" +
           std::to_string(round) + "\"";
  });
  clients.emplace_back([&] {
    auto client = server.Connect();
    while (client && changers.load() > 0) {
      checks.fetch_add(1);
      if (HasDuplicates(PresetIds(*client))) listed_twice.fetch_add(1);
    }
  });
  for (std::thread& client : clients) client.join();
  return {unanswered.load(), listed_twice.load(), checks.load()};
}

// At rest: what the server serves of the presets has no id twice, the file
// lists only presets it holds, and a restart serves what it served.
void ExpectStoredAsServed(Server& server) {
  auto client = server.Connect();
  ASSERT_TRUE(client);
  const Served served = ServedPresets(*client);
  EXPECT_FALSE(HasDuplicates(served.ids));
  EXPECT_EQ(ListedPresetsWithoutSection(IniFile(server.IniPath())), std::vector<std::string>{});
  ASSERT_TRUE(server.Restart());
  auto after = server.Connect();
  ASSERT_TRUE(after);
  const Served reloaded = ServedPresets(*after);
  EXPECT_EQ(reloaded.ids, served.ids);
  EXPECT_EQ(reloaded.elements, served.elements);
}

// The disk refuses ten replaces in a row of every twenty (a disk that fails
// for a while) while clients race on one preset. Whatever each was
// answered, "get ids" never lists an id twice, the file lists only elements
// it holds, and a restart reads what the running server served.
TEST(RefusedCommit, ConcurrentChangesNeverCheckAgainstARefusedOne) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  Race race;
  {
    FailingDisk disk(server.Service().Ini(), [](int replace) { return replace % 20 >= 10; });
    race = RaceOnVictim(server, [](int round) { return round < 300; });
  }
  EXPECT_EQ(race.unanswered, 0);
  EXPECT_EQ(race.listed_twice, 0) << "of " << race.checks;
  ExpectStoredAsServed(server);
}

// Refuses every replace for 1 to 2 ms every 0.1 to 0.5 s, as a folder that
// turns read-only now and then, while it lives.
class RefusalWindows {
 public:
  explicit RefusalWindows(IniFile& ini) : ini_(ini) {
    ScheduleAfter(Clock::now());
    ini_.SetReplaceHookForTest([this](const std::string&) { return !Refusing(); });
  }
  ~RefusalWindows() { ini_.SetReplaceHookForTest(nullptr); }
  RefusalWindows(const RefusalWindows&) = delete;
  RefusalWindows& operator=(const RefusalWindows&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  bool Refusing() {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    while (now >= end_) ScheduleAfter(end_);
    return now >= begin_;
  }
  void ScheduleAfter(Clock::time_point after) {
    begin_ = after + std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 500)(random_));
    end_ = begin_ + std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 2000)(random_));
  }

  IniFile& ini_;
  std::mutex mutex_;
  std::mt19937 random_{std::random_device{}()};
  Clock::time_point begin_, end_;
};

// The same race for KORVANE_STRESS_SECONDS seconds (3 unless set; longer
// runs by hand) beside a disk that refuses now and then.
TEST(RefusedCommit, RacingClientsBesideRefusalWindowsLeaveNoDamage) {
  const char* seconds = std::getenv("KORVANE_STRESS_SECONDS");
  const auto length = std::chrono::seconds(seconds && *seconds ? std::atoi(seconds) : 3);
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  Race race;
  {
    RefusalWindows disk(server.Service().Ini());
    const auto until = std::chrono::steady_clock::now() + length;
    race = RaceOnVictim(server, [until](int) { return std::chrono::steady_clock::now() < until; });
  }
  EXPECT_EQ(race.unanswered, 0);
  EXPECT_EQ(race.listed_twice, 0) << "of " << race.checks;
  ExpectStoredAsServed(server);
}

// A client renames a preset onto a taken id (it becomes "taken (1)") and
// back, again and again: every "get ids" of another client lists each id
// once.
TEST(RefusedCommit, GetIdsAnswersFromOneState) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto adder = server.Connect();
  ASSERT_TRUE(adder);
  ASSERT_EQ(Code(adder->Request(R"(add "Object=preset" "Type=ferolo" "ObjectId=taken")")), "200");
  ASSERT_EQ(Code(adder->Request(R"(add "Object=preset" "Type=ferolo" "ObjectId=mover")")), "200");

  std::atomic<bool> done{false};
  std::thread renamer([&] {
    auto client = server.Connect();
    std::string id = "mover";
    for (int round = 0; client && round < 300; ++round) {
      const std::string stamp = ReplyItems(ReadElement(*client, "preset", id)).Value("LastChanged");
      const std::string next = id == "mover" ? "taken" : "mover";
      const auto reply = client->Request(R"(write "Object=preset" "ObjectId=)" + id + R"(" "LastChanged=)" + stamp +
                                         R"(" "Id=)" + next + "\"");
      if (!reply || !reply->starts_with("200 ")) break;
      id = ReplyItems(*reply).Value("ObjectId");
    }
    done = true;
  });
  auto reader = server.Connect();
  ASSERT_TRUE(reader);
  int replies = 0, twice = 0;
  while (!done) {
    ++replies;
    if (HasDuplicates(PresetIds(*reader))) ++twice;
  }
  renamer.join();
  EXPECT_GT(replies, 0);
  EXPECT_EQ(twice, 0) << "of " << replies << " replies";
}


// ---- a refusal while another writer is at work ---------------------------------

// The ids the ini file in memory lists in a list section.
std::vector<std::string> IdsListedIn(const IniFile& ini, const std::string& section) {
  std::vector<std::string> ids;
  for (const auto& [key, id] : ini.ReadSectionValues(section)) ids.push_back(id);
  return ids;
}

bool Lists(const IniFile& ini, const std::string& section, const std::string& id) {
  const std::vector<std::string> ids = IdsListedIn(ini, section);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A deletes "victim"; while the disk writes it, B finds "victim" free and
// is held just before it stages its own "victim". The disk refuses A's
// change and the file's content goes back to the old "victim". B, let go,
// must not add a second "victim" beside the old one, nor bring the old one
// back under a check that counted it gone.
TEST(RefusedCommit, ARefusalWhileAWriterIsBetweenCheckAndStageTakesNothingFromUnderIt) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto deleter = server.Connect();
  auto adder = server.Connect();
  ASSERT_TRUE(deleter && adder);
  ASSERT_EQ(Code(adder->Request(R"(add "Object=preset" "Type=ferolo" "ObjectId=victim" "Name=old")")), "200");
  IniFile& ini = server.Service().Ini();
  {
    test::HeldReplace disk(ini);
    ASSERT_TRUE(deleter->SendLine(R"(del "Object=preset" "ObjectId=victim" "CommandID=1")"));
    ASSERT_TRUE(disk.WaitInFlight());
    test::HeldStage stage(server.Service().Commits());
    ASSERT_TRUE(adder->SendLine(R"(add "Object=preset" "Type=ferolo" "ObjectId=victim" "Name=new" "CommandID=2")"));
    ASSERT_TRUE(stage.WaitHeld());
    disk.Release(/*refuse=*/true);
    ASSERT_TRUE(test::WaitUntil([&] { return ini.SectionExists("Preset_victim"); }));  // rolled back
    stage.Release();
    EXPECT_EQ(Code(deleter->ReadReply("1")), "400");
    const auto added = adder->ReadReply("2");
    ASSERT_TRUE(added);
    if (added->starts_with("200 ")) {
      EXPECT_NE(ReplyItems(*added).Value("ObjectId"), "victim") << *added;
    }
  }
  auto checker = server.Connect();
  ASSERT_TRUE(checker);
  const std::vector<std::string> ids = PresetIds(*checker);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "victim"), 1);
  EXPECT_EQ(ReplyItems(ReadElement(*checker, "preset", "victim")).Value("Name"), "old");
  ExpectStoredAsServed(server);
}

// A deletes p1; while the disk writes it, B's write of p1 finds p1 gone
// from the pending lists: its 404 rests on A's change. B is held once that
// answer is staged, the disk refuses A's change, then B goes on. B must not
// answer 404 while p1 is live and stored: it runs again and writes p1.
TEST(RefusedCommit, AnAnswerThatRestedOnARefusedChangeIsNotGiven) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto deleter = server.Connect();
  auto writer = server.Connect();
  ASSERT_TRUE(deleter && writer);
  const std::string stamp = ReplyItems(ReadElement(*writer, "preset", "p1")).Value("LastChanged");
  IniFile& ini = server.Service().Ini();
  {
    test::HeldReplace disk(ini);
    ASSERT_TRUE(deleter->SendLine(R"(del "Object=preset" "ObjectId=p1" "CommandID=1")"));
    ASSERT_TRUE(disk.WaitInFlight());
    test::HeldStage stage(server.Service().Commits(), test::HeldStage::Point::kAfterStage);
    ASSERT_TRUE(writer->SendLine(R"(write "Object=preset" "ObjectId=p1" "LastChanged=)" + stamp +
                                 R"(" "Name=Neu" "CommandID=2")"));
    ASSERT_TRUE(stage.WaitHeld());
    disk.Release(/*refuse=*/true);
    ASSERT_TRUE(test::WaitUntil([&] { return ini.SectionExists("Preset_p1"); }, std::chrono::minutes(1)));
    stage.Release();
    EXPECT_EQ(Code(deleter->ReadReply("1")), "400");
    EXPECT_EQ(Code(writer->ReadReply("2")), "200");
  }
  auto checker = server.Connect();
  ASSERT_TRUE(checker);
  EXPECT_EQ(ReplyItems(ReadElement(*checker, "preset", "p1")).Value("Name"), "Neu");
  EXPECT_EQ(IniFile(server.IniPath()).ReadString("Preset_p1", "Name", ""), "Neu");
  ExpectStoredAsServed(server);
}

// An ended booking marked DeleteExpired, and no other booking.
constexpr char kEndedIni[] =
    "[global]\r\nIniVersion=1.3\r\nPoll_Delay=600000\r\nBookingCount=1\r\n"
    "[BookingList]\r\nID_1=ended\r\n"
    "[Booking_ended]\r\nLastChanged=46000,125\r\nName=Vorbei\r\nStartDate=01.01.2020\r\nEndDate=01.01.2020\r\n"
    "StartTime=10:00:00\r\nEndTime=11:00:00\r\nIntervallType=0\r\nTunerId=\r\nPresetId=\r\nActive=1\r\n"
    "DeleteExpired=1\r\n";

bool HasPush(const std::vector<std::string>& pushes, const std::string& part) {
  return std::any_of(pushes.begin(), pushes.end(), [&](const std::string& p) { return p.find(part) != p.npos; });
}

// The scheduler removes an ended booking as a client's "del" would: while
// the disk refuses, the booking stays served, listed and stored, and no
// "deleted" is pushed; once the disk takes it, it goes everywhere.
TEST(RefusedCommit, AnEndedBookingStaysWhileTheDiskRefusesItsRemoval) {
  Server server(kEndedIni);
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  {
    FailingDisk disk(server.Service().Ini(), [](int) { return true; });
    server.Service().RunSchedulerPass();
  }
  const auto pushes = client->PushesSoFar();
  ASSERT_TRUE(pushes);
  EXPECT_FALSE(HasPush(*pushes, "Info=deleted"));
  EXPECT_EQ(BookingIds(*client), std::vector<std::string>{"ended"});
  EXPECT_TRUE(IniFile(server.IniPath()).SectionExists("Booking_ended"));

  server.Service().RunSchedulerPass();
  EXPECT_TRUE(client->WaitPush({"Info=deleted", "ObjectId=ended"}));
  EXPECT_EQ(BookingIds(*client), std::vector<std::string>{});
  ASSERT_TRUE(server.Restart());
  auto after = server.Connect();
  ASSERT_TRUE(after);
  EXPECT_EQ(BookingIds(*after), std::vector<std::string>{});
}

// A client's "add" is on its way to disk when the scheduler removes an
// ended booking; the disk refuses the add. The removal rested on it and is
// refused as well: the file never lists the refused booking, and the
// ended booking stays until a later pass removes it for good.
TEST(RefusedCommit, TheSchedulersRemovalNeverStoresARefusedAdd) {
  Server server(kEndedIni);
  ASSERT_TRUE(server.Started());
  auto adder = server.Connect();
  ASSERT_TRUE(adder);
  IniFile& ini = server.Service().Ini();
  {
    test::HeldReplace disk(ini);
    ASSERT_TRUE(adder->SendLine(R"(add "Object=booking" "ObjectId=refused" "Name=Neu" "CommandID=1")"));
    ASSERT_TRUE(disk.WaitInFlight());
    std::thread pass([&] { server.Service().RunSchedulerPass(); });
    EXPECT_TRUE(test::WaitUntil([&] { return !Lists(ini, "BookingList", "ended"); }));  // its removal is staged
    disk.Release(/*refuse=*/true);
    pass.join();
    EXPECT_EQ(Code(adder->ReadReply("1")), "400");
  }
  const IniFile stored(server.IniPath());
  EXPECT_EQ(IdsListedIn(stored, "BookingList"), std::vector<std::string>{"ended"});
  EXPECT_EQ(BookingIds(*adder), std::vector<std::string>{"ended"});

  server.Service().RunSchedulerPass();
  EXPECT_TRUE(adder->WaitPush({"Info=deleted", "ObjectId=ended"}));
  EXPECT_EQ(IdsListedIn(IniFile(server.IniPath()), "BookingList"), std::vector<std::string>{});
  ASSERT_TRUE(server.Restart());
  auto after = server.Connect();
  ASSERT_TRUE(after);
  EXPECT_EQ(BookingIds(*after), std::vector<std::string>{});
  EXPECT_EQ(server.LogText().find("Not loaded"), std::string::npos) << server.LogText();
}

std::string PollDelay(test::LineClient& client) {
  const auto reply = client.Request(R"(system get "Property=poll delay")");
  return reply ? ReplyItems(*reply).Value("Value") : "no reply";
}

// Two clients set the same value while the first one's write is on its way
// to disk, which then refuses it. The second set rested on the first: it
// must not be answered 200, and the value in force stays what the disk
// holds.
TEST(RefusedCommit, ASettingIsInForceOnlyOnceTheDiskHoldsIt) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto first = server.Connect();
  auto second = server.Connect();
  ASSERT_TRUE(first && second);
  ASSERT_EQ(PollDelay(*first), "600000");
  std::atomic<int> staged{0};
  server.Service().Commits().SetBeforeStageHookForTest([&] { staged.fetch_add(1); });
  std::optional<std::string> second_reply;
  {
    test::HeldReplace disk(server.Service().Ini());
    ASSERT_TRUE(first->SendLine(R"(system set "Property=poll delay" "Value=3600005" "CommandID=1")"));
    ASSERT_TRUE(disk.WaitInFlight());
    ASSERT_TRUE(second->SendLine(R"(system set "Property=poll delay" "Value=3600005" "CommandID=2")"));
    // The second set came to the store: it waits, or (as it must not) it
    // was answered at once.
    ASSERT_TRUE(test::WaitUntil([&] {
      if (!second_reply) second_reply = second->ReadReply("2", std::chrono::milliseconds(1));
      return staged.load() >= 2 || second_reply;
    }));
    disk.Release(/*refuse=*/true);
    EXPECT_EQ(Code(first->ReadReply("1")), "410");
    if (!second_reply) second_reply = second->ReadReply("2");
    EXPECT_EQ(Code(second_reply), "410");
  }
  server.Service().Commits().SetBeforeStageHookForTest(nullptr);
  EXPECT_EQ(PollDelay(*first), "600000");
  EXPECT_EQ(IniFile(server.IniPath()).ReadString("global", "Poll_Delay", ""), "600000");
  ASSERT_TRUE(server.Restart());
  auto after = server.Connect();
  ASSERT_TRUE(after);
  EXPECT_EQ(PollDelay(*after), "600000");
}

}  // namespace
}  // namespace korvane
