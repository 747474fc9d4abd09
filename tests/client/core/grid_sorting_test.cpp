// The rules behind the element grids, without widgets: every column sorts
// by its key in both directions, filters combine and ignore the case of A
// to Z, a two-line cell matches with a blank for its line break, and the
// filter boxes offer each text once.
#include "client/core/grid_sorting.h"

#include <gtest/gtest.h>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/model_side.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/clock.h"
#include "tests/client/support/local_elements.h"

namespace korvane {
namespace {

constexpr double kToday = 46000;  // 9 December 2025

std::vector<std::string> Ids(const std::vector<ElementPtr>& elements) {
  std::vector<std::string> ids;
  for (const ElementPtr& element : elements) ids.push_back(element->Id());
  return ids;
}

// Each case: sorted by its column ascending, the rows come in its order;
// descending, in the reverse order.
template <typename Cases>
void ExpectSortsBothWays(std::vector<ElementPtr> rows, const Cases& cases) {
  for (const auto& c : cases) {
    SortList(rows, c.column, true);
    EXPECT_EQ(Ids(rows), c.ascending) << "column " << c.column;
    SortList(rows, c.column, false);
    EXPECT_EQ(Ids(rows), std::vector<std::string>(c.ascending.rbegin(), c.ascending.rend()))
        << "column " << c.column << " descending";
  }
}

class GridSortingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModelSide(ModelSide::Client);
    CreateLists();
  }
  void TearDown() override { FreeLists(); }

  static ElementPtr AddFerolo(const std::string& id, const std::string& name, int frequency, int input, int if_mpx,
                              const std::string& comment) {
    return test::AddFeroloPreset(id, name, frequency, input, if_mpx, comment);
  }

  ScopedClock clock_{std::make_shared<FixedClock>(kToday + 0.5)};  // noon
};

// Three presets whose columns order them differently; the frequency column
// sorts by its key (numerically), not by its text ("101,70 MHz" first).
TEST_F(GridSortingTest, EveryPresetColumnSortsByItsKeyBothWays) {
  AddFerolo("p1", "alpha", 9060, 3, 1, "Zuletzt");
  AddFerolo("p2", "Bravo", 10170, 1, 2, "mitte");
  AddFerolo("p3", "charlie", 8750, 2, 0, "Anfang");
  const struct {
    int column;
    std::vector<std::string> ascending;
  } cases[] = {
      {0, {"p1", "p2", "p3"}},  // names without regard to case
      {1, {"p3", "p1", "p2"}},  // 08750 < 09060 < 10170
      {2, {"p2", "p3", "p1"}},  // Antenne A, B, C
      {3, {"p1", "p3", "p2"}},  // 180/100 kHz (narrow), 180/15 kHz (mono), 240/100 kHz (wide)
      {4, {"p3", "p2", "p1"}},  // Anfang, mitte, Zuletzt
  };
  ExpectSortsBothWays(Presets.Snapshot(), cases);
}

TEST_F(GridSortingTest, EveryBookingColumnSortsByItsKeyBothWays) {
  test::AddFeroloTuner("vek_1_1", "Studio C");
  test::AddFeroloTuner("vek_1_2", "Studio A");
  AddFerolo("jazz", "Jazz", 9000, 1, 1, "");
  AddFerolo("zeta", "Zeta", 9100, 1, 1, "");
  // b1: once in five days; b2: once in seven days; b3: an alert every ten
  // days since ten days ago, so its next run is in ten days.
  test::AddBooking("b1", {"Name=abend", "TunerId=vek_1_1", "PresetId=jazz", "Comment=Zum Schluss",
                    "StartDate=46005", "EndDate=46005", "StartTime=0,4166666667", "EndTime=0,4583333333"});
  test::AddBooking("b2", {"Name=Mittag", "TunerId=vek_1_2", "PresetId=zeta", "Comment=Anmerkung",
                    "StartDate=46007", "EndDate=46007", "StartTime=0,3333333333", "EndTime=0,375"});
  test::AddBooking("b3", {"Name=nacht", "TunerId=schupo", "PresetId=jazz", "Comment=bitte", "IntervallType=1",
                    "IntervallDailyEveryDay=10", "Unlimited=1", "StartDate=45990", "EndDate=45990", "StartTime=0,25",
                    "EndTime=0,2916666667"});
  const struct {
    int column;
    std::vector<std::string> ascending;
  } cases[] = {
      {0, {"b1", "b2", "b3"}},  // abend, Mittag, nacht
      {1, {"b3", "b1", "b2"}},  // by start: 29.11., 14.12., 16.12.
      {2, {"b3", "b2", "b1"}},  // Schupo, Studio A, Studio C
      {3, {"b3", "b1", "b2"}},  // (alert: none), Jazz, Zeta
      {4, {"b2", "b3", "b1"}},  // Anmerkung, bitte, Zum Schluss
      {5, {"b1", "b2", "b3"}},  // next runs: 14.12., 16.12., 19.12.
  };
  ExpectSortsBothWays(Bookings.Snapshot(), cases);
}

