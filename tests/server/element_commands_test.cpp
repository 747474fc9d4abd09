// The element commands over loopback TCP: each case starts a service on a
// small ini file, sends one request line and checks the reply and the
// pushes that follow it, in order. Expected lines use '*' for any text
// inside one item (stamps, random ids) and '**' for any run of items.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "protocol/line_format.h"
#include "platform/ini_file.h"
#include "server/service.h"
#include "support/line_client.h"
#include "support/test_service.h"
#include "support/wait_until.h"
#include "tests/server/held_commit.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// gtest owns the environment object and sets it up before the first test. Keeping the return value
// only makes the registration run during static initialization.
[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

// Two FM tuners, three presets, two daily bookings of the first tuner with
// different presets over the whole day (so they always conflict). No poll
// comes during a test: its pushes would come between the expected lines.
constexpr char kIni[] =
    "[global]\r\nIniVersion=1.3\r\nPoll_Delay=600000\r\nTunerCount=2\r\nPresetCount=3\r\nBookingCount=2\r\n"
    "[TunerList]\r\nID_1=vek_1_1\r\nID_2=vek_1_2\r\n"
    "[Tuner_vek_1_1]\r\nLastChanged=46000,5\r\nName=Eins\r\nType=ferolo\r\nComType=vek\r\nComPort=1\r\nAddress=1\r\n"
    "[Tuner_vek_1_2]\r\nLastChanged=46000,5\r\nName=Zwei\r\nType=ferolo\r\nComType=vek\r\nComPort=1\r\nAddress=2\r\n"
    "[PresetList]\r\nID_1=p1\r\nID_2=p2\r\nID_3=p3\r\n"
    "[Preset_p1]\r\nLastChanged=46000,25\r\nName=Radio\r\nType=ferolo\r\n"
    "[Preset_p2]\r\nLastChanged=46000,25\r\nName=Welle\r\nType=ferolo\r\n"
    "[Preset_p3]\r\nLastChanged=46000,25\r\nName=Frei\r\nType=ferolo\r\n"
    "[BookingList]\r\nID_1=b1\r\nID_2=b2\r\n"
    "[Booking_b1]\r\nLastChanged=46000,125\r\nName=Morgen\r\nStartDate=01.01.2020\r\nEndDate=01.01.2020\r\n"
    "StartTime=00:00:00\r\nEndTime=23:59:00\r\nIntervallType=1\r\nUnlimited=1\r\n"
    "TunerId=vek_1_1\r\nPresetId=p1\r\nActive=1\r\nDeleteExpired=0\r\n"
    "[Booking_b2]\r\nLastChanged=46000,125\r\nName=Abend\r\nStartDate=01.01.2020\r\nEndDate=01.01.2020\r\n"
    "StartTime=00:00:00\r\nEndTime=23:59:00\r\nIntervallType=1\r\nUnlimited=1\r\n"
    "TunerId=vek_1_1\r\nPresetId=p2\r\nActive=1\r\nDeleteExpired=0\r\n";

// b1 and b2 share tuner vek_1_1 for the whole day with different presets, so they form one
// conflict pair. Any change that leaves both bookings as they are re-announces this list.
constexpr char kConflictPush[] = R"(300 "Info=conflicts" "Count=1" "Conflict1=b1,b2")";
// Pushed when b1 or b2 is gone or moved to another tuner, which leaves no pair on one tuner.
constexpr char kNoConflictPush[] = R"(300 "Info=conflicts" "Count=0")";

// '*' matches any text without a double quote, '**' any text.
bool LineMatches(const std::string& line, const std::string& pattern) {
  // Builds an ECMAScript regex from the pattern. For example, `"ObjectId=*" **` becomes
  // `"ObjectId=[^"]*" .*`, so a single star cannot run past the item's closing quote.
  std::string expression;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The double star is checked before the single one, and the i + 1 guard keeps it from reading
    // past the end. `***` becomes `.*` followed by `[^"]*`.
    if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
      expression += ".*";
      ++i;
    } else if (c == '*') {
      expression += "[^\"]*";
    } else {
      // Regex metacharacters are escaped so they match literally. For example, `p1 (1)` becomes
      // `p1 \(1\)`. A star never reaches this branch, so it is left out of the set.
      if (std::string_view(R"(\^$.|?+()[]{})").find(c) != std::string_view::npos) expression += '\\';
      expression += c;
    }
  }
  // regex_match must cover the whole line. A pattern that should allow further items must end in
  // `**`. The regex is compiled again on every call.
  return std::regex_match(line, std::regex(expression));
}

// A running service (on the fixture ini unless a test gives its own) with
// connected clients. The conflict list pushed at start reaches no client: it
// is written before anyone connects.
using Server = test::TestService;

// Booking actions run `runner` in place of the booking threads.
test::TestService::Options WithRunner(TSrvMain::BookingRunner runner) {
  // Default options except the runner, which the service calls for booking actions instead of
  // starting booking threads.
  test::TestService::Options options;
  options.booking_runner = std::move(runner);
  return options;
}

// The next lines must match `expected`, in order.
void ExpectLines(test::LineClient& client, const std::vector<std::string>& expected) {
  // One line is read per pattern, in order. A failed ASSERT returns from this helper only, so the
  // calling test goes on and may report more failures.
  for (const std::string& pattern : expected) {
    auto line = client.ReadLine();
    ASSERT_TRUE(line.has_value()) << "missing line " << pattern;
    EXPECT_TRUE(LineMatches(*line, pattern)) << "line:     " << *line << "\nexpected: " << pattern;
  }
}

