// The server link against the real tunerhub (numbered requests, pushes
// queued during a wait, a stuck server, a restart) and against a scripted
// peer for what a real server never does.
#include "client/tcp_server_link.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/vocabulary.h"
#include "support/line_client.h"
#include "support/tunerhub_process.h"
#include "tests/client/qt_app_environment.h"
#include "tests/client/scripted_peer.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::PeerConnection;
using test::ScriptedPeer;
using test::TunerhubProcess;

// Runs the event loop and the link's timer until `done` holds or the bound
// passes.
template <typename Done>
bool PumpUntil(TcpServerLink& link, Done done, std::chrono::milliseconds bound = 10s) {
  // The deadline is fixed once before the loop, so `bound` covers the whole wait and not each
  // round of it.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Socket data reaches the link only through the event loop, and TickNow runs the link's timed
    // work each round without waiting for its timer; the 5 ms sleep keeps the loop from spinning
    // while the server or peer thread works.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    link.TickNow();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Counts the link's connect and disconnect calls and keeps each push and each pending count in the
// order they came. The handlers capture `this`, so a Recorder must outlive the link that calls
// them; in both fixtures it is a member and the link is local to the test body.
struct Recorder {
  int connected = 0;
  int disconnected = 0;
  std::vector<ItemList> pushes;
  std::vector<int> pending;

  TcpServerLink::Handlers Handlers() {
    TcpServerLink::Handlers handlers;
    handlers.connected = [this] { ++connected; };
    handlers.disconnected = [this] { ++disconnected; };
    handlers.push = [this](const ItemList& push) { pushes.push_back(push); };
    handlers.pending_changed = [this](int count) { pending.push_back(count); };
    return handlers;
  }
};

// A reply that must come gets the generous bound; the tests of a reply that
// does not come choose a short one.
TcpServerLink::Options QuickOptions(std::chrono::milliseconds reply_timeout = test::kLineBound) {
  // The reply timeout is the one value the tests vary: a short one for a reply that never comes,
  // the generous default otherwise.
  TcpServerLink::Options options;
  options.reply_timeout = reply_timeout;
  options.connect_timeout = 1000ms;
  return options;
}

// ---- against the real server ----

class LinkWithServer : public ::testing::Test {
 protected:
  void Connect(TcpServerLink& link) {
    link.SetHandlers(recorder.Handlers());
    // Start only begins connecting, so the connection is awaited by pumping. The wait also
    // requires the connected handler to have run once, not just the state to be set.
    link.Start("127.0.0.1", hub.Port());
    ASSERT_TRUE(PumpUntil(link, [&] { return link.IsConnected() && recorder.connected == 1; }));
  }
  ItemList AddPresetItems(const std::string& id) {
    return ItemList{"Object=preset", "Type=ferolo", "ObjectId=" + id, "Name=Test " + id};
  }

  TunerhubProcess hub{KORVANE_TUNERHUB};
  Recorder recorder;
};

TEST_F(LinkWithServer, RequestsAreNumberedFromOneAndAnswered) {
  TcpServerLink link(QuickOptions());
  Connect(link);
  ItemList add = AddPresetItems("p1");
  // Exchange returns the whole reply (code and items), while SendAndWait below returns only the
  // items; this first request after connecting must carry AnswerId 1.
  std::optional<Reply> reply = link.Exchange(vocab::kCmdAdd, &add);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 200);
  EXPECT_EQ(reply->items.Value(vocab::kKeyAnswerId), "1");
  EXPECT_EQ(reply->items.Value(vocab::kKeyObjectId), "p1");

  ItemList read{"Object=preset", "ObjectId=p1"};
  std::optional<ItemList> items = link.SendAndWait(vocab::kCmdRead, &read);
  ASSERT_TRUE(items);
  EXPECT_EQ(items->Value("Name"), "Test p1");
  // The read is the second request since connecting, so the link's last number is 2.
  EXPECT_EQ(link.LastCommandId(), 2);

  // A refusal gives no items, and the reply is kept for the view to show.
  ItemList missing{"Object=preset", "ObjectId=nope"};
  EXPECT_FALSE(link.SendAndWait(vocab::kCmdRead, &missing));
  ASSERT_TRUE(link.LastRefusal());
  EXPECT_EQ(link.LastRefusal()->code, 404);
  EXPECT_FALSE(link.LastRefusal()->ErrorText().empty());
}

