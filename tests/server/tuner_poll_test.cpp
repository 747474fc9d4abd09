// The poll step: reachability of queued tuners, state changes and pushes.
#include "server/tuner_poll.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_interface.h"
#include "support/take_in_of_own.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "server/tcp_message.h"

namespace korvane {
namespace {

using test::FakeInterface;

// The tuner list is global, and each test builds it afresh. Tests with several cases call SetUp
// and TearDown around each case so that every case starts from empty lists and an empty queue.
class TunerPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    OutQueue.Clear();
  }
  void TearDown() override {
    OutQueue.Clear();
    FreeLists();
  }

  // A Ferolo tuner in `state` whose interface answers the probe.
  std::shared_ptr<FakeInterface> AddTuner(const std::string& id, int state) {
    auto fake = std::make_shared<FakeInterface>(64, id);
    // Measurement 0 is what the third probe step reads, so by default the fake's probe succeeds
    // and reports a Ferolo.
    fake->SetMeasurement(0, Variant::Bstr("Ferolo"));
    TunerPtr tuner = CreateTuner("ferolo");
    tuner->SetText(TElement::kId, id);
    tuner->SetInterface(fake);
    tuner->SetState(state);
    Tuners.Add(tuner);
    return fake;
  }
  static TunerPtr Tuner(const std::string& id) {
    return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
  }
  // The queue holds tuner ids as strings, not tuners, so an id whose tuner was deleted is simply
  // not found when its turn comes.
  void Queue(const std::string& id) { queue_.Add(std::make_shared<TString>(id)); }
  static std::vector<std::string> Pushes() {
    std::vector<std::string> lines;
    for (const TTcpMessage& message : OutQueue.TakeAll()) lines.push_back(message.Text);
    return lines;
  }

  PollQueue queue_;
  // Passed to every PollNextTuner call together with the queue.
  test::TakeInOfOwn take_in_;
};

struct ProbeCase {
  const char* what;
  int state_before;
  const char* failing_call;  // prefix of the probe call that fails, or ""
  int code;
  int state_after;
  bool pushed;
};

TEST_F(TunerPollTest, ProbeOutcomeDecidesStateAndPush) {
  // Code 10 from any of the three probe steps moves the tuner to state 4 and pushes the change,
  // unless it was already in 4. Any other error code leaves the state as it was. A full answer
  // brings a state-4 tuner back to 0 and pushes that, while a tuner in state 2 keeps its state and
  // nothing is pushed.
  const std::vector<ProbeCase> cases = {
      {"open unreachable", 0, "Open", 10, 4, true},
      {"remote mode unreachable", 3, "GetRemoteMode", 10, 4, true},
      {"device type unreachable", 1, "ReadMeasurement 0", 10, 4, true},
      {"already unreachable", 4, "Open", 10, 4, false},
      {"other error on a reachable tuner", 0, "Open", 5, 0, false},
      {"other error on an unreachable tuner", 4, "ReadMeasurement 0", 1, 4, false},
      {"answers again", 4, "", 0, 0, true},
      {"answers while prepared", 2, "", 0, 2, false},
  };
  for (const ProbeCase& c : cases) {
    SetUp();
    auto fake = AddTuner("t1", c.state_before);
    // An empty prefix means no call fails.
    if (*c.failing_call) fake->Fail(c.failing_call, c.code);
    Queue("t1");
    // True means an id was taken from the queue, whatever the probe's outcome.
    EXPECT_TRUE(PollNextTuner(queue_, take_in_)) << c.what;
    EXPECT_EQ(Tuner("t1")->GetState(), c.state_after) << c.what;
    const std::vector<std::string> expected =
        c.pushed ? std::vector<std::string>{"300 \"Info=tunerstate\" \"TunerId=t1\" \"State=" +
                                            std::to_string(c.state_after) + "\""}
                 : std::vector<std::string>{};
    EXPECT_EQ(Pushes(), expected) << c.what;
    TearDown();
  }
}

