// The service over loopback TCP: start-up from an ini file, the line
// service's own replies, replies and pushes, the traffic trace, a port
// that cannot be opened, stop and start again, and the scheduler's pushes
// at two clients with a fixed clock.
#include "server/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "model/global_lists.h"
#include "model/tuner.h"
#include "support/server_ini_fixture.h"
#include "server/tcp_answer.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "support/ini_writer_process.h"
#include "support/line_client.h"
#include "support/temp_dir.h"
#include "support/test_service.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::LineClient;
using test::ServerIniBuilder;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

constexpr const char* kDay = "24.12.2026";

TDateTime At(const std::string& time) {
  return *DefaultFormatSettings().ParseDateTime(std::string(kDay) + " " + time);
}

size_t ProcessThreads() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

class ServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { server_.reset(); }

  // Creates the service on a free loopback port (or the given one); the
  // scheduler runs only when a test asks for a pass.
  TSrvMain& Create(const std::string& ini_text, std::optional<int> port = 0) {
    test::TestService::Options options;
    options.port = port;
    options.start = false;
    server_ = std::make_unique<test::TestService>(ini_text, options);
    service_ = &server_->Service();
    ini_path_ = server_->IniPath();
    return *service_;
  }
  TSrvMain& Start(const std::string& ini_text) {
    Create(ini_text);
    EXPECT_TRUE(service_->StartServer());
    EXPECT_NE(service_->ListeningPort(), 0);
    return *service_;
  }
  // A connected client that has read its greeting.
  std::unique_ptr<LineClient> Client() {
    auto client = std::make_unique<LineClient>();
    EXPECT_TRUE(client->Connect(service_->ListeningPort()));
    EXPECT_EQ(client->ReadLine(), "100 hallo client!");
    return client;
  }
  bool LogHas(const std::string& text) { return server_->LogHas(text); }
  bool AlertHas(const std::string& text) {
    const std::vector<std::string> alerts = server_->Alerts();
    return std::find(alerts.begin(), alerts.end(), text) != alerts.end();
  }

  std::unique_ptr<test::TestService> server_;
  TSrvMain* service_ = nullptr;
  std::string ini_path_;
};

TEST_F(ServiceTest, AnswersGreetingPingQuitAndUnknownCommands) {
  Start("");
  auto client = Client();
  const std::vector<std::pair<std::string, std::string>> exchanges = {
      {"ping", "200 OK"},
      {"PING \"CommandID=1\"", "200 OK"},
      {"pingx", "401 unknown command"},
      {"hello", "401 unknown command"},
      // A command of the table with its handler (on a worker thread).
      {"get ferolo \"CommandID=7\" \"TunerId=x\"", "404 \"AnswerId=7\" \"Error=element not found\""},
      // A handler's own 401: "system get" without a known property.
      {"SYSTEM GET \"CommandID=8\"", "401 \"AnswerId=8\" \"Error=unknown command/subcommand\""},
  };
  for (const auto& [request, reply] : exchanges) {
    ASSERT_TRUE(client->SendLine(request));
    EXPECT_EQ(client->ReadLine(), reply) << request;
  }
  ASSERT_TRUE(client->SendLine("quit"));
  EXPECT_EQ(client->ReadLine(), "200 OK");
  EXPECT_TRUE(client->WaitClosed());
}

// A command of the table without a handler answers 401 with its AnswerId.
TEST_F(ServiceTest, CommandWithoutHandlerAnswersUnknownCommand) {
  Create("");
  service_->SetHandler("get ferolo", nullptr);
  ASSERT_TRUE(service_->StartServer());
  auto client = Client();
  ASSERT_TRUE(client->SendLine("get ferolo \"CommandID=7\" \"TunerId=x\""));
  EXPECT_EQ(client->ReadLine(), "401 \"AnswerId=7\" \"Error=unknown command/subcommand\"");
}