TEST_F(LinkWithServer, PushesReadDuringAWaitAreHandedOutLaterInOrder) {
  TcpServerLink link(QuickOptions());
  Connect(link);
  test::LineClient other;
  ASSERT_TRUE(other.Connect(hub.Port()));
  // The greeting is read first, so that the line Request reads afterwards is the reply to the add.
  ASSERT_TRUE(other.ReadLine());  // greeting
  // The server queues its reply and its pushes together, so the pushes for
  // us are out when the reply is: they come before our reply.
  ASSERT_TRUE(other.Request(R"(add "Object=preset" "Type=dorvex" "ObjectId=d1" "Name=D")"));

  ItemList ids{"Object=preset"};
  // The fixture starts a fresh hub per test, so the store holds only the preset d1 added by the
  // other client, hence Count 1.
  std::optional<ItemList> reply = link.SendAndWait(vocab::kCmdGetIds, &ids);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyCount), "1");
  EXPECT_TRUE(recorder.pushes.empty()) << "pushes wait for the connection timer";
  EXPECT_EQ(link.QueuedPushes(), 2u);

  // One tick hands out both queued pushes in arrival order: the add first, then the conflicts
  // notice.
  link.TickNow();
  ASSERT_EQ(recorder.pushes.size(), 2u);
  EXPECT_EQ(recorder.pushes[0].Value(vocab::kKeyInfo), vocab::kPushAdded);
  EXPECT_EQ(recorder.pushes[0].Value(vocab::kKeyObjectId), "d1");
  EXPECT_EQ(recorder.pushes[1].Value(vocab::kKeyInfo), vocab::kPushConflicts);
}

TEST_F(LinkWithServer, PushesWaitWhileAModalBoxHoldsThem) {
  TcpServerLink link(QuickOptions());
  Connect(link);
  test::LineClient other;
  ASSERT_TRUE(other.Connect(hub.Port()));
  ASSERT_TRUE(other.ReadLine());
  {
    // While the hold lives, pushes stay queued even across ticks; leaving the block releases them
    // for the tick after it.
    auto hold = link.HoldPushes();
    // SendLine writes the raw request without reading a reply. The pump then lets this link read
    // the pushes the add causes, since no request of its own waits for them.
    ASSERT_TRUE(other.SendLine(R"(add "CommandID=1" "Object=booking" "ObjectId=b1" "Name=B")"));
    ASSERT_TRUE(PumpUntil(link, [&] { return link.QueuedPushes() == 2; }));
    EXPECT_TRUE(recorder.pushes.empty());
  }
  link.TickNow();
  EXPECT_EQ(recorder.pushes.size(), 2u);
}

TEST_F(LinkWithServer, AStuckServerEndsTheRequestAfterTheReplyTimeout) {
  TcpServerLink link(QuickOptions(300ms));
  Connect(link);
  // With the hub paused, no reply comes, so Exchange can end only by its 300 ms timeout, and the
  // pending count drops back to 0.
  hub.Pause();
  const auto start = std::chrono::steady_clock::now();
  ItemList ids{"Object=tuner"};
  EXPECT_FALSE(link.Exchange(vocab::kCmdGetIds, &ids));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(link.PendingCount(), 0);
  hub.Resume();
  // The late reply is passed over; the next request gets its own.
  std::optional<ItemList> reply = link.SendAndWait(vocab::kCmdGetIds, &ids);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyAnswerId), std::to_string(link.LastCommandId()));
}

