// The conflict marks and "Buchungskonflikte" (Ctrl+K) against a scripted
// server: the texts for no conflicts, one pair, several pairs, a pair with
// an id the client does not hold, and no reply at all.
#include "client/lists/conflicts_view.h"

#include "client/core/booking_conflicts.h"

#include <gtest/gtest.h>

#include "model/global_lists.h"
#include "model/model_side.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/await.h"
#include "tests/client/support/local_elements.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"

namespace korvane {
namespace {

using test::ScriptedLink;

class ConflictsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModelSide(ModelSide::Client);
    CreateLists();
    early = test::AddBooking("b1", {"Name=Frühnachrichten"});
    late = test::AddBooking("b2", {"Name=Spätnachrichten"});
    night = test::AddBooking("b3", {"Name=Nachtprogramm"});
    link.responder = [this](const ScriptedLink::Request& request) -> std::optional<Reply> {
      if (request.command != vocab::kCmdGetConflicts || !answer) return std::nullopt;
      return ScriptedLink::Ok(ListOf(reply));
    };
  }
  void TearDown() override { FreeLists(); }

  static ItemList ListOf(const std::vector<std::string>& items) {
    ItemList list;
    for (const std::string& item : items) list.Add(item);
    return list;
  }

  // "x" for no mark, "E" first of a pair, "N" second, "EN" both.
  static std::string Marks(const BookingPtr& booking) {
    std::string marks;
    if (booking->GetConflictExecuted()) marks += "E";
    if (booking->GetConflictNotExecuted()) marks += "N";
    return marks.empty() ? "x" : marks;
  }
  std::string AllMarks() const { return Marks(early) + " " + Marks(late) + " " + Marks(night); }
  std::string Shown() {
    test::Await(ShowConflicts(link, prompts));
    EXPECT_EQ(link.PendingCount(), 0);
    return prompts.shown.empty() ? "" : prompts.shown.back();
  }

  ScriptedLink link;
  test::ScriptedPrompts prompts;
  std::vector<std::string> reply;
  bool answer = true;
  BookingPtr early, late, night;
};

TEST_F(ConflictsViewTest, NoConflictsClearEveryMark) {
  early->SetConflictExecuted(true);
  night->SetConflictNotExecuted(true);
  reply = {"Count=0"};
  EXPECT_EQ(Shown(), "inform: Keine Konflikte gefunden!");
  EXPECT_EQ(AllMarks(), "x x x");
  EXPECT_EQ(link.Commands(), std::vector<std::string>{"get conflicts"});
}

TEST_F(ConflictsViewTest, OnePairIsOneLineAndMarksBothBookings) {
  reply = {"Count=1", "Conflict1=b1,b2"};
  EXPECT_EQ(Shown(), "inform: Es gibt folgende Überschneidungen:\n\"Frühnachrichten\" mit \"Spätnachrichten\"");
  EXPECT_EQ(AllMarks(), "E N x");
}

TEST_F(ConflictsViewTest, SeveralPairsGiveOneLineEachAndABookingCanCarryBothMarks) {
  reply = {"Count=2", "Conflict1=b1,b2", "Conflict2= B2 , b3 "};
  EXPECT_EQ(ApplyConflicts(ListOf(reply)),
            "\"Frühnachrichten\" mit \"Spätnachrichten\"\r\n\"Spätnachrichten\" mit \"Nachtprogramm\"\r\n");
  EXPECT_EQ(AllMarks(), "E EN N");
  EXPECT_EQ(Shown(),
            "inform: Es gibt folgende Überschneidungen:\n\"Frühnachrichten\" mit \"Spätnachrichten\"\n"
            "\"Spätnachrichten\" mit \"Nachtprogramm\"");
}

// A pair naming a booking the client does not hold shows its known half on
// a line of its own; the next pair is not glued onto it.
TEST_F(ConflictsViewTest, AnUnknownIdLeavesOnlyTheKnownHalf) {
  reply = {"Count=3", "Conflict1=b1,zz", "Conflict2=yy,b3", "Conflict3=b2,b3"};
  EXPECT_EQ(ApplyConflicts(ListOf(reply)),
            "\"Frühnachrichten\"\r\nmit \"Nachtprogramm\"\r\n\"Spätnachrichten\" mit \"Nachtprogramm\"\r\n");
  EXPECT_EQ(AllMarks(), "E E N");
  reply = {"Count=1", "Conflict1=xx,yy"};
  EXPECT_EQ(Shown(), "inform: Keine Konflikte gefunden!");
  EXPECT_EQ(AllMarks(), "x x x");
}

// No reply is no all-clear: the operator learns that the list could not be
// read, and the marks stay as they were.
TEST_F(ConflictsViewTest, NoReplySaysSoAndKeepsTheMarks) {
  early->SetConflictExecuted(true);
  late->SetConflictNotExecuted(true);
  answer = false;
  EXPECT_EQ(Shown(), "inform: Die Buchungskonflikte konnten nicht gelesen werden.");
  EXPECT_EQ(AllMarks(), "E N x");
  EXPECT_FALSE(test::Await(LoadConflicts(link)));
}

// A count larger than the items the list holds counts only those: a
// server's (or a stranger's) "Count=2147483647" never makes the client loop
// for ever.
TEST_F(ConflictsViewTest, ACountBeyondTheItemsCountsOnlyTheItems) {
  reply = {"Count=2147483647", "Conflict1=b1,b2"};
  EXPECT_EQ(ApplyConflicts(ListOf(reply)), "\"Frühnachrichten\" mit \"Spätnachrichten\"\r\n");
  EXPECT_EQ(AllMarks(), "E N x");
}

// The state's marks remember what they marked: each new list clears the
// marks of the one before, also of bookings it does not name.
TEST_F(ConflictsViewTest, EachNewListReplacesTheMarksOfTheLastOne) {
  ConflictMarks marks;
  late->SetConflictExecuted(true);  // a mark from before the first list
  marks.Apply(ListOf({"Count=1", "Conflict1=b1,b2"}));
  EXPECT_EQ(AllMarks(), "E N x");
  marks.Apply(ListOf({"Count=1", "Conflict1=b2,b3"}));
  EXPECT_EQ(AllMarks(), "x E N");
  marks.Apply(ListOf({"Count=0"}));
  EXPECT_EQ(AllMarks(), "x x x");
}

TEST_F(ConflictsViewTest, AMissingOrBrokenCountMeansNoPairs) {
  for (const char* count : {"", "Count=zwei"}) {
    early->SetConflictExecuted(true);
    reply = {count, "Conflict1=b1,b2"};
    if (reply.front().empty()) reply.erase(reply.begin());
    EXPECT_EQ(ApplyConflicts(ListOf(reply)), "") << count;
    EXPECT_EQ(AllMarks(), "x x x") << count;
  }
}

}  // namespace
}  // namespace korvane