TEST_F(ServiceTest, RepliesReachTheAskingClientAndPushesReachAll) {
  Create("");
  service_->SetHandler("get ids", [](const TcpConnectionPtr& connection, const std::string& params) {
    TTcpAnswer answer(connection->Serial(), params);
    answer.AnswerPairs(200, {"Count", "0"});
    SendNotification("added", {"Object", "preset", "ObjectId", "p1"});
  });
  ASSERT_TRUE(service_->StartServer());
  auto asking = Client();
  auto other = Client();
  ASSERT_TRUE(asking->SendLine("get ids \"CommandID=5\" \"Object=preset\""));
  EXPECT_EQ(asking->ReadLine(), "200 \"AnswerId=5\" \"Count=0\"");
  EXPECT_EQ(asking->ReadLine(), "300 \"Info=added\" \"Object=preset\" \"ObjectId=p1\"");
  EXPECT_EQ(other->ReadLine(), "300 \"Info=added\" \"Object=preset\" \"ObjectId=p1\"");
  ASSERT_TRUE(other->SendLine("ping"));
  EXPECT_EQ(other->ReadLine(), "200 OK");  // no reply of the other client's request
}

// A reply queued for a client that has gone reaches nobody, not even a
// client that connects later, also after a restart of the service.
TEST_F(ServiceTest, ReplyForAGoneClientIsDropped) {
  Create("");
  std::atomic<ConnectionSerial> serial{0};
  service_->SetHandler("get ids", [&serial](const TcpConnectionPtr& connection, const std::string&) {
    serial = connection->Serial();
  });
  ASSERT_TRUE(service_->StartServer());
  {
    auto client = Client();
    client->SendLine("get ids");
    client->SendLine("ping");
    ASSERT_EQ(client->ReadLine(), "200 OK");
  }
  ASSERT_NE(serial.load(), 0u);
  service_->StopServer();
  ASSERT_TRUE(service_->StartServer());
  auto fresh = Client();
  QueueMessage("200 \"AnswerId=1\" \"stale=1\"", serial.load());
  service_->Sync();
  fresh->SendLine("ping");
  EXPECT_EQ(fresh->ReadLine(), "200 OK");
}

TEST_F(ServiceTest, TracesTrafficWhenDebugIsOn) {
  Create("");
  service_->SetHandler("get ids", [](const TcpConnectionPtr& connection, const std::string& params) {
    TTcpAnswer(connection->Serial(), params).AnswerPairs(200, {"Count", "0"});
  });
  ASSERT_TRUE(service_->StartServer());
  auto client = Client();
  client->SendLine("ping");
  ASSERT_EQ(client->ReadLine(), "200 OK");
  service_->SetShowDebug(true);
  client->SendLine("get ids \"CommandID=2\"");
  ASSERT_EQ(client->ReadLine(), "200 \"AnswerId=2\" \"Count=0\"");
  EXPECT_TRUE(LogHas(" > get ids \"CommandID=2\""));
  EXPECT_TRUE(LogHas(" < 200 \"AnswerId=2\" \"Count=0\""));
  EXPECT_TRUE(LogHas("127.0.0.1:"));
  for (const std::string& line : server_->LogLines()) EXPECT_EQ(line.find("> ping"), std::string::npos) << line;
}