TEST_F(LinkWithServer, ARestartedServerIsReconnectedAndNumbersKeepRising) {
  TcpServerLink link(QuickOptions());
  Connect(link);
  ItemList ids{"Object=tuner"};
  ASSERT_TRUE(link.SendAndWait(vocab::kCmdGetIds, &ids));
  const int before = link.LastCommandId();

  hub.Stop();
  ASSERT_TRUE(PumpUntil(link, [&] { return recorder.disconnected == 1; }));
  EXPECT_FALSE(link.IsConnected());
  // A pending count of 1 here shows that a request failing while disconnected lowers it by one, to
  // 0.
  link.ChangePendingCount(1);
  EXPECT_FALSE(link.SendAndWait(vocab::kCmdGetIds, &ids));  // nothing is sent while down
  // No number was spent on the unsent request.
  EXPECT_EQ(link.LastCommandId(), before);
  EXPECT_EQ(link.PendingCount(), 0);

  hub.Start();
  // connected reaches 2 because the link reconnects by itself once the hub is back.
  ASSERT_TRUE(PumpUntil(link, [&] { return recorder.connected == 2; }));
  std::optional<ItemList> reply = link.SendAndWait(vocab::kCmdGetIds, &ids);
  ASSERT_TRUE(reply);
  // Numbering continues across the reconnect: the first request on the new connection is before +
  // 1, not 1.
  EXPECT_EQ(reply->Value(vocab::kKeyAnswerId), std::to_string(before + 1));
}

TEST_F(LinkWithServer, CloseSendsQuitAndIgnoresTheDisconnect) {
  TcpServerLink link(QuickOptions());
  Connect(link);
  link.Close();
  EXPECT_FALSE(link.IsConnected());
  // The condition never holds; this only gives the event loop 300 ms in which a disconnect could
  // be reported. The false return is ignored on purpose.
  PumpUntil(link, [] { return false; }, 300ms);
  EXPECT_EQ(recorder.disconnected, 0);
}

// ---- against a scripted peer ----

// The request lines the peer received, and what it answered.
class LinkWithPeer : public ::testing::Test {
 protected:
  // A greeting must have code 100; the test below shows that a 200 line is not taken as one.
  static void Greet(PeerConnection& peer) { peer.SendLine("100 \"hallo client!\""); }

