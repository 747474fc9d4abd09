// The server link against the real tunerhub (numbered requests, pushes
// queued behind replies, a stuck server, a restart) and against a scripted
// peer for what a real server never does.
#include "client/core/tcp_server_link.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "protocol/vocabulary.h"
#include "support/line_client.h"
#include "support/tunerhub_process.h"
#include "tests/client/support/await.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_peer.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::Await;
using test::PeerConnection;
using test::ScriptedPeer;
using test::TunerhubProcess;

// Runs the event loop and the link's timer until `done` holds or the bound
// passes.
template <typename Done>
bool PumpUntil(TcpServerLink& link, Done done, std::chrono::milliseconds bound = 60s) {
  return test::PumpTicking(link, done, bound);
}

// What the link announced.
struct Recorder {
  explicit Recorder(TcpServerLink& link) {
    QObject::connect(&link, &ServerLink::connected, [this] { ++connected; });
    QObject::connect(&link, &ServerLink::disconnected, [this] { ++disconnected; });
    QObject::connect(&link, &ServerLink::pendingChanged, [this](int count) { pending.push_back(count); });
  }
  int connected = 0;
  int disconnected = 0;
  std::vector<int> pending;
};

// Every push the link hands out now, oldest first.
std::vector<ItemList> TakePushes(ServerLink& link) {
  std::vector<ItemList> pushes;
  while (std::optional<ItemList> push = link.TakePush()) pushes.push_back(std::move(*push));
  return pushes;
}

// A reply that must come gets the generous bound; the tests of a reply that
// does not come choose a short one.
TcpServerLink::Options QuickOptions(std::chrono::milliseconds reply_timeout = test::kLineBound) {
  TcpServerLink::Options options;
  options.reply_timeout = reply_timeout;
  options.connect_timeout = 1000ms;
  return options;
}

std::optional<Reply> Ask(ServerLink& link, std::string_view command, ItemList items = {}) {
  return Await(link.Exchange(std::string(command), std::move(items)));
}

// ---- against the real server ----

class LinkWithServer : public ::testing::Test {
 protected:
  void Connect(TcpServerLink& link, Recorder& recorder) {
    link.Start("127.0.0.1", hub.Port());
    ASSERT_TRUE(PumpUntil(link, [&] { return link.IsConnected() && recorder.connected == 1; }));
  }
  ItemList AddPresetItems(const std::string& id) {
    return ItemList{"Object=preset", "Type=ferolo", "ObjectId=" + id, "Name=Test " + id};
  }

  TunerhubProcess hub{KORVANE_TUNERHUB};
};

TEST_F(LinkWithServer, RequestsAreNumberedFromOneAndAnswered) {
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, recorder);
  std::optional<Reply> reply = Ask(link, vocab::kCmdAdd, AddPresetItems("p1"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 200);
  EXPECT_EQ(reply->items.Value(vocab::kKeyAnswerId), "1");
  EXPECT_EQ(reply->items.Value(vocab::kKeyObjectId), "p1");

  std::optional<ItemList> items =
      Await(link.SendAndWait(std::string(vocab::kCmdRead), ItemList{"Object=preset", "ObjectId=p1"}));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->Value("Name"), "Test p1");
  EXPECT_EQ(link.LastCommandId(), 2);

  // A refusal comes back whole from Exchange (for the view to show), and
  // as none from SendAndWait.
  reply = Ask(link, vocab::kCmdRead, ItemList{"Object=preset", "ObjectId=nope"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 404);
  EXPECT_FALSE(reply->ErrorText().empty());
  EXPECT_FALSE(Await(link.SendAndWait(std::string(vocab::kCmdRead), ItemList{"Object=preset", "ObjectId=nope"})));
  EXPECT_EQ(link.PendingCount(), 0);
}