// Proves that nothing else was queued after the lines read so far: the
// reply of a later request comes next.
void ExpectNothingMore(test::LineClient& client) {
  // One connection delivers its lines in order. A push still queued before this request would be
  // read here in place of the 999 reply, and the match would fail. The trailing `**` accepts any
  // list of tuner ids.
  ASSERT_TRUE(client.SendLine(R"(get ids "CommandID=999" "Object=tuner")"));
  auto line = client.ReadLine();
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(LineMatches(*line, R"(200 "AnswerId=999" "Count=*"**)")) << "unexpected line: " << *line;
}

// The test service runs in this process, so the global lists can be read directly. The cast gives
// null both for an unknown id and for an element of another type.
std::shared_ptr<TBooking> FindBooking(const std::string& id) {
  return std::dynamic_pointer_cast<TBooking>(FindElement(id, Bookings));
}
std::shared_ptr<TBaseTuner> FindTuner(const std::string& id) {
  return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
}

// One request and every line it must produce on the asking connection.
struct Case {
  const char* what;
  const char* request;
  std::vector<std::string> lines;  // the reply (or replies), then the pushes
};

// Each case gets a fresh service on kIni, so one case's change never shows in the next.
// SCOPED_TRACE names the case in every failure message.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server server(kIni);
    ASSERT_TRUE(server.Started());
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->SendLine(c.request));
    ExpectLines(*client, c.lines);
    ExpectNothingMore(*client);
  }
}

// Ids and object words are lowercased: "P9" is stored as "p9". A taken preset id gets a " (1)"
// suffix. A taken tuner id is replaced by the id built from port and address, as in vek_1_7 for
// ComPort=1, Address=7. Bad values answer 400 and unknown words answer 401, with no push in either
// case. The raw strings use the x delimiter because their text contains `)"`.
TEST(ElementCommands, Add) {
  RunCases({
      {"preset with id", R"(add "CommandID=1" "Object=preset" "Type=ferolo" "ObjectId=p9" "Name=Neu")",
       {R"(200 "AnswerId=1" "ObjectId=p9" "LastChanged=*")",
        R"(300 "Info=added" "Object=preset" "ObjectId=p9" "LastChanged=*" "Type=ferolo")", kConflictPush}},
      {"object and id in capitals", R"(add "CommandID=2" "Object=Preset" "Type=FEROLO" "ObjectId=P9")",
       {R"(200 "AnswerId=2" "ObjectId=p9" "LastChanged=*")",
        R"(300 "Info=added" "Object=preset" "ObjectId=p9" "LastChanged=*" "Type=ferolo")", kConflictPush}},
      {"preset without id draws a number",
       R"(add "CommandID=3" "Object=preset" "Type=dorvex")",
       {R"(200 "AnswerId=3" "ObjectId=*" "LastChanged=*")",
        R"(300 "Info=added" "Object=preset" "ObjectId=*" "LastChanged=*" "Type=dorvex")", kConflictPush}},
      {"taken preset id made unique", R"(add "CommandID=4" "Object=preset" "Type=ferolo" "ObjectId=p1")",
       {R"x(200 "AnswerId=4" "ObjectId=p1 (1)" "LastChanged=*")x",
        R"x(300 "Info=added" "Object=preset" "ObjectId=p1 (1)" "LastChanged=*" "Type=ferolo")x", kConflictPush}},
      {"booking: no type in the push",
       R"(add "CommandID=5" "Object=booking" "ObjectId=b9" "TunerId=vek_1_2" "PresetId=p3")",
       {R"(200 "AnswerId=5" "ObjectId=b9" "LastChanged=*")",
        R"(300 "Info=added" "Object=booking" "ObjectId=b9" "LastChanged=*")", kConflictPush}},
      {"satellite tuner",
       R"(add "CommandID=6" "Object=tuner" "Type=dorvex" "ObjectId=vek_1_5" "ComType=vek" "ComPort=1" "Address=5")",
       {R"(200 "AnswerId=6" "ObjectId=vek_1_5" "LastChanged=*")",
        R"(300 "Info=added" "Object=tuner" "ObjectId=vek_1_5" "LastChanged=*" "Type=dorvex")", kConflictPush}},
      {"taken tuner id: the address id",
       R"(add "CommandID=7" "Object=tuner" "Type=ferolo" "ObjectId=vek_1_1" "ComPort=1" "Address=7")",
       {R"(200 "AnswerId=7" "ObjectId=vek_1_7" "LastChanged=*")",
        R"(300 "Info=added" "Object=tuner" "ObjectId=vek_1_7" "LastChanged=*" "Type=ferolo")", kConflictPush}},
      {"unknown object word", R"(add "CommandID=8" "Object=tuners" "Type=ferolo")",
       {R"(401 "AnswerId=8" "Error=unknown command/subcommand")"}},
      {"unknown type word", R"(add "CommandID=9" "Object=tuner" "Type=other" "ObjectId=x")",
       {R"(401 "AnswerId=9" "Error=unknown command/subcommand")"}},
      {"tuner and address id both taken",
       R"(add "CommandID=10" "Object=tuner" "Type=ferolo" "ObjectId=vek_1_1" "ComPort=1" "Address=2")",
       {R"(400 "AnswerId=10" "Error=unknown error")"}},
      {"invalid id", R"(add "CommandID=11" "Object=preset" "Type=ferolo" "ObjectId=a]b")",
       {R"(400 "AnswerId=11" "Error=unknown error")"}},
      {"invalid Id item", R"(add "CommandID=12" "Object=preset" "Type=ferolo" "ObjectId=p8" "Id=a,b")",
       {R"(400 "AnswerId=12" "Error=unknown error")"}},
      {"mask that is no binary number",
       R"(add "CommandID=13" "Object=booking" "ObjectId=b9" "IntervallWeeklyWDays=1121111")",
       {R"(400 "AnswerId=13" "Error=unknown error")"}},
      {"unknown ComType",
       R"(add "CommandID=14" "Object=tuner" "Type=ferolo" "ObjectId=t" "ComType=xyz")",
       {R"(400 "AnswerId=14" "Error=unknown error")"}},
      {"address that cannot be reached",
       R"(add "CommandID=15" "Object=tuner" "Type=ferolo" "ObjectId=t" "ComType=snmp" "Host=no host")",
       {R"(400 "AnswerId=15" "Error=unknown error")"}},
      {"date typed as text",
       R"(add "CommandID=16" "Object=booking" "ObjectId=b9" "TunerId=vek_1_2" "PresetId=p3" )"
       R"("StartDate=15.12.2026" "EndDate=15.12.2026" "StartTime=0,5" "EndTime=0,6")",
       {R"(400 "AnswerId=16" "Error=unknown error")"}},
      {"time typed as text",
       R"(add "CommandID=17" "Object=booking" "ObjectId=b9" "TunerId=vek_1_2" "PresetId=p3" )"
       R"("StartDate=46006" "EndDate=46006" "StartTime=12:00" "EndTime=0,6")",
       {R"(400 "AnswerId=17" "Error=unknown error")"}},
  });
}

