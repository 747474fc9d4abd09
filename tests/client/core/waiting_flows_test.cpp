// Flows that await the server across a break: the push handler's element
// reads through a lost connection, and a reload whose owner goes while its
// replies are held back. A scripted peer plays the server (mini_hub.h) and
// holds back or drops what the case needs; each case waits for the event
// that ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/core/desk_state.h"
#include "client/core/push_handler.h"
#include "client/core/reload.h"
#include "client/core/tcp_server_link.h"
#include "model/global_lists.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/await.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/mini_hub.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_peer.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::MiniHub;
using test::PeerRequest;

constexpr int kBurst = 17;  // one more than the push handler's read window

std::string NewId(int n) { return "n" + std::to_string(n); }

std::string Push(const std::string& info, const std::string& id, const std::string& stamp) {
  return "300 " + QuoteItem("Info=" + info) + " " + QuoteItem("Object=booking") + " " + QuoteItem("ObjectId=" + id) +
         " " + QuoteItem("LastChanged=" + stamp) + "\r\n";
}

// The names of the bookings n1..n17 the client holds ("-" for one it lacks).
std::vector<std::string> NewNames(const DeskState& state) {
  std::vector<std::string> names;
  for (int n = 1; n <= kBurst; ++n) {
    const BookingPtr booking = state.Booking(NewId(n));
    names.push_back(booking ? booking->GetText(TElement::kName) : "-");
  }
  return names;
}

std::vector<std::string> Names(const std::string& prefix) {
  std::vector<std::string> names;
  for (int n = 1; n <= kBurst; ++n) names.push_back(prefix + std::to_string(n));
  return names;
}

class WaitingFlows : public ::testing::Test {
 protected:
  void SetUp() override { CreateLists(); }
  void TearDown() override {
    hub.Stop();
    FreeLists();
  }

  MiniHub hub;
  test::ScriptedPeer peer{[this](test::PeerConnection& connection) { hub.Serve(connection); }};
};

// A burst of added pushes asks for their reads up to the window; the
// connection goes before any is answered. After the reconnect the reload
// brings the new bookings, and every later change of each of them is read
// again: none stays behind a read that the lost connection left waiting.
TEST_F(WaitingFlows, AfterAReconnectEveryElementFollowsItsPushesAgain) {
  test::DeskCore core;
  int disconnects = 0;
  QObject::connect(&core.link, &ServerLink::disconnected, [&] { ++disconnects; });
  core.link.Start("127.0.0.1", peer.Port());
  ASSERT_TRUE(test::PumpUntil([&] { return core.state.AllBookings().size() == 4 && !core.reload.Running(); }, 60s));

  std::string burst;
  for (int n = 1; n <= kBurst; ++n) burst += Push("added", NewId(n), "45100,1");
  hub.Misbehave({.prepare =
                     [](MiniHub& hub) {
                       for (int n = 1; n <= kBurst; ++n) {
                         hub.Put(vocab::kObjectBooking, {NewId(n), "", "Neu " + std::to_string(n), "45100,1"});
                       }
                     },
                 // On this connection the new bookings' reads are never
                 // answered; on the next one all is served.
                 .answer = [](const PeerRequest& request, MiniHub& hub) -> MiniHub::Lines {
                   if (request.Is(vocab::kCmdRead) && hub.Connections() == 1) return {};
                   return hub.Usual(request);
                 },
                 .opening = burst});
  ASSERT_TRUE(test::PumpUntil([&] { return core.pushes.ReadsOutstanding() == kBurst; }, 60s));
  EXPECT_EQ(core.link.PendingCount(), 16) << "a burst fills the window of reads in flight";

  hub.HangUp();
  ASSERT_TRUE(test::PumpUntil(
      [&] {
        return disconnects == 1 && core.link.IsConnected() && !core.reload.Running() &&
               core.state.AllBookings().size() == 4 + kBurst;
      },
      60s))
      << "the reconnect and its reload";
  ASSERT_EQ(NewNames(core.state), Names("Neu "));

  // Another operator renames all of them.
  hub.Misbehave({.prepare =
                     [](MiniHub& hub) {
                       for (int n = 1; n <= kBurst; ++n) {
                         hub.Rename(vocab::kObjectBooking, NewId(n), "Umbenannt " + std::to_string(n));
                       }
                     },
                 .stream = [](int, MiniHub& hub) {
                   if (hub.done) return std::string();
                   hub.done = true;
                   std::string pushes;
                   for (int n = 1; n <= kBurst; ++n) {
                     const ItemList read = *hub.ReadItems(std::string(vocab::kObjectBooking), NewId(n));
                     pushes += Push("changed", NewId(n), read.Value(vocab::kKeyLastChanged));
                   }
                   return pushes;
                 }});
  EXPECT_TRUE(test::PumpUntil([&] { return NewNames(core.state) == Names("Umbenannt "); }, 60s))
      << "the client shows: " << testing::PrintToString(NewNames(core.state));
  EXPECT_EQ(core.pushes.ReadsOutstanding(), 0u);
}

// A reload whose owner goes while its "get ids" replies are held back asks
// for nothing more when they come (and touches nothing of itself).
TEST_F(WaitingFlows, AReloadThatWentWhileItsRepliesWereHeldAsksNothingMore) {
  hub.Misbehave({.answer = [](const PeerRequest& request, MiniHub& hub) -> MiniHub::Lines {
                   if (!request.Is(vocab::kCmdGetIds) || hub.Allowed() > 0) return hub.Usual(request);
                   hub.held_all.push_back(request);
                   return {};
                 },
                 .stream = [](int, MiniHub& hub) {
                   std::string replies;
                   if (hub.Allowed() == 0) return replies;
                   for (const PeerRequest& held : hub.held_all) replies += hub.Usual(held).front() + "\r\n";
                   hub.held_all.clear();
                   return replies;
                 }});
  TcpServerLink link(test::AwaitingReplies());
  DeskState state;
  auto reload = std::make_unique<Reload>(link, state);
  link.Start("127.0.0.1", peer.Port());
  ASSERT_TRUE(test::PumpTicking(link, [&] { return link.IsConnected(); }, 60s));
  reload->Start();
  ASSERT_TRUE(test::PumpUntil([&] { return hub.Asked(vocab::kCmdGetIds, "") == 3; }, 60s));

  reload.reset();
  hub.Allow(1);
  ASSERT_TRUE(test::PumpUntil([&] { return link.PendingCount() == 0; }, 60s)) << "the held replies came";
  // Two requests one after the other: whatever the replies set going was
  // written before the second.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(test::Await(link.SendRequest(vocab::kCmdGetConflicts, {})));

  for (const char* id : {"vek_1_1", "vek_1_2", "vek_1_3", "p1", "p2", "b1", "b2", "b3", "b4"}) {
    EXPECT_EQ(hub.Asked(vocab::kCmdRead, id), 0) << id;
  }
  link.Close();
}

}  // namespace
}  // namespace korvane
