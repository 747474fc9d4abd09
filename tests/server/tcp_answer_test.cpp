/*
 * Checks how a TTcpAnswer builds the lines it sends: the answer code first, then an AnswerId
 * copied from the request's CommandId, an Error text chosen by the code, and then the items. It
 * also checks how request parameters are read, the shape of notification lines, and the shared
 * OutQueue that every answer and notification goes through. OutQueue and the wake-up hook are
 * process-wide, so each test starts on an empty queue and resets the hook on the way out. A test
 * reads what was sent by draining the queue into Sent records.
 */
#include "server/tcp_answer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane {
namespace {

// Pairs a queued line with its connection so whole sequences compare with EXPECT_EQ; the
// operator<< lets a failed comparison print them.
struct Sent {
  std::string text;
  ConnectionSerial connection;
  bool operator==(const Sent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  return out << sent.connection << ": " << sent.text;
}

class TcpAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override { OutQueue.Clear(); }
  void TearDown() override {
    SetQueueWakeup(nullptr);
    OutQueue.Clear();
  }
  // TakeAll empties the queue, so each call sees only the messages sent since the previous one.
  static std::vector<Sent> TakeSent() {
    std::vector<Sent> sent;
    for (const TTcpMessage& message : OutQueue.TakeAll()) sent.push_back({message.Text, message.Connection});
    return sent;
  }
};

TEST_F(TcpAnswerTest, AnswerLines) {
  struct Case {
    const char* what;
    const char* request;
    int code;
    std::vector<std::string> items;
    const char* line;
  };
  // The CommandId key matches regardless of case ("CommandID" still gives AnswerId=7). Without a
  // CommandId, or with an empty one, no AnswerId is written, and a bare 200 keeps its trailing
  // space. Error codes get their fixed text ahead of the items, and both repeated items and empty
  // values such as "Name=" pass unchanged.
  const Case cases[] = {
      {"404 with CommandId 7", R"("CommandID=7" "Object=tuner")", 404, {}, R"(404 "AnswerId=7" "Error=element not found")"},
      {"200 without CommandId", R"("Object=tuner")", 200, {}, "200 "},
      {"200 with items", R"("CommandId=3")", 200, {"Id=a", "Name="}, R"(200 "AnswerId=3" "Id=a" "Name=")"},
      {"406 reads unknown error", R"("CommandId=1")", 406, {}, R"(406 "AnswerId=1" "Error=unknown error")"},
      {"repeated items pass", R"("CommandId=2")", 403, {"Id=a", "Id=b"},
       R"(403 "AnswerId=2" "Error=element was changed by someone" "Id=a" "Id=b")"},
      {"empty CommandId", R"("CommandId=")", 200, {"x=1"}, R"(200 "x=1")"},
  };
  for (const Case& c : cases) {
    TTcpAnswer answer(42, c.request);
    ItemList list;
    for (const std::string& item : c.items) list.Add(item);
    answer.Answer(c.code, list);
    EXPECT_EQ(TakeSent(), (std::vector<Sent>{{c.line, 42}})) << c.what;
    // A code of -1 after Answer shows that the prepared answer is cleared once it is sent.
    EXPECT_EQ(answer.Code(), -1) << c.what;
  }
}

TEST_F(TcpAnswerTest, SendsAPreparedAnswerOnceAndEachAnswerCall) {
  TTcpAnswer answer(9, R"("CommandId=5")");
  // Send queues only an answer that is prepared and not yet sent, so this call and the one after
  // Answer(407) add nothing; each Answer call sends on its own.
  answer.Send();  // nothing prepared
  answer.Answer(407);
  answer.Send();
  answer.Answer(408, nullptr);
  EXPECT_EQ(TakeSent(), (std::vector<Sent>{{R"(407 "AnswerId=5" "Error=preset is part of booking")", 9},
                                           {R"(408 "AnswerId=5" "Error=tuner is part of booking")", 9}}));
  // The text of the last answer stays readable after it is sent, without its code.
  EXPECT_EQ(answer.AnswerText(), R"("AnswerId=5" "Error=tuner is part of booking")");
}

TEST_F(TcpAnswerTest, AnswerPairsAssignsPairsThenAppendsExtra) {
  TTcpAnswer answer(1, R"("CommandId=8")");
  ItemList extra{"Id=x", "Id=", "loose"};
  // The list is read as key/value pairs. A repeated key keeps its last value (Timestamp=1), a pair
  // with an empty value is dropped, and the unpaired "dangling" is ignored. The extra items are
  // then appended as they are, including "Id=" and the item without '='.
  answer.AnswerPairs(200, {"Timestamp", "39815,5", "Empty", "", "Timestamp", "1", "dangling"}, &extra);
  EXPECT_EQ(TakeSent(), (std::vector<Sent>{{R"(200 "AnswerId=8" "Timestamp=1" "Id=x" "Id=" "loose")", 1}}));
}

TEST_F(TcpAnswerTest, ReadsParameters) {
  // The leading space and the space inside a quoted value do not matter, and keys match regardless
  // of case. GetParamLower lowercases the value; GetParamInt reads the leading digits ("2x" gives
  // 2) and gives 0 for "-" or for a missing key.
  TTcpAnswer answer(3, R"( "CommandID=12" "Object=Tuner" "ObjectId=VEK_1_12" "Value=Hello World" "Channel=2x" "Force=-")");
  EXPECT_EQ(answer.CommandId(), "12");
  EXPECT_EQ(answer.Connection(), 3u);
  EXPECT_EQ(answer.GetParam("value"), "Hello World");
  EXPECT_EQ(answer.GetParamLower("OBJECTID"), "vek_1_12");
  EXPECT_EQ(answer.GetParamLower("Object"), "tuner");
  EXPECT_EQ(answer.GetParamInt("Channel"), 2);
  EXPECT_EQ(answer.GetParamInt("Force"), 0);
  EXPECT_EQ(answer.GetParamInt("Missing"), 0);
  EXPECT_EQ(answer.GetParam("Missing"), "");
}

TEST_F(TcpAnswerTest, Notifications) {
  // Notifications are 300 lines sent to every connection. As with AnswerPairs, the empty "Comment"
  // value and the unpaired "odd" are dropped.
  SendNotification("deleted", {"Object", "tuner", "ObjectId", "vek_1_12", "Comment", "", "odd"});
  SendNotification("conflicts", {});
  NotifyTunerState("vek_1_3", 4);
  NotifyBookingState("17", 3);
  EXPECT_EQ(TakeSent(), (std::vector<Sent>{
                            {R"(300 "Info=deleted" "Object=tuner" "ObjectId=vek_1_12")", kEveryConnection},
                            {R"(300 "Info=conflicts")", kEveryConnection},
                            {R"(300 "Info=tunerstate" "TunerId=vek_1_3" "State=4")", kEveryConnection},
                            {R"(300 "Info=bookingstate" "BookingId=17" "State=3")", kEveryConnection},
                        }));
}

TEST_F(TcpAnswerTest, WakesTheServiceThreadAfterEachMessage) {
  std::atomic<int> wakes = 0;
  // The hook asserts that the message is already queued when it runs, so a woken service thread
  // always finds work.
  SetQueueWakeup([&] {
    EXPECT_GT(OutQueue.Count(), 0u);  // the message is there before the wake-up
    ++wakes;
  });
  QueueMessage("a", 1);
  SendNotification("x", {});
  EXPECT_EQ(wakes, 2);
  SetQueueWakeup(nullptr);
  QueueMessage("b", 1);  // no service thread: only queued
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(OutQueue.Count(), 3u);
}

TEST_F(TcpAnswerTest, QueueKeepsEachThreadsOrder) {
  // Each thread tags its lines with connection t + 1, so next is indexed by connection and slot 0
  // goes unused. The texts of one connection must come out as 0, 1, 2, …, which proves that each
  // thread's order survives interleaving. One wake-up is expected per message: 4 × 500 = 2000.
  constexpr int kThreads = 4, kLines = 500;
  std::atomic<int> wakes = 0;
  SetQueueWakeup([&] { ++wakes; });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) QueueMessage(std::to_string(i), static_cast<ConnectionSerial>(t + 1));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> next(kThreads + 1, 0);
  for (const TTcpMessage& message : OutQueue.TakeAll()) {
    EXPECT_EQ(message.Text, std::to_string(next[message.Connection]++));
  }
  for (int t = 1; t <= kThreads; ++t) EXPECT_EQ(next[t], kLines);
  EXPECT_EQ(wakes, kThreads * kLines);
}

}  // namespace
}  // namespace korvane