  void Connect(TcpServerLink& link, ScriptedPeer& peer) {
    link.SetHandlers(recorder.Handlers());
    link.Start("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil(link, [&] { return link.IsConnected() && recorder.connected == 1; }));
  }

  Recorder recorder;
};

TEST_F(LinkWithPeer, WithoutAGreetingThereIsNoConnectionAndTheLinkTriesAgain) {
  // The peer accepts but never greets. A second accept shows that the link gave up on the first
  // connection and dialled again.
  ScriptedPeer peer([](PeerConnection& connection) { connection.ReadLine(); });
  TcpServerLink link(QuickOptions(200ms));
  link.SetHandlers(recorder.Handlers());
  link.Start("127.0.0.1", peer.Port());
  ASSERT_TRUE(PumpUntil(link, [&] { return peer.Accepted() >= 2; }));
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(recorder.connected, 0);
}

TEST_F(LinkWithPeer, AGreetingWithAnotherCodeIsNoServer) {
  ScriptedPeer peer([](PeerConnection& connection) {
    connection.SendLine("200 OK");
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions(200ms));
  link.SetHandlers(recorder.Handlers());
  link.Start("127.0.0.1", peer.Port());
  ASSERT_TRUE(PumpUntil(link, [&] { return peer.Accepted() >= 2; }));
  EXPECT_FALSE(link.IsConnected());
}

TEST_F(LinkWithPeer, TheRequestLineIsNumberedQuotedAndCannotBeBroken) {
  std::vector<std::string> received;
  std::mutex mutex;
  // The peer runs on its own thread, so the lines it receives are shared with the test under the
  // mutex.
  ScriptedPeer peer([&](PeerConnection& connection) {
    Greet(connection);
    while (auto line = connection.ReadLine()) {
      std::lock_guard lock(mutex);
      received.push_back(*line);
    }
  });
  // The peer never answers, so the short timeout ends both Exchange calls quickly; only the lines
  // sent matter here.
  TcpServerLink link(QuickOptions(100ms));
  Connect(link, peer);
  link.Exchange(vocab::kCmdPollTuner, nullptr);
  // The first item embeds CR LF and what looks like a second command. Receiving exactly two lines
  // shows it was not split into a separate request.
  ItemList items{"Comment=eins\r\ndel \"Object=preset\"", "Name=Größe \"A\""};
  link.Exchange(vocab::kCmdWrite, &items);
  ASSERT_TRUE(PumpUntil(link, [&] {
    std::lock_guard lock(mutex);
    return received.size() == 2;
  }));
  std::lock_guard lock(mutex);
  // With no items, only the command and the quoted number are sent, followed by a trailing blank.
  EXPECT_EQ(received[0], "poll tuner \"CommandID=1\" ");
  // CR and LF travel as blanks, a double quote as two single quotes, the
  // umlaut as one Windows-1252 byte.
  EXPECT_EQ(received[1], "write \"CommandID=2\" \"Comment=eins  del ''Object=preset''\" \"Name=Gr\xF6\xDF" "e ''A''\"");
}

TEST_F(LinkWithPeer, OtherAnswersAndPushesDoNotEndTheWait) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    // The peer sends a push, a reply to another request (77), another push, and only then the
    // reply to request 1.
    connection.SendLine("300 \"Info=tunerstate\" \"TunerId=vek_1_1\" \"State=4\"");
    connection.SendLine("200 \"AnswerId=77\" \"Value=late\"");
    // The push comment arrives as single Windows-1252 bytes; the check below expects it handed out
    // as UTF-8 text.
    connection.SendLine("300 \"Info=schupo\" \"Comment=Gr\xFC\xDF" "e\"");
    connection.SendLine("200 \"AnswerId=1\" \"Value=mine\"");
    // This read keeps the connection open until the test ends, so the link sees no disconnect in
    // the middle.
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions());
  Connect(link, peer);
  std::optional<ItemList> reply = link.SendAndWait(vocab::kCmdScanRunning, nullptr);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyValue), "mine");
  link.TickNow();
  // Two pushes only: the reply to request 77 is dropped, not queued as a push.
  ASSERT_EQ(recorder.pushes.size(), 2u);
  EXPECT_EQ(recorder.pushes[0].Value(vocab::kKeyInfo), vocab::kPushTunerState);
  EXPECT_EQ(recorder.pushes[1].Value(vocab::kKeyComment), "Grüße");
}

TEST_F(LinkWithPeer, LinesForOthersKeepAWaitGoingBeyondTheTimeout) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    // Each line well within the time-out, all of them together well beyond.
    for (int i = 0; i < 10; ++i) {
      // Ten lines at 250 ms each put the matching reply about 2.5 s after the request, beyond the
      // 1500 ms timeout, yet no gap exceeds 250 ms. Success therefore means each received line
      // restarts the reply timeout.
      std::this_thread::sleep_for(250ms);
      connection.SendLine("200 \"AnswerId=99\"");
    }
    connection.SendLine("200 \"AnswerId=1\"");
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions(1500ms));
  Connect(link, peer);
  EXPECT_TRUE(link.SendAndWait(vocab::kCmdPing, nullptr));
}