// Requests go out at once, several in flight; each gets its own reply.
TEST_F(LinkWithServer, RequestsInFlightTogetherEachGetTheirOwnReply) {
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, recorder);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Ask(link, vocab::kCmdAdd, AddPresetItems("p" + std::to_string(i))));

  std::vector<QCoro::Task<std::optional<ItemList>>> reads;
  for (int i = 0; i < 20; ++i) {
    reads.push_back(link.SendAndWait(std::string(vocab::kCmdRead),
                                     ItemList{"Object=preset", "ObjectId=p" + std::to_string(i)}));
  }
  EXPECT_EQ(link.PendingCount(), 20) << "all twenty are under way before the first reply";
  for (int i = 0; i < 20; ++i) {
    std::optional<ItemList> reply = Await(std::move(reads[i]));
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->Value("Name"), "Test p" + std::to_string(i));
  }
  EXPECT_EQ(link.PendingCount(), 0);
}

TEST_F(LinkWithServer, PushesComeOutInOrderAfterTheRepliesBeforeThem) {
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, recorder);
  test::LineClient other;
  ASSERT_TRUE(other.Connect(hub.Port()));
  ASSERT_TRUE(other.ReadLine());  // greeting
  // The server queues its reply and its pushes together, so the pushes for
  // us are out when the reply is: they come before our reply.
  ASSERT_TRUE(other.Request(R"(add "Object=preset" "Type=dorvex" "ObjectId=d1" "Name=D")"));

  std::optional<ItemList> reply =
      Await(link.SendAndWait(std::string(vocab::kCmdGetIds), ItemList{"Object=preset"}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyCount), "1");
  const std::vector<ItemList> pushes = TakePushes(link);
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[0].Value(vocab::kKeyInfo), vocab::kPushAdded);
  EXPECT_EQ(pushes[0].Value(vocab::kKeyObjectId), "d1");
  EXPECT_EQ(pushes[1].Value(vocab::kKeyInfo), vocab::kPushConflicts);
}

TEST_F(LinkWithServer, PushesWaitWhileAModalBoxHoldsThem) {
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, recorder);
  test::LineClient other;
  ASSERT_TRUE(other.Connect(hub.Port()));
  ASSERT_TRUE(other.ReadLine());
  {
    auto hold = link.HoldPushes();
    ASSERT_TRUE(other.SendLine(R"(add "CommandID=1" "Object=booking" "ObjectId=b1" "Name=B")"));
    ASSERT_TRUE(PumpUntil(link, [&] { return link.QueuedPushes() == 2; }));
    EXPECT_FALSE(link.TakePush());
  }
  EXPECT_EQ(TakePushes(link).size(), 2u);
}

// A stuck server: the request ends at its deadline, the window goes on
// meanwhile, and the late reply is passed over.
TEST_F(LinkWithServer, AStuckServerEndsTheRequestAtItsDeadline) {
  TcpServerLink link(QuickOptions(300ms));
  Recorder recorder(link);
  Connect(link, recorder);
  hub.Pause();
  const auto start = std::chrono::steady_clock::now();
  int ticks = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
  heartbeat.start(10);
  EXPECT_FALSE(Ask(link, vocab::kCmdGetIds, ItemList{"Object=tuner"}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_GT(ticks, 0) << "the event loop turned while the request waited";
  EXPECT_EQ(link.PendingCount(), 0);
  hub.Resume();
  std::optional<ItemList> reply = Await(link.SendAndWait(std::string(vocab::kCmdGetIds), ItemList{"Object=tuner"}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyAnswerId), std::to_string(link.LastCommandId()));
}

TEST_F(LinkWithServer, ARestartedServerIsReconnectedAndNumbersKeepRising) {
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, recorder);
  const ItemList ids{"Object=tuner"};
  ASSERT_TRUE(Await(link.SendAndWait(std::string(vocab::kCmdGetIds), ids)));
  const int before = link.LastCommandId();

  hub.Stop();
  ASSERT_TRUE(PumpUntil(link, [&] { return recorder.disconnected == 1; }));
  EXPECT_FALSE(link.IsConnected());
  EXPECT_FALSE(Await(link.SendAndWait(std::string(vocab::kCmdGetIds), ids)));  // nothing is sent while down
  EXPECT_EQ(link.LastCommandId(), before);
  EXPECT_EQ(link.PendingCount(), 0);

  hub.Start();
  ASSERT_TRUE(PumpUntil(link, [&] { return recorder.connected == 2; }));
  std::optional<ItemList> reply = Await(link.SendAndWait(std::string(vocab::kCmdGetIds), ids));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyAnswerId), std::to_string(before + 1));
}