// Deleting the unused p3 leaves both bookings, so the conflict list comes again. Deleting b1
// leaves none. A tuner used by two bookings is answered with one 408 line per booking, and nothing
// is deleted.
TEST(ElementCommands, Del) {
  RunCases({
      {"unused preset", R"(del "CommandID=1" "Object=preset" "ObjectId=P3")",
       {R"(200 "AnswerId=1" "ObjectId=p3")", R"(300 "Info=deleted" "Object=preset" "ObjectId=p3")",
        kConflictPush}},
      {"booking", R"(del "CommandID=2" "Object=booking" "ObjectId=b1")",
       {R"(200 "AnswerId=2" "ObjectId=b1")", R"(300 "Info=deleted" "Object=booking" "ObjectId=b1")",
        kNoConflictPush}},
      {"preset of a booking", R"(del "CommandID=3" "Object=preset" "ObjectId=p1")",
       {R"(407 "AnswerId=3" "Error=preset is part of booking" "ObjectId=b1")"}},
      {"tuner of two bookings", R"(del "CommandID=4" "Object=tuner" "ObjectId=vek_1_1")",
       {R"(408 "AnswerId=4" "Error=tuner is part of booking" "ObjectId=b1")",
        R"(408 "AnswerId=4" "Error=tuner is part of booking" "ObjectId=b2")"}},
      {"unknown id", R"(del "CommandID=5" "Object=tuner" "ObjectId=vek_9_9")",
       {R"(404 "AnswerId=5" "Error=element not found")"}},
      {"unknown object word", R"(del "CommandID=6" "Object=bookings" "ObjectId=b1")",
       {R"(401 "AnswerId=6" "Error=unknown command/subcommand")"}},
  });
}

// A booking or tuner write re-sends the conflict list; a preset write that keeps its id does not.
// A new id is announced as a delete plus an add, followed by one change push for each booking that
// refers to it. The write must carry the current LastChanged; a stale or missing one answers 403.
TEST(ElementCommands, Write) {
  RunCases({
      {"booking keeps its id",
       R"(write "CommandID=1" "Object=booking" "ObjectId=b2" "LastChanged=46000,125" "Name=Nacht")",
       {R"(200 "AnswerId=1" "ObjectId=b2" "LastChanged=*")",
        R"(300 "Info=changed" "Object=booking" "ObjectId=b2" "LastChanged=*")", kConflictPush}},
      {"preset keeps its id: no conflict push",
       R"(write "CommandID=2" "Object=preset" "ObjectId=p3" "LastChanged=46000,25" "Name=X")",
       {R"(200 "AnswerId=2" "ObjectId=p3" "LastChanged=*")",
        R"(300 "Info=changed" "Object=preset" "ObjectId=p3" "LastChanged=*")"}},
      {"preset renamed takes its booking along",
       R"(write "CommandID=3" "Object=preset" "ObjectId=p1" "LastChanged=46000,25" "Id=P5")",
       {R"(200 "AnswerId=3" "ObjectId=p5" "LastChanged=*")", R"(300 "Info=deleted" "Object=preset" "ObjectId=p1")",
        R"(300 "Info=added" "Object=preset" "ObjectId=p5" "LastChanged=*" "Type=ferolo")",
        R"(300 "Info=changed" "Object=booking" "ObjectId=b1" "LastChanged=*")"}},
      {"preset renamed onto a taken id",
       R"(write "CommandID=4" "Object=preset" "ObjectId=p3" "LastChanged=46000,25" "Id=p2")",
       {R"x(200 "AnswerId=4" "ObjectId=p2 (1)" "LastChanged=*")x", R"x(300 "Info=deleted" "Object=preset" "ObjectId=p3")x",
        R"x(300 "Info=added" "Object=preset" "ObjectId=p2 (1)" "LastChanged=*" "Type=ferolo")x"}},
      {"tuner readdressed takes its bookings along",
       R"(write "CommandID=5" "Object=tuner" "ObjectId=vek_1_1" "LastChanged=46000,5" "Id=vek_1_9" "ComPort=1" "Address=9")",
       {R"(200 "AnswerId=5" "ObjectId=vek_1_9" "LastChanged=*")", R"(300 "Info=deleted" "Object=tuner" "ObjectId=vek_1_1")",
        R"(300 "Info=added" "Object=tuner" "ObjectId=vek_1_9" "LastChanged=*" "Type=ferolo")",
        R"(300 "Info=changed" "Object=booking" "ObjectId=b1" "LastChanged=*")",
        R"(300 "Info=changed" "Object=booking" "ObjectId=b2" "LastChanged=*")"}},
      {"stale LastChanged", R"(write "CommandID=6" "Object=preset" "ObjectId=p1" "LastChanged=1" "Name=X")",
       {R"(403 "AnswerId=6" "Error=element was changed by someone")"}},
      {"no LastChanged", R"(write "CommandID=7" "Object=preset" "ObjectId=p1" "Name=X")",
       {R"(403 "AnswerId=7" "Error=element was changed by someone")"}},
      {"unknown id", R"(write "CommandID=8" "Object=preset" "ObjectId=p9" "LastChanged=46000,25")",
       {R"(404 "AnswerId=8" "Error=element not found")"}},
      {"unknown object word", R"(write "CommandID=9" "Object=presets" "ObjectId=p1")",
       {R"(401 "AnswerId=9" "Error=unknown command/subcommand")"}},
      {"type of the other family",
       R"(write "CommandID=10" "Object=tuner" "ObjectId=vek_1_2" "LastChanged=46000,5" "Type=dorvex")",
       {R"(400 "AnswerId=10" "Error=unknown error")"}},
      {"mask that is no binary number",
       R"(write "CommandID=11" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "Name=X" "IntervallMonthlyMonths=2")",
       {R"(400 "AnswerId=11" "Error=unknown error")"}},
      {"tuner onto an id and an address that are taken",
       R"(write "CommandID=12" "Object=tuner" "ObjectId=vek_1_2" "LastChanged=46000,5" "Id=vek_1_1" "Address=1")",
       {R"(400 "AnswerId=12" "Error=unknown error")"}},
      {"invalid new id",
       R"(write "CommandID=13" "Object=preset" "ObjectId=p3" "LastChanged=46000,25" "Id= p4")",
       {R"(400 "AnswerId=13" "Error=unknown error")"}},
      {"end date typed as text",
       R"(write "CommandID=14" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "EndDate=31.12.2027")",
       {R"(400 "AnswerId=14" "Error=unknown error")"}},
  });
}

