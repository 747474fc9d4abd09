// The order of the lines that tell of the live lists' changes: lines sent
// under the server lock follow the announcement of every change taken over
// before them, and go at once when nothing is being announced.
#include "server/line_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

std::vector<std::string> Queued() {
  std::vector<std::string> texts;
  for (TTcpMessage& message : OutQueue.TakeAll()) texts.push_back(message.Text);
  return texts;
}

Lines One(const std::string& text) { return {TTcpMessage{text, kEveryConnection}}; }

class LineOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { OutQueue.TakeAll(); }
  void TearDown() override { OutQueue.TakeAll(); }
  LineOrder order_;
};

TEST_F(LineOrderTest, LinesGoAtOnceWhenEveryChangeIsAnnounced) {
  order_.Send(One("a"));
  EXPECT_EQ(Queued(), std::vector<std::string>{"a"});
  const uint64_t change = order_.TakenOver();
  order_.Announced(change);
  order_.Send(One("b"));
  EXPECT_EQ(Queued(), std::vector<std::string>{"b"});
}

// A take-in between a change's take-over and its announcement: its lines
// wait for the change's, in the order they were sent; lines sent after a
// later take-over wait for that one too.
TEST_F(LineOrderTest, LinesWaitForTheChangesTakenOverBeforeThem) {
  const uint64_t first = order_.TakenOver();
  order_.Send(One("after first"));
  const uint64_t second = order_.TakenOver();
  order_.Send(One("after second"));
  EXPECT_TRUE(Queued().empty());

  QueueMessage("first's own", kEveryConnection);  // the announcement
  order_.Announced(first);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"first's own", "after first"}));
  order_.Send(One("still behind second"));
  EXPECT_TRUE(Queued().empty());

  QueueMessage("second's own", kEveryConnection);
  order_.Announced(second);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"second's own", "after second", "still behind second"}));
}

TEST_F(LineOrderTest, AStoppingServiceDropsWhatWaits) {
  order_.TakenOver();
  order_.Send(One("waits"));
  order_.Clear();
  EXPECT_TRUE(Queued().empty());
  order_.Send(One("afterwards"));
  EXPECT_EQ(Queued(), std::vector<std::string>{"afterwards"});
}

}  // namespace
}  // namespace korvane