TEST_F(TunerPollTest, ProbesOpenThenRemoteModeThenDeviceType) {
  auto fake = AddTuner("t1", 4);
  Queue("t1");
  PollNextTuner(queue_, take_in_);
  EXPECT_EQ(fake->Log(), (std::vector<std::string>{"Open", "GetRemoteMode", "ReadMeasurement 0"}));
  fake->ClearLog();
  fake->Fail("Open", 10);
  Queue("t1");
  PollNextTuner(queue_, take_in_);
  // The probe stops at the first failing step, so the later calls never reach the interface.
  EXPECT_EQ(fake->Log(), std::vector<std::string>{"Open"});  // nothing after a failed step
}

TEST_F(TunerPollTest, TakesOneIdPerStepInQueueOrder) {
  auto first = AddTuner("a", 0);
  auto second = AddTuner("b", 0);
  Queue("a");
  // The unknown id uses up a step of its own without probing anything, which is why b is probed
  // only by the third call. The fourth call returns false because the queue is empty.
  Queue("gone");  // deleted meanwhile: skipped silently
  Queue("b");
  EXPECT_TRUE(PollNextTuner(queue_, take_in_));
  EXPECT_EQ(first->Log().size(), 3u);
  EXPECT_TRUE(second->Log().empty());
  EXPECT_TRUE(PollNextTuner(queue_, take_in_));
  EXPECT_TRUE(second->Log().empty());
  EXPECT_TRUE(PollNextTuner(queue_, take_in_));
  EXPECT_EQ(second->Log().size(), 3u);
  EXPECT_FALSE(PollNextTuner(queue_, take_in_));
  // No state changed, so nothing was pushed.
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(TunerPollTest, TunerDeletedDuringItsProbeIsNotPushed) {
  auto fake = AddTuner("t1", 0);
  const TunerPtr tuner = Tuner("t1");
  fake->Fail("Open", 10);
  // The hook runs on each interface call, so the tuner leaves the list during Open, before the
  // failure is applied.
  fake->OnCall([&](const std::string&) { Tuners.Remove(tuner); });
  Queue("t1");
  EXPECT_TRUE(PollNextTuner(queue_, take_in_));
  EXPECT_TRUE(Pushes().empty());
}

// The outcome of a probe is that of the address probed: a tuner given
// another address meanwhile keeps its state, and nothing is pushed.
TEST_F(TunerPollTest, ATunerMovedDuringItsProbeKeepsItsState) {
  // With state 0, Open fails and would have led to 4; with state 4, the probe succeeds and would
  // have led to 0. Swapping the interface during Open must cancel either change.
  for (const int state : {0, 4}) {
    SetUp();
    auto fake = AddTuner("t1", state);
    const TunerPtr tuner = Tuner("t1");
    if (state == 0) fake->Fail("Open", 10);
    fake->OnCall([&](const std::string& call) {
      if (call == "Open") tuner->SetInterface(std::make_shared<FakeInterface>(64, "elsewhere"));
    });
    Queue("t1");
    EXPECT_TRUE(PollNextTuner(queue_, take_in_));
    EXPECT_EQ(tuner->GetState(), state);
    EXPECT_TRUE(Pushes().empty());
    TearDown();
  }
}

TEST_F(TunerPollTest, AProbeThatThrowsIsLoggedAndChangesNothing) {
  auto fake = AddTuner("t1", 0);
  fake->OnCall([](const std::string& call) {
    if (call == "GetRemoteMode") throw std::runtime_error("echo facility gone");
  });
  std::vector<std::string> log;
  Queue("t1");
  // The exception ends the probe but still counts as a step (true). It reaches the log callback as
  // "Poll of tuner <id>: <message>".
  EXPECT_TRUE(PollNextTuner(queue_, take_in_, [&](std::string line) { log.push_back(std::move(line)); }));
  EXPECT_EQ(Tuner("t1")->GetState(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"Poll of tuner t1: echo facility gone"});
}

}  // namespace
}  // namespace korvane