// Ids are looked up regardless of case ("P1", "VEK_1_2"). A command word with extra letters
// ("readx") gets a 401 reply without an AnswerId.
TEST(ElementCommands, Reading) {
  RunCases({
      {"read preset", R"(read "CommandID=1" "Object=Preset" "ObjectId=P1")",
       {R"(200 "AnswerId=1" "Id=p1" "Name=Radio" "LastChanged=46000,25" "Type=ferolo" **)"}},
      {"read booking", R"(read "CommandID=2" "Object=booking" "ObjectId=b2")",
       {R"(200 "AnswerId=2" "Id=b2" "Name=Abend" "LastChanged=46000,125" **"TunerId=vek_1_1" "PresetId=p2" "Active=-1" "DeleteExpired=0" "State=0")"}},
      {"read unknown id", R"(read "CommandID=3" "Object=tuner" "ObjectId=x")",
       {R"(404 "AnswerId=3" "Error=element not found")"}},
      {"read unknown object word", R"(read "CommandID=4" "Object=x" "ObjectId=p1")",
       {R"(401 "AnswerId=4" "Error=unknown command/subcommand")"}},
      {"timestamp", R"(get timestamp "CommandID=5" "Object=tuner" "ObjectId=VEK_1_2")",
       {R"(200 "AnswerId=5" "LastChanged=46000,5")"}},
      {"timestamp of an unknown id", R"(get timestamp "CommandID=6" "Object=tuner" "ObjectId=x")",
       {R"(404 "AnswerId=6" "Error=element not found")"}},
      {"timestamp of an unknown object word", R"(get timestamp "CommandID=7" "Object=x" "ObjectId=x")",
       {R"(401 "AnswerId=7" "Error=unknown command/subcommand")"}},
      {"ids", R"(get ids "CommandID=8" "Object=preset")",
       {R"(200 "AnswerId=8" "Count=3" "ID1=p1" "ID2=p2" "ID3=p3")"}},
      {"ids of an unknown object word", R"(get ids "CommandID=9" "Object=x")",
       {R"(401 "AnswerId=9" "Error=unknown command/subcommand")"}},
      {"conflicts", R"(get conflicts "CommandID=10")", {R"(200 "AnswerId=10" "Count=1" "Conflict1=b1,b2")"}},
      {"ping", "ping", {"200 OK"}},
      {"command text in capitals", R"(GET IDS "CommandID=11" "Object=booking")",
       {R"(200 "AnswerId=11" "Count=2" "ID1=b1" "ID2=b2")"}},
      {"command text run on", R"(readx "CommandID=12")", {"401 unknown command"}},
  });
}

// An ini file with only the global section has no booking list, and get ids answers a count of
// zero.
TEST(ElementCommands, GetIdsOfAnEmptyList) {
  Server server("[global]\r\nIniVersion=1.3\r\n");
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->SendLine(R"(get ids "CommandID=1" "Object=booking")"));
  ExpectLines(*client, {R"(200 "AnswerId=1" "Count=0")"});
}

// The reply is read before WaitClosed, because it has to arrive ahead of the close.
TEST(ElementCommands, QuitAnswersAndCloses) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->SendLine("quit"));
  ExpectLines(*client, {"200 OK"});
  EXPECT_TRUE(client->WaitClosed());
}

// Every client sees the pushes; only the asking one sees the reply.
TEST(ElementCommands, PushesReachEveryClient) {
  // The asker reads its 200 and then the pushes. The other client must see only the pushes.
  // ExpectNothingMore on it proves no reply leaked to it.
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto asking = server.Connect();
  auto other = server.Connect();
  ASSERT_TRUE(asking && other);
  ASSERT_TRUE(asking->SendLine(R"(del "CommandID=1" "Object=booking" "ObjectId=b2")"));
  ExpectLines(*asking, {R"(200 "AnswerId=1" "ObjectId=b2")", R"(300 "Info=deleted" "Object=booking" "ObjectId=b2")",
                        kNoConflictPush});
  ExpectLines(*other, {R"(300 "Info=deleted" "Object=booking" "ObjectId=b2")", kNoConflictPush});
  ExpectNothingMore(*other);
}