TEST_F(ServiceTest, LoadsTheIniAndSkipsOnlyABrokenBooking) {
  ServerIniBuilder b;
  b.Global("IniVersion", "1.3").Tuner(1, 1).Tuner(1, 2, "dorvex").Preset("p1").Preset("p2", "dorvex");
  b.Booking("b1", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00");
  b.Booking("bad", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00", {{"IntervallWeeklyWDays", "1121111"}});
  b.Booking("b3", "vek_1_2", "p2", kDay, "12:00:00", "13:00:00");
  Start(b.Text());
  const LoadReport report = service_->LastLoad();
  EXPECT_EQ(report.tuners, 2u);
  EXPECT_EQ(report.bookings, 2u);
  EXPECT_EQ(report.presets, 2u);
  EXPECT_EQ(Bookings.Count(), 2u);
  EXPECT_EQ(Presets.Count(), 2u);
  EXPECT_TRUE(LogHas("Fehler beim Lesen der Ini-Datei!"));
  EXPECT_TRUE(LogHas("Booking_bad"));
  EXPECT_TRUE(AlertHas("Fehler beim Lesen der Ini-Datei!"));
  EXPECT_TRUE(std::filesystem::exists(ini_path_ + ".bak"));
  // The next rewrite of the list keeps the broken entry.
  service_->Commits().Commit([](CommitPath::Draft& draft) {
    draft.Stage([&] { draft.SaveList(draft.Lists().Bookings()); }, {}, {});
  });
  EXPECT_EQ(IniFile(ini_path_).ReadInteger("global", "BookingCount", -1), 3);
}

TEST_F(ServiceTest, UpgradesAnOlderIniAtStartAndLeavesACurrentOneAlone) {
  Start("[global]\r\nTCP_Port=54321\r\n");
  EXPECT_EQ(IniFile(ini_path_).ReadString("global", "IniVersion", ""), "1.3");
  service_->StopServer();
  const std::string before = test::TempDir::ReadFile(ini_path_);
  ASSERT_TRUE(service_->StartServer());
  EXPECT_EQ(test::TempDir::ReadFile(ini_path_), before);
}

// A writer killed in the middle of a replace leaves its copy of the ini
// file beside it; the next start removes it and says so, but leaves the
// copy of a writer that is still at work.
TEST_F(ServiceTest, RemovesTheIniCopiesOfWritersThatAreGoneAtStart) {
  Create("[global]\r\nIniVersion=1.3\r\n");
  test::IniWriterProcess killed(ini_path_, true);
  test::IniWriterProcess live(ini_path_, true);
  ASSERT_TRUE(killed.Ready() && live.Ready());
  killed.Kill();
  ASSERT_TRUE(service_->StartServer());
  EXPECT_FALSE(std::filesystem::exists(killed.TempPath()));
  EXPECT_TRUE(std::filesystem::exists(live.TempPath()));
  EXPECT_TRUE(LogHas("Removed " + killed.TempPath() + ", a copy of the ini file left by process " +
                     std::to_string(killed.Pid())));
  for (const std::string& line : server_->LogLines()) EXPECT_EQ(line.find(live.TempPath()), std::string::npos);
}

TEST_F(ServiceTest, StopsCleanlyAndStartsAgain) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1").Booking("b1", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00");
  Create(b.Text());
  const size_t threads_before = ProcessThreads();
  ASSERT_TRUE(service_->StartServer());
  const uint16_t port = service_->ListeningPort();
  auto first = Client();
  auto second = Client();

  service_->StopServer();
  EXPECT_FALSE(service_->Running());
  EXPECT_EQ(service_->ListeningPort(), 0);
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_TRUE(second->WaitClosed());
  EXPECT_EQ(service_->ConnectionCount(), 0u);
  EXPECT_EQ(service_->Threads().RunningCount(), 0u);
  EXPECT_EQ(Tuners.Count() + Presets.Count() + Bookings.Count(), 0u);
  EXPECT_EQ(ProcessThreads(), threads_before);
  LineClient refused;
  EXPECT_FALSE(refused.Connect(port));

  ASSERT_TRUE(service_->StartServer());
  EXPECT_EQ(Tuners.Count(), 1u);  // reloaded, not doubled
  EXPECT_EQ(Bookings.Count(), 1u);
  auto third = Client();
  third->SendLine("ping");
  EXPECT_EQ(third->ReadLine(), "200 OK");
}

TEST_F(ServiceTest, PortThatCannotBeOpenedIsReported) {
  Start("");
  const int taken = service_->ListeningPort();
  std::unique_ptr<test::TestService> occupied = std::move(server_);  // keeps the port
  Create("", taken);
  EXPECT_TRUE(service_->StartServer());
  EXPECT_EQ(service_->ListeningPort(), 0);
  const std::string text = "TCP port " + std::to_string(taken) + " could not be opened: ";
  EXPECT_TRUE(LogHas(text));
  service_->StopServer();
  occupied.reset();

  Create("[global]\r\nTCP_Port=70000\r\n", std::nullopt);
  EXPECT_TRUE(service_->StartServer());
  EXPECT_EQ(service_->ListeningPort(), 0);
  EXPECT_TRUE(LogHas("TCP port 70000 could not be opened: no valid port number"));
  EXPECT_TRUE(AlertHas("TCP port 70000 could not be opened: no valid port number"));
}

TEST_F(ServiceTest, HandlerForACommandOutsideTheTableEndsTheStart) {
  Create("");
  service_->SetHandler("get everything", [](const TcpConnectionPtr&, const std::string&) {});
  EXPECT_FALSE(service_->StartServer());
  EXPECT_FALSE(service_->Running());
  EXPECT_TRUE(LogHas("It seems you have forgotten to add a command!!"));
}