TEST_F(GridSortingTest, WithoutAMarkTheListSortsByNameAscendingAndEqualKeysKeepTheirOrder) {
  AddFerolo("x", "Same", 9000, 1, 1, "");
  AddFerolo("a", "Beta", 9000, 1, 1, "");
  AddFerolo("m", "same", 9000, 1, 1, "");
  std::vector<ElementPtr> rows = Presets.Snapshot();
  ResortList(rows, std::nullopt);
  EXPECT_EQ(Ids(rows), (std::vector<std::string>{"a", "x", "m"}));
  ResortList(rows, SortMark{0, false});
  EXPECT_EQ(Ids(rows), (std::vector<std::string>{"x", "m", "a"}));
  EXPECT_EQ(Ids(Presets.Snapshot()), (std::vector<std::string>{"x", "a", "m"})) << "the list keeps the server's order";
  EXPECT_LT(CompareElements(*FindElement("a", Presets), *FindElement("x", Presets), 0, true), 0);
  EXPECT_GT(CompareElements(*FindElement("a", Presets), *FindElement("x", Presets), 0, false), 0);
  EXPECT_EQ(CompareElements(*FindElement("m", Presets), *FindElement("x", Presets), 0, true), 0);
}

TEST_F(GridSortingTest, FiltersCombineIgnoreCaseAndKeepTheListOrder) {
  AddFerolo("p1", "Morgen", 9060, 1, 1, "Info");
  AddFerolo("p2", "Mittag", 10170, 2, 1, "info");
  AddFerolo("p3", "Abend", 8750, 1, 2, "INFO");
  AddFerolo("p4", "Nacht", 8750, 1, 1, "Musik");
  const std::vector<ElementPtr> all = Presets.Snapshot();

  EXPECT_EQ(Ids(FilterList(all, {})), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(Ids(FilterList(all, {{4, "info"}})), (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(Ids(FilterList(all, {{4, "info"}, {2, "antenne a"}})), (std::vector<std::string>{"p1", "p3"}));
  EXPECT_EQ(Ids(FilterList(all, {{4, "Info"}, {2, "Antenne A"}, {1, "87,50 MHz"}})),
            std::vector<std::string>{"p3"});
  EXPECT_TRUE(FilterList(all, {{4, "Info"}, {0, "Nacht"}}).empty()) << "both must hold";
  const RowFilter filter({{4, "INFO"}, {2, "antenne a"}});
  EXPECT_TRUE(filter.Passes(*all[0]));
  EXPECT_FALSE(filter.Passes(*all[1]));
  EXPECT_TRUE(RowFilter().IsEmpty());
}

TEST_F(GridSortingTest, ATwoLineCellMatchesItsTextWithABlankForTheLineBreak) {
  test::AddBooking("b1", {"Name=Einmal", "StartDate=46005", "EndDate=46006", "StartTime=0,9166666667",
                    "EndTime=0,25"});
  const std::string text = CellText(*FindElement("b1", Bookings), 1);
  ASSERT_EQ(text, "von 14.12.2025 22:00:00\rbis 15.12.2025 06:00:00");
  EXPECT_EQ(FilterText(*FindElement("b1", Bookings), 1), "von 14.12.2025 22:00:00 bis 15.12.2025 06:00:00");
  EXPECT_EQ(FilterList(Bookings.Snapshot(), {{1, "VON 14.12.2025 22:00:00 BIS 15.12.2025 06:00:00"}}).size(), 1u);
  EXPECT_TRUE(FilterList(Bookings.Snapshot(), {{1, "von 14.12.2025 22:00:00"}}).empty());
}

TEST_F(GridSortingTest, FilterChoicesAreDistinctWithoutRegardToCaseAndSorted) {
  AddFerolo("p1", "b", 9000, 1, 1, "Nachrichten");
  AddFerolo("p2", "c", 9000, 2, 1, "musik");
  AddFerolo("p3", "a", 9000, 1, 1, "NACHRICHTEN");
  AddFerolo("p4", "d", 9000, 1, 1, "");
  EXPECT_EQ(FilterChoices(Presets.Snapshot(), 4), (std::vector<std::string>{"", "musik", "Nachrichten"}));
  EXPECT_EQ(FilterChoices(Presets.Snapshot(), 2), (std::vector<std::string>{"Antenne A", "Antenne B"}));
}

// The grid keeps its selection on the element: after sorting and
// filtering, the row to select is the one that holds it, wherever that is.
TEST_F(GridSortingTest, TheRowOfAnElementIsFoundAfterSortAndFilter) {
  AddFerolo("p1", "Anna", 9000, 1, 1, "x");
  AddFerolo("p2", "Berta", 9000, 2, 1, "x");
  AddFerolo("p3", "Cora", 9000, 1, 1, "x");
  std::vector<ElementPtr> rows = FilterList(Presets.Snapshot(), {});
  const ElementPtr chosen = rows[2];  // Cora
  SortList(rows, 0, false);
  rows = FilterList(rows, {{2, "Antenne A"}});
  ASSERT_EQ(Ids(rows), (std::vector<std::string>{"p3", "p1"}));
  EXPECT_EQ(FindGridRow(rows, chosen), 0);
  EXPECT_EQ(FindGridRow(rows, FindElement("p2", Presets)), -1) << "filtered out";
  EXPECT_EQ(FindGridRow(rows, nullptr), -1);
}

}  // namespace
}  // namespace korvane