// Two clients read the same booking; the first write wins, the second is
// refused and changes nothing.
TEST(ElementCommands, SecondWriteWithTheSameStampIsRefused) {
  // Both clients use CommandID=1 on separate connections, so each AnswerId belongs to its own
  // connection.
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto first = server.Connect();
  auto second = server.Connect();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->SendLine(R"(write "CommandID=1" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "Name=Erster")"));
  ExpectLines(*first, {R"(200 "AnswerId=1" "ObjectId=b1" "LastChanged=*")"});
  ASSERT_TRUE(second->SendLine(R"(write "CommandID=1" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "Name=Zweiter")"));
  // The first write's pushes were queued to every client before the second request came. The
  // second client reads them before its own 403.
  ExpectLines(*second, {R"(300 "Info=changed" "Object=booking" "ObjectId=b1" "LastChanged=*")", kConflictPush,
                        R"(403 "AnswerId=1" "Error=element was changed by someone")"});
  ExpectNothingMore(*second);
  // The refused write changed neither memory nor the file: the first client's name is in both.
  EXPECT_EQ(FindBooking("b1")->GetText(TElement::kName), "Erster");
  EXPECT_NE(server.IniText().find("Name=Erster"), std::string::npos);
}

// Clients that add under one id at the same time each get an id of their
// own, and the list section holds every one of them.
TEST(ElementCommands, ConcurrentAddsUnderOneIdStayApart) {
  // Six clients add ten presets each under the same id "x", giving 60 adds that must all get
  // distinct ids.
  constexpr int kClients = 6;
  constexpr int kAdds = 10;
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  std::vector<std::unique_ptr<test::LineClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(server.Connect());
    ASSERT_TRUE(clients.back());
  }
  std::vector<std::vector<std::string>> ids(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      for (int n = 1; n <= kAdds; ++n) {
        // A send that fails brings no reply. That thread then records fewer than kAdds ids, and
        // the size check below fails.
        clients[c]->SendLine(R"(add "CommandID=)" + std::to_string(n) +
                             R"(" "Object=preset" "Type=ferolo" "ObjectId=x")");
        // No std::regex here: libstdc++ fills a shared character table lazily,
        // which the thread sanitizer reports when several threads compile one.
        const auto reply = clients[c]->ReadReply(std::to_string(n));
        if (!reply || !reply->starts_with("200 ")) continue;
        // Parses the items after the "200 " prefix. Only replies carrying both LastChanged and
        // ObjectId count as an add.
        const ItemList items = LineToList(reply->substr(4));
        if (items.HasKey("LastChanged") && items.HasKey("ObjectId")) ids[c].push_back(items.Value("ObjectId"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> distinct;
  for (const auto& mine : ids) {
    EXPECT_EQ(mine.size(), size_t{kAdds});
    distinct.insert(mine.begin(), mine.end());
  }
  // 60 distinct ids means no two adds shared one. The list then holds 3 + 60 = 63 presets, and the
  // ini count must say 63 too.
  EXPECT_EQ(distinct.size(), size_t{kClients * kAdds});
  EXPECT_EQ(Presets.Count(), size_t{3 + kClients * kAdds});
  const std::string ini = server.IniText();
  EXPECT_NE(ini.find("PresetCount=" + std::to_string(3 + kClients * kAdds)), std::string::npos);
  // Each drawn id must also have its own section, not only a place in the count.
  for (const std::string& id : distinct) EXPECT_NE(ini.find("[Preset_" + id + "]"), std::string::npos) << id;
}

// A refused list leaves the element, the ini file and the server lock as
// they were.
TEST(ElementCommands, RefusedListChangesNothing) {
  // StartDate=40000 is acceptable, but the mask "12" is not binary, so the whole list must be
  // refused, including the name and the date.
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  const std::string ini_before = server.IniText();
  ASSERT_TRUE(client->SendLine(
      R"(write "CommandID=1" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "Name=X" "StartDate=40000" "IntervallWeeklyWDays=12")"));
  ExpectLines(*client, {R"(400 "AnswerId=1" "Error=unknown error")"});
  ASSERT_TRUE(client->SendLine(R"(read "CommandID=2" "Object=booking" "ObjectId=b1")"));
  // StartDate=43831 is the ini's 01.01.2020, so the refused date was not applied either.
  ExpectLines(*client, {R"(200 "AnswerId=2" "Id=b1" "Name=Morgen" "LastChanged=46000,125" "StartDate=43831" **)"});
  EXPECT_EQ(server.IniText(), ini_before);
  // The lock was released: a good write goes through.
  ASSERT_TRUE(client->SendLine(R"(write "CommandID=3" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "Name=Y")"));
  ExpectLines(*client, {R"(200 "AnswerId=3" "ObjectId=b1" "LastChanged=*")"});
}

// What the commands wrote is what the next start loads.
TEST(ElementCommands, ChangesSurviveARestart) {
  // The restart loads whatever the three commands wrote to the file; nothing from the old
  // service's memory carries over.
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  {
    auto client = server.Connect();
    ASSERT_TRUE(client);
    for (const char* request : {
             R"(add "CommandID=1" "Object=preset" "Type=dorvex" "ObjectId=d1" "Name=Sat")",
             R"(del "CommandID=2" "Object=preset" "ObjectId=p3")",
             R"(write "CommandID=3" "Object=tuner" "ObjectId=vek_1_1" "LastChanged=46000,5" "Id=vek_1_9" "Address=9")",
         }) {
      const auto reply = client->Request(request);
      // value_or keeps the failure message printable when no reply came.
      ASSERT_TRUE(reply && reply->starts_with("200 ")) << request << " -> " << reply.value_or("nothing");
    }
  }
  ASSERT_TRUE(server.Restart());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  // All four requests are sent before any reply is read. The replies come back in request order.
  // vek_1_9 takes vek_1_1's place as ID1, and b2 follows it to the new id.
  ASSERT_TRUE(client->SendLine(R"(get ids "CommandID=1" "Object=preset")"));
  ASSERT_TRUE(client->SendLine(R"(get ids "CommandID=2" "Object=tuner")"));
  ASSERT_TRUE(client->SendLine(R"(read "CommandID=3" "Object=booking" "ObjectId=b2")"));
  ASSERT_TRUE(client->SendLine(R"(read "CommandID=4" "Object=preset" "ObjectId=d1")"));
  ExpectLines(*client, {
                           R"(200 "AnswerId=1" "Count=3" "ID1=p1" "ID2=p2" "ID3=d1")",
                           R"(200 "AnswerId=2" "Count=2" "ID1=vek_1_9" "ID2=vek_1_2")",
                           R"(200 "AnswerId=3" "Id=b2" **"TunerId=vek_1_9" **)",
                           R"(200 "AnswerId=4" "Id=d1" "Name=Sat" "LastChanged=*" "Type=dorvex" **)",
                       });
  // The old sections must be gone from the file, not just from the lists in memory.
  const std::string ini = server.IniText();
  EXPECT_EQ(ini.find("[Tuner_vek_1_1]"), std::string::npos);
  EXPECT_EQ(ini.find("[Preset_p3]"), std::string::npos);
}

// The server owns the states: a client's "State" changes nothing, and a
// running booking moved to another tuner leaves its old tuner.
TEST(ElementCommands, RunningBookingMovedToAnotherTuner) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  const auto booking = FindBooking("b1");
  const auto old_tuner = FindTuner("vek_1_1");
  ASSERT_TRUE(booking && old_tuner);
  // b1 is made to run on vek_1_1 by hand, with no booking thread, so the write has a running
  // booking to move.
  booking->SetState(bsRunning);
  old_tuner->AddBooking(booking);
  old_tuner->SetState(kTunerRunning);

  // The client's copy still says waiting.
  ASSERT_TRUE(client->SendLine(
      R"(write "CommandID=1" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "State=0" "TunerId=vek_1_2")"));
  // Moving b1 resets its state and pushes it. vek_1_1 loses its running booking and pushes
  // State=1. b1 and b2 now sit on different tuners, so there is no conflict.
  ExpectLines(*client, {
                           R"(200 "AnswerId=1" "ObjectId=b1" "LastChanged=*")",
                           R"(300 "Info=changed" "Object=booking" "ObjectId=b1" "LastChanged=*")",
                           R"(300 "Info=bookingstate" "BookingId=b1" "State=0")",
                           R"(300 "Info=tunerstate" "TunerId=vek_1_1" "State=1")",
                           kNoConflictPush,
                       });
  ExpectNothingMore(*client);
  EXPECT_FALSE(old_tuner->HasBooking(booking));
  // The booking's state comes from the server, not from the "State=0" the client sent.
  EXPECT_EQ(booking->GetState(), bsWaiting);
}

TEST(ElementCommands, ClientStateOfATunerIsIgnored) {
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->SendLine(
      R"(write "CommandID=1" "Object=tuner" "ObjectId=vek_1_2" "LastChanged=46000,5" "State=0" "Name=Neu")"));
  ExpectLines(*client, {R"(200 "AnswerId=1" "ObjectId=vek_1_2" "LastChanged=*")",
                        R"(300 "Info=changed" "Object=tuner" "ObjectId=vek_1_2" "LastChanged=*")"});
  // The client's State=0 is ignored, and the tuner keeps the server's state, kTunerUnreachable
  // here.
  EXPECT_EQ(FindTuner("vek_1_2")->GetState(), kTunerUnreachable);
}