TEST_F(LinkWithPeer, ErrorCodesAndGarbageCodesGiveNoReply) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    // Four requests get a 404 with an error text, a non-numeric code, 999, and 100. None of them
    // may count as a reply with items.
    connection.SendLine("404 \"AnswerId=1\" \"Error=element not found\"");
    connection.ReadLine();
    connection.SendLine("abc \"AnswerId=2\" \"Value=1\"");
    connection.ReadLine();
    connection.SendLine("999 \"AnswerId=3\"");
    connection.ReadLine();
    connection.SendLine("100 \"AnswerId=4\"");
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions());
  Connect(link, peer);
  EXPECT_FALSE(link.SendAndWait(vocab::kCmdRead, nullptr));
  ASSERT_TRUE(link.LastRefusal());
  EXPECT_EQ(link.LastRefusal()->code, 404);
  EXPECT_EQ(link.LastRefusal()->ErrorText(), "element not found");
  // Requests 2 to 4 each fail, and each still leaves a refusal to show.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(link.SendAndWait(vocab::kCmdRead, nullptr)) << i;
    ASSERT_TRUE(link.LastRefusal());
  }
  // The four requests used the numbers 1 to 4.
  EXPECT_EQ(link.LastCommandId(), 4);
}

TEST_F(LinkWithPeer, AnOverlongLineIsSkippedAndTheReplyAfterItStillCounts) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    // With a 1024-byte cap, the 5000-character line is dropped whole. The next line, with the same
    // AnswerId, is then taken as the reply.
    connection.SendLine("200 \"AnswerId=1\" \"Value=" + std::string(5000, 'x') + "\"");
    connection.SendLine("200 \"AnswerId=1\" \"Value=short\"");
    connection.ReadLine();
  });
  TcpServerLink::Options options = QuickOptions();
  options.max_line_length = 1024;
  TcpServerLink link(options);
  Connect(link, peer);
  std::optional<ItemList> reply = link.SendAndWait(vocab::kCmdRead, nullptr);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyValue), "short");
}

TEST_F(LinkWithPeer, ALineWithoutLineEndIsNoReply) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    // Send writes no line end, so the link never completes the line and the 300 ms timeout ends
    // the request.
    connection.Send("200 \"AnswerId=1\"");
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions(300ms));
  Connect(link, peer);
  EXPECT_FALSE(link.Exchange(vocab::kCmdRead, nullptr));
}

TEST_F(LinkWithPeer, RepliesLongerThanTheServersLineCapStillFit) {
  // "get ids" of 10,000 elements is about 150 KB on one line.
  std::string ids;
  // Each item, such as " \"ID1234=preset1234\"", is about 20 bytes, so 10,000 items make one line
  // of roughly 200 KB; the link's default line cap must admit it.
  for (int i = 1; i <= 10000; ++i) ids += " \"ID" + std::to_string(i) + "=preset" + std::to_string(i) + "\"";
  ScriptedPeer peer([&](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    connection.SendLine("200 \"AnswerId=1\" \"Count=10000\"" + ids);
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions());
  Connect(link, peer);
  std::optional<ItemList> reply = link.SendAndWait(vocab::kCmdGetIds, nullptr);
  ASSERT_TRUE(reply);
  // The last ID found shows the whole line was parsed, not cut short.
  EXPECT_EQ(reply->Value("ID10000"), "preset10000");
}

TEST_F(LinkWithPeer, PendingCountNeverDropsBelowZero) {
  // No Start: the count is kept without any connection.
  TcpServerLink link(QuickOptions());
  link.SetHandlers(recorder.Handlers());
  link.ChangePendingCount(3);
  // 3 - 5 would be -2, which is held at 0.
  link.ChangePendingCount(-5);
  EXPECT_EQ(link.PendingCount(), 0);
  link.ChangePendingCount(40);
  EXPECT_EQ(link.PendingCount(), 40);
  // Not connected: the request is not sent and lowers the count by one.
  EXPECT_FALSE(link.SendAndWait(vocab::kCmdPing, nullptr));
  // An unsent request lowers the count by one: from 40 to 39.
  EXPECT_EQ(link.PendingCount(), 39);
}

}  // namespace
}  // namespace korvane