// The booking threads are replaced by a runner that applies a successful
// action's state and pushes it, as the booking thread does.
class ServiceSchedulerTest : public ServiceTest {
 protected:
  void SetUp() override { clock_->Set(At("09:00:00")); }

  void StartWithRunner(const ServerIniBuilder& builder) {
    Create(builder.Text());
    service_->SetBookingRunner([](const BookingPtr& booking, BookingAction action) {
      const TunerPtr tuner = booking->GetTuner();
      if (action == BookingAction::kStop) {
        tuner->RemoveBooking(booking);
        booking->SetState(bsWaiting);
      } else {
        tuner->AddBooking(booking);
        booking->SetState(action == BookingAction::kStart ? bsRunning : bsPrepared);
      }
      NotifyBookingState(booking->Id(), booking->GetState());
    });
    ASSERT_TRUE(service_->StartServer());
    service_->Scheduler().SetPrepareTime(60.0 / 86400);
    clients_[0] = Client();
    clients_[1] = Client();
  }
  // One pass; waits for the booking actions it started, so the next pass
  // finds their bookings free again (a booking thread pushes its state
  // before it clears the booking's Running flag).
  void PassAt(const std::string& time) {
    clock_->Set(At(time));
    service_->RunSchedulerPass();
    EXPECT_EQ(service_->Threads().WaitAll(60s), 0u);
  }
  // Both clients read the same next line.
  void ExpectAtBoth(const std::string& line) {
    for (auto& client : clients_) EXPECT_EQ(client->ReadLine(), line);
  }
  // Nothing else was sent: the reply to a ping comes next.
  void ExpectNothingMore() {
    service_->Sync();
    for (auto& client : clients_) {
      client->SendLine("ping");
      EXPECT_EQ(client->ReadLine(), "200 OK");
    }
  }

  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>();
  ScopedClock scoped_clock_{clock_};
  std::unique_ptr<LineClient> clients_[2];
};

TEST_F(ServiceSchedulerTest, BookingIsPreparedStartedAndStoppedWithPushesInOrder) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1").Booking("b1", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00");
  StartWithRunner(b);
  PassAt("09:58:59");
  ExpectNothingMore();
  PassAt("09:59:00");
  ExpectAtBoth("300 \"Info=bookingstate\" \"BookingId=b1\" \"State=2\"");
  PassAt("10:00:00");
  ExpectAtBoth("300 \"Info=bookingstate\" \"BookingId=b1\" \"State=3\"");
  PassAt("10:30:00");
  ExpectNothingMore();
  PassAt("11:00:01");
  // The scheduler's conflicts push comes when the pass ends, the stop's
  // state push when its thread has done its work.
  std::vector<std::string> lines[2];
  for (int i = 0; i < 2; ++i) {
    for (int n = 0; n < 2; ++n) lines[i].push_back(clients_[i]->ReadLine().value_or(""));
    std::sort(lines[i].begin(), lines[i].end());
    EXPECT_EQ(lines[i], (std::vector<std::string>{"300 \"Info=bookingstate\" \"BookingId=b1\" \"State=0\"",
                                                  "300 \"Info=conflicts\" \"Count=0\""}));
  }
  service_->Threads().WaitAll(60s);
  PassAt("11:00:02");
  ExpectNothingMore();
}

TEST_F(ServiceSchedulerTest, ExpiredAlertStaysQuietAndEndedBookingIsDeleted) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1");
  b.Booking("old", "schupo", "", "23.12.2026", "10:00:00", "10:00:00", {{"Comment", "gestern"}});
  b.Booking("gone", "vek_1_1", "p1", "23.12.2026", "10:00:00", "11:00:00", {{"DeleteExpired", "1"}});
  StartWithRunner(b);
  PassAt("09:00:01");
  ExpectAtBoth("300 \"Info=deleted\" \"Object=booking\" \"ObjectId=gone\"");
  ExpectAtBoth("300 \"Info=conflicts\" \"Count=0\"");
  PassAt("09:00:02");
  ExpectNothingMore();
  EXPECT_EQ(FindElement("gone", Bookings), nullptr);
  IniFile disk(ini_path_);
  EXPECT_EQ(disk.ReadInteger("global", "BookingCount", -1), 1);
  EXPECT_FALSE(disk.SectionExists("Booking_gone"));
}

}  // namespace
}  // namespace korvane