// What other clients see of a stored change before its answer and pushes
// went out: the change whole, with what follows from it in the server's
// own state (next runs, booking states, the tuners' links and states).
struct UnannouncedCase {
  // Each probe is sent by a second client while the first client's change is stored but not yet
  // announced.
  const char* what;
  const char* request;
  // A probe request paired with the pattern its reply must match.
  std::vector<std::pair<std::string, std::string>> probes;  // a request of another client and its reply
};

// b1 runs on its tuner vek_1_1 when each case begins.
const std::vector<UnannouncedCase> kUnannouncedCases = {
    {"running booking moved to another tuner",
     R"(write "CommandID=1" "Object=booking" "ObjectId=b1" "LastChanged=46000,125" "TunerId=vek_1_2")",
     {{R"(read "CommandID=2" "Object=booking" "ObjectId=b1")",
       R"(200 "AnswerId=2" "Id=b1" **"TunerId=vek_1_2" **"State=0")"},
      {R"(read "CommandID=3" "Object=tuner" "ObjectId=vek_1_1")", R"(200 "AnswerId=3" "Id=vek_1_1" **"State=1" **)"}}},
    {"booking added beside two others of its tuner",
     R"(add "CommandID=1" "Object=booking" "ObjectId=b3" "TunerId=vek_1_1" "PresetId=p3" "StartDate=43831" )"
     R"("EndDate=43831" "StartTime=0" "EndTime=0,999" "IntervallType=1" "Unlimited=1")",
     {{R"(get conflicts "CommandID=2")", R"(200 "AnswerId=2" "Count=3" **)"}}},
};