TEST_F(LinkWithServer, CloseSendsQuitAndIgnoresTheDisconnect) {
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, recorder);
  link.Close();
  EXPECT_FALSE(link.IsConnected());
  PumpUntil(link, [] { return false; }, 300ms);
  EXPECT_EQ(recorder.disconnected, 0);
}

// ---- against a scripted peer ----

class LinkWithPeer : public ::testing::Test {
 protected:
  static void Greet(PeerConnection& peer) { peer.SendLine("100 \"hallo client!\""); }

  void Connect(TcpServerLink& link, ScriptedPeer& peer, Recorder& recorder) {
    link.Start("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil(link, [&] { return link.IsConnected() && recorder.connected == 1; }));
  }
};

// Neither a silent peer nor one that answers with another code is a
// server; the window goes on while the link waits for the greeting.
TEST_F(LinkWithPeer, WithoutAGreetingThereIsNoConnectionAndTheLinkTriesAgain) {
  struct Case {
    const char* name;
    std::function<void(PeerConnection&)> script;
    bool waits;  // the link waits for a greeting that never comes
  };
  const std::vector<Case> cases = {
      {"silent", [](PeerConnection& connection) { connection.ReadLine(2s); }, true},
      {"another code",
       [](PeerConnection& connection) {
         connection.SendLine("200 OK");
         connection.ReadLine(2s);
       },
       false},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.script);
    TcpServerLink link(QuickOptions(200ms));
    Recorder recorder(link);
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(10);
    link.Start("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil(link, [&] { return peer.Accepted() >= 2; })) << c.name;
    EXPECT_FALSE(link.IsConnected()) << c.name;
    EXPECT_EQ(recorder.connected, 0) << c.name;
    if (c.waits) {
      EXPECT_GT(ticks, 0) << c.name << ": the window went on while the link waited";
    }
    link.Close();
  }
}

// A request under way when the connection breaks ends with none at once,
// not at its deadline.
TEST_F(LinkWithPeer, ALostConnectionEndsTheOpenRequests) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();  // the request; then the peer hangs up
  });
  TcpServerLink link(QuickOptions(60000ms));
  Recorder recorder(link);
  Connect(link, peer, recorder);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Ask(link, vocab::kCmdGetIds, ItemList{"Object=tuner"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50s) << "the break ended it, not the deadline";
  EXPECT_EQ(recorder.disconnected, 1);
  EXPECT_EQ(link.PendingCount(), 0);
}