// Each case starts its own service and puts b1 into the running state by hand before the change is
// sent.
TEST(ElementCommands, AStoredChangeIsWholeBeforeItIsAnnounced) {
  for (const UnannouncedCase& c : kUnannouncedCases) {
    SCOPED_TRACE(c.what);
    Server server(kIni);
    ASSERT_TRUE(server.Started());
    auto asking = server.Connect();
    auto other = server.Connect();
    ASSERT_TRUE(asking && other);
    const auto running = FindBooking("b1");
    const auto tuner = FindTuner("vek_1_1");
    running->SetState(bsRunning);
    tuner->AddBooking(running);
    tuner->SetState(kTunerRunning);
    {
      // While this object lives, the commit's announcement is held back. WaitHeld tells when the
      // change has reached that point. Leaving the block lets the 200 and the pushes go out.
      test::HeldAnnounce announce(server.Service().Commits());
      ASSERT_TRUE(asking->SendLine(c.request));
      ASSERT_TRUE(announce.WaitHeld());
      // The second case adds b3 across the whole day on vek_1_1 beside b1 and b2. That makes three
      // pairs, b1-b2, b1-b3 and b2-b3, which gives Count=3.
      for (const auto& [probe, reply] : c.probes) {
        ASSERT_TRUE(other->SendLine(probe));
        ExpectLines(*other, {reply});
      }
    }
    // The asker's 200 is read only after the hold ends, so the probes above ran while the change
    // was still unannounced.
    ExpectLines(*asking, {R"(200 "AnswerId=1" "ObjectId=*" "LastChanged=*")"});
  }
}

// "del" of a booking: a stop is started when no thread of the booking
// runs; a thread that still runs keeps its booking, which is marked
// deleted, so the thread releases the tuner when it ends.
TEST(ElementCommands, DelOfABookingStopsItOrMarksItForItsThread) {
  // The runner records every action it gets. A start blocks until `release`, so b1's "thread" is
  // still running when b1 is deleted. After the release it records whether b1 was marked deleted.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::pair<std::string, BookingAction>> actions;
  std::promise<bool> deleted_at_end;
  Server server(kIni, WithRunner([&](const BookingPtr& booking, BookingAction action) {
    {
      std::lock_guard guard(mutex);
      actions.emplace_back(booking->Id(), action);
    }
    if (action == BookingAction::kStart) {
      // The wait is bounded, so a failing test ends instead of hanging.
      released.wait_for(60s);
      deleted_at_end.set_value(booking->IsDeleted());
    }
  }));
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);

  ASSERT_TRUE(client->SendLine(R"(del "CommandID=1" "Object=booking" "ObjectId=b2")"));
  ExpectLines(*client, {R"(200 "AnswerId=1" "ObjectId=b2")", R"(300 "Info=deleted" "Object=booking" "ObjectId=b2")",
                        kNoConflictPush});

  // b1 alone is started, through the runner. b2 has no running thread when it is deleted.
  FindBooking("b1")->StartAsync();
  ASSERT_TRUE(client->SendLine(R"(del "CommandID=2" "Object=booking" "ObjectId=b1")"));
  ExpectLines(*client, {R"(200 "AnswerId=2" "ObjectId=b1")", R"(300 "Info=deleted" "Object=booking" "ObjectId=b1")",
                        kNoConflictPush});
  // Releases b1's start action, which then reads the deleted mark set by the del.
  release.set_value();
  auto result = deleted_at_end.get_future();
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(result.get());
  // Expects WaitAll to return 0 within the bound after every runner call has ended.
  EXPECT_EQ(server.Service().Threads().WaitAll(60s), 0u);

  std::lock_guard guard(mutex);
  // Runner calls may come from several threads in any order. Sorting by booking id lets the list
  // be compared exactly: b2 was stopped, and b1 got no stop of its own.
  std::sort(actions.begin(), actions.end());
  const std::vector<std::pair<std::string, BookingAction>> expected{{"b1", BookingAction::kStart},
                                                                    {"b2", BookingAction::kStop}};
  EXPECT_EQ(actions, expected);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A disk that takes the first replace of a command and fails every later
// one: the command must not leave half of its change in the file.
struct FailingDisk {
  // The hook counts replaces. With good_replaces 1, the first call gives 1 <= 1 and is taken, and
  // the second gives 2 <= 1 and is refused. With 0, every replace is refused. The count is atomic
  // because server threads call the hook.
  explicit FailingDisk(IniFile& ini, int good_replaces) : ini(ini) {
    ini.SetReplaceHookForTest([this, good_replaces](const std::string&) { return ++replaces <= good_replaces; });
  }
  // The hook captures `this`, so it is removed before the object goes away.
  ~FailingDisk() { ini.SetReplaceHookForTest(nullptr); }
  IniFile& ini;
  std::atomic<int> replaces{0};
};

// The ini text as the file layer writes it, to compare contents.
std::string Normalized(const std::string& text) { return IniFile::FromBytes(text)->Serialize(); }

// One command and the ways of telling, in the file and in memory, whether it was applied.
struct DiskCase {
  const char* what;
  const char* request;
  // Text the file contains only once the command has been stored.
  const char* changed;  // a text the file holds once the change is stored
  const char* after;    // a request that shows the change in memory
  const char* kept;     // its reply while nothing changed
};

// Each `kept` reply shows the state before the command: p3 still named Frei, three preset ids, b1
// still on p1, b2 still on vek_1_1.
const std::vector<DiskCase> kDiskCases = {
    {"write", R"(write "CommandID=1" "Object=preset" "ObjectId=p3" "LastChanged=46000,25" "Name=Neu")", "Name=Neu",
     R"(read "CommandID=2" "Object=preset" "ObjectId=p3")", R"(200 "AnswerId=2" "Id=p3" "Name=Frei" **)"},
    {"write with a new id", R"(write "CommandID=1" "Object=preset" "ObjectId=p3" "LastChanged=46000,25" "Id=p7")",
     "[Preset_p7]", R"(get ids "CommandID=2" "Object=preset")",
     R"(200 "AnswerId=2" "Count=3" "ID1=p1" "ID2=p2" "ID3=p3")"},
    {"preset renamed with its booking",
     R"(write "CommandID=1" "Object=preset" "ObjectId=p1" "LastChanged=46000,25" "Id=p5")", "PresetId=p5",
     R"(read "CommandID=2" "Object=booking" "ObjectId=b1")",
     R"(200 "AnswerId=2" "Id=b1" "Name=Morgen" "LastChanged=46000,125" **"PresetId=p1" **)"},
    {"tuner readdressed with its bookings",
     R"(write "CommandID=1" "Object=tuner" "ObjectId=vek_1_1" "LastChanged=46000,5" "Id=vek_1_9" "Address=9")",
     "TunerId=vek_1_9", R"(read "CommandID=2" "Object=booking" "ObjectId=b2")",
     R"(200 "AnswerId=2" "Id=b2" "Name=Abend" "LastChanged=46000,125" **"TunerId=vek_1_1" **)"},
    {"del", R"(del "CommandID=1" "Object=preset" "ObjectId=p3")", "PresetCount=2",
     R"(get ids "CommandID=2" "Object=preset")", R"(200 "AnswerId=2" "Count=3" "ID1=p1" "ID2=p2" "ID3=p3")"},
    {"add", R"(add "CommandID=1" "Object=preset" "Type=ferolo" "ObjectId=p8")", "PresetCount=4",
     R"(get ids "CommandID=2" "Object=preset")", R"(200 "AnswerId=2" "Count=3" "ID1=p1" "ID2=p2" "ID3=p3")"},
};

// A disk that fails in the middle of a command: the command is stored
// whole (and answered 200) or not at all (400, the file as it was).
TEST(ElementCommands, AFailingDiskNeverStoresHalfACommand) {
  // Only the command's first replace is taken. A command that needs one replace answers 200 and
  // its text is in the file. Any other answer requires the file to have the same content as
  // before.
  for (const DiskCase& c : kDiskCases) {
    SCOPED_TRACE(c.what);
    Server server(kIni);
    ASSERT_TRUE(server.Started());
    auto client = server.Connect();
    ASSERT_TRUE(client);
    const std::string before = server.IniText();
    // `disk` is declared after `server`, so it is destroyed first, while the IniFile it hooks
    // still exists.
    FailingDisk disk(server.Service().Ini(), 1);
    const auto reply = client->Request(c.request);
    ASSERT_TRUE(reply);
    if (reply->starts_with("200 ")) {
      EXPECT_NE(server.IniText().find(c.changed), std::string::npos) << server.IniText();
    } else {
      // Both texts go through the file layer's serialization, so only content is compared, not the
      // formatting of kIni.
      EXPECT_EQ(Normalized(server.IniText()), Normalized(before));
    }
  }
}

// A disk that takes nothing: the command answers 400 and neither the file
// nor the server's own elements change.
TEST(ElementCommands, ACommandThatCannotBeStoredChangesNothing) {
  // No replace is taken. The command must answer 400, and neither the file nor memory may change.
  for (const DiskCase& c : kDiskCases) {
    SCOPED_TRACE(c.what);
    Server server(kIni);
    ASSERT_TRUE(server.Started());
    auto client = server.Connect();
    ASSERT_TRUE(client);
    const std::string before = server.IniText();
    {
      // The hook is removed at the end of this block, so the checks that follow read the file and
      // memory normally.
      FailingDisk disk(server.Service().Ini(), 0);
      ASSERT_TRUE(client->SendLine(c.request));
      ExpectLines(*client, {R"(400 "AnswerId=1" "Error=unknown error")"});
    }
    // The follow-up request must still get the old reply, which shows memory kept its state as
    // well as the file.
    EXPECT_EQ(Normalized(server.IniText()), Normalized(before));
    ASSERT_TRUE(client->SendLine(c.after));
    ExpectLines(*client, {c.kept});
    ExpectNothingMore(*client);
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The scheduler holds the booking list while it starts and prepares
// bookings. A command that waits for that list (a preset rename moves its
// bookings along once stored) must not hold the ini file meanwhile: its
// change reaches the disk, and the file can be read and written.
TEST(ElementCommands, ACommandWaitingForAListDoesNotHoldTheIniFile) {
  // The holder thread keeps the booking list locked until released. A preset rename has to move
  // its booking along, so it waits for that list.
  Server server(kIni);
  ASSERT_TRUE(server.Started());
  auto renaming = server.Connect();
  ASSERT_TRUE(renaming);
  std::promise<void> locked, release;
  std::thread holder([&] {
    // Held until `release`, standing in for the scheduler's hold on the list.
    auto held = Bookings.Lock();
    locked.set_value();
    release.get_future().wait_for(60s);
  });
  locked.get_future().wait();
  ASSERT_TRUE(renaming->SendLine(
      R"(write "CommandID=1" "Object=preset" "ObjectId=p1" "LastChanged=46000,25" "Id=p5")"));
  // Each poll opens the file afresh by path, so it sees what reached the disk, not the service's
  // copy in memory.
  const bool stored = test::WaitUntil([&] { return IniFile(server.IniPath()).SectionExists("Preset_p5"); }, 60s);
  // The holder is released and joined before any check, so the thread never outlives the test,
  // even when the wait timed out.
  release.set_value();
  holder.join();
  EXPECT_TRUE(stored) << "the ini file was held by a command waiting for a list";
  // The reply is read only after the release, since the command still had to move b1 along.
  ExpectLines(*renaming, {R"(200 "AnswerId=1" "ObjectId=p5" "LastChanged=*")"});
}

}  // namespace
}  // namespace korvane