// A connection that the peer has reset, before the link has seen it: the
// write of the next request fails, and that request ends at once with the
// connection, not at its deadline.
TEST_F(LinkWithPeer, ARequestWhoseWriteFindsTheConnectionBrokenEndsAtOnce) {
  std::atomic<bool> go{false};
  std::atomic<bool> reset{false};
  std::atomic<int> connections{0};
  ScriptedPeer peer([&](PeerConnection& connection) {
    if (++connections > 1) {
      connection.ReadLine(60s);  // the link's next attempt: never greeted, so no request ends on it
      return;
    }
    Greet(connection);
    for (const auto bound = std::chrono::steady_clock::now() + 60s; !go && std::chrono::steady_clock::now() < bound;) {
      std::this_thread::sleep_for(1ms);
    }
    connection.Reset();
    reset = true;
  });
  TcpServerLink link(QuickOptions(600s));  // far beyond the wait below
  Recorder recorder(link);
  Connect(link, peer, recorder);

  // The event loop stands still meanwhile: the link learns of the reset
  // only from the write.
  go = true;
  for (const auto bound = std::chrono::steady_clock::now() + 60s; !reset && std::chrono::steady_clock::now() < bound;) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(reset);
  bool ended = false;
  std::optional<Reply> reply;
  QCoro::connect(link.Exchange(std::string(vocab::kCmdGetIds), ItemList{"Object=tuner"}), &link,
                 [&](std::optional<Reply> answer) {
                   reply = std::move(answer);
                   ended = true;
                 });
  EXPECT_TRUE(PumpUntil(link, [&] { return ended; }, 60s)) << "the request waited for its deadline";
  EXPECT_FALSE(reply);
  EXPECT_EQ(recorder.disconnected, 1);
  EXPECT_EQ(link.PendingCount(), 0);
  link.Close();
}

TEST_F(LinkWithPeer, TheRequestLineIsNumberedQuotedAndCannotBeBroken) {
  std::vector<std::string> received;
  std::mutex mutex;
  ScriptedPeer peer([&](PeerConnection& connection) {
    Greet(connection);
    while (auto line = connection.ReadLine()) {
      std::lock_guard lock(mutex);
      received.push_back(*line);
    }
  });
  TcpServerLink link(QuickOptions(100ms));
  Recorder recorder(link);
  Connect(link, peer, recorder);
  Ask(link, vocab::kCmdPollTuner);
  Ask(link, vocab::kCmdWrite, ItemList{"Comment=eins\r\ndel \"Object=preset\"", "Name=Größe \"A\""});
  ASSERT_TRUE(PumpUntil(link, [&] {
    std::lock_guard lock(mutex);
    return received.size() == 2;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(received[0], "poll tuner \"CommandID=1\" ");
  // CR and LF travel as blanks, a double quote as two single quotes, the
  // umlaut as one Windows-1252 byte.
  EXPECT_EQ(received[1], "write \"CommandID=2\" \"Comment=eins  del ''Object=preset''\" \"Name=Gr\xF6\xDF" "e ''A''\"");
}

TEST_F(LinkWithPeer, OtherAnswersAndPushesDoNotEndTheRequest) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    connection.SendLine("300 \"Info=tunerstate\" \"TunerId=vek_1_1\" \"State=4\"");
    connection.SendLine("200 \"AnswerId=77\" \"Value=late\"");
    connection.SendLine("200 \"AnswerId=01\" \"Value=not quite\"");
    connection.SendLine("300 \"Info=schupo\" \"Comment=Gr\xFC\xDF" "e\"");
    connection.SendLine("200 \"AnswerId=1\" \"Value=mine\"");
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, peer, recorder);
  std::optional<ItemList> reply = Await(link.SendAndWait(std::string(vocab::kCmdScanRunning), {}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyValue), "mine");
  const std::vector<ItemList> pushes = TakePushes(link);
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[0].Value(vocab::kKeyInfo), vocab::kPushTunerState);
  EXPECT_EQ(pushes[1].Value(vocab::kKeyComment), "Grüße");
}

// The deadline is the request's, not each line's: lines for others that
// keep coming do not keep it waiting.
TEST_F(LinkWithPeer, LinesForOthersDoNotExtendTheDeadline) {
  std::atomic<bool> stop{false};
  ScriptedPeer peer([&](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    while (!stop) {
      std::this_thread::sleep_for(20ms);
      connection.SendLine("200 \"AnswerId=99\"");
      connection.SendLine("300 \"Info=changed\" \"Object=preset\" \"ObjectId=p1\" \"LastChanged=1\"");
      connection.SendLine("garbage");
    }
  });
  TcpServerLink link(QuickOptions(400ms));
  Recorder recorder(link);
  Connect(link, peer, recorder);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Ask(link, vocab::kCmdPing));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  stop = true;
  link.Close();
}

TEST_F(LinkWithPeer, ErrorCodesAndGarbageCodesAreNoSuccess) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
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
  Recorder recorder(link);
  Connect(link, peer, recorder);
  std::optional<Reply> refused = Ask(link, vocab::kCmdRead);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, 404);
  EXPECT_EQ(refused->ErrorText(), "element not found");
  for (int i = 0; i < 3; ++i) {
    std::optional<Reply> reply = Ask(link, vocab::kCmdRead);
    ASSERT_TRUE(reply) << i;
    EXPECT_FALSE(reply->Succeeded()) << i;
  }
  EXPECT_EQ(link.LastCommandId(), 4);
}

TEST_F(LinkWithPeer, AnOverlongLineIsSkippedAndTheReplyAfterItStillCounts) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    connection.SendLine("200 \"AnswerId=1\" \"Value=" + std::string(5000, 'x') + "\"");
    connection.SendLine("200 \"AnswerId=1\" \"Value=short\"");
    connection.ReadLine();
  });
  TcpServerLink::Options options = QuickOptions();
  options.max_line_length = 1024;
  TcpServerLink link(options);
  Recorder recorder(link);
  Connect(link, peer, recorder);
  std::optional<ItemList> reply = Await(link.SendAndWait(std::string(vocab::kCmdRead), {}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value(vocab::kKeyValue), "short");
}

TEST_F(LinkWithPeer, ALineWithoutLineEndIsNoReply) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    connection.Send("200 \"AnswerId=1\"");
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions(300ms));
  Recorder recorder(link);
  Connect(link, peer, recorder);
  EXPECT_FALSE(Ask(link, vocab::kCmdRead));
}

TEST_F(LinkWithPeer, RepliesLongerThanTheServersLineCapStillFit) {
  // "get ids" of 10,000 elements is about 150 KB on one line.
  std::string ids;
  for (int i = 1; i <= 10000; ++i) ids += " \"ID" + std::to_string(i) + "=preset" + std::to_string(i) + "\"";
  ScriptedPeer peer([&](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    connection.SendLine("200 \"AnswerId=1\" \"Count=10000\"" + ids);
    connection.ReadLine();
  });
  TcpServerLink link(QuickOptions());
  Recorder recorder(link);
  Connect(link, peer, recorder);
  std::optional<ItemList> reply = Await(link.SendAndWait(std::string(vocab::kCmdGetIds), {}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Value("ID10000"), "preset10000");
}

// The pending count is the requests under way: it rises with each, falls
// with each reply or deadline, and a request that is not sent never counts.
TEST_F(LinkWithPeer, ThePendingCountFollowsTheRequestsUnderWay) {
  ScriptedPeer peer([](PeerConnection& connection) {
    Greet(connection);
    connection.ReadLine();
    connection.ReadLine();
    connection.SendLine("200 \"AnswerId=2\"");
    connection.ReadLine(3s);
  });
  TcpServerLink link(QuickOptions(500ms));
  Recorder recorder(link);
  EXPECT_FALSE(Ask(link, vocab::kCmdPing)) << "not connected: nothing is sent";
  EXPECT_EQ(link.PendingCount(), 0);
  EXPECT_TRUE(recorder.pending.empty());
  Connect(link, peer, recorder);
  QCoro::Task<std::optional<Reply>> first = link.Exchange(std::string(vocab::kCmdPing), {});
  QCoro::Task<std::optional<Reply>> second = link.Exchange(std::string(vocab::kCmdPing), {});
  EXPECT_EQ(link.PendingCount(), 2);
  EXPECT_TRUE(Await(std::move(second)));
  EXPECT_FALSE(Await(std::move(first))) << "never answered: its deadline ended it";
  EXPECT_EQ(link.PendingCount(), 0);
  EXPECT_EQ(recorder.pending, (std::vector<int>{1, 2, 1, 0}));
}

}  // namespace
}  // namespace korvane
