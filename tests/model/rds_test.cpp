#include "model/rds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(Rds, FreshObjectListsOnlyTheNumbers) {
  TRds rds;
  const ItemList list = rds.GetPropertyList();
  EXPECT_EQ(list, (ItemList{"TA=0", "TP=0", "PI=0", "DI=0", "MS=0", "PTY=0"}));
}

TEST(Rds, ListCarriesEveryValueInItsOrder) {
  TRds rds;
  rds.SetInt(TRds::kTA, 1);
  rds.SetInt(TRds::kTP, 1);
  rds.SetInt(TRds::kDI, 2);
  rds.SetInt(TRds::kMS, 1);
  rds.SetInt(TRds::kPI, 0xD3C2);
  rds.SetInt(TRds::kPTY, 10);
  rds.SetText(TRds::kPS, "RADIO 1");
  rds.SetText(TRds::kRT, "Now playing");
  rds.SetText(TRds::kDate, "14.12.2026");
  rds.SetText(TRds::kTime, "15:04");
  const ItemList list = rds.GetPropertyList();
  EXPECT_EQ(list, (ItemList{"TA=1", "TP=1", "PI=54210", "DI=2", "MS=1", "PS=RADIO 1", "PTY=10",
                            "RT=Now playing", "Date=14.12.2026", "Time=15:04"}));

  TRds copy;
  ASSERT_EQ(copy.SetPropertyList(&list), 0);
  EXPECT_EQ(copy.GetPropertyList(), list);
}

TEST(Rds, ListReadsByKeyWithoutCase) {
  struct Case {
    std::string name;
    ItemList sent;
    std::vector<int> ints;            // TA, TP, DI, MS, PI, PTY afterwards
    std::vector<std::string> texts;   // PS, RT, Date, Time afterwards
  };
  const std::vector<Case> cases = {
      {"only PS", {"ps=NEW"}, {1, 1, 2, 1, 300, 9}, {"NEW", "rt", "d", "t"}},
      {"pty not a number", {"PTY=abc"}, {1, 1, 2, 1, 300, 0}, {"PS", "rt", "d", "t"}},
      {"empty text sets the empty text", {"RT="}, {1, 1, 2, 1, 300, 9}, {"PS", "", "d", "t"}},
      {"upper and mixed case", {"TA=0", "Pi=17", "DATE=x"}, {0, 1, 2, 1, 17, 9}, {"PS", "rt", "x", "t"}},
      {"empty list keeps all", {}, {1, 1, 2, 1, 300, 9}, {"PS", "rt", "d", "t"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRds rds;
    for (int i = 0; i < 6; ++i) rds.SetInt(i, std::vector<int>{1, 1, 2, 1, 300, 9}[i]);
    for (int i = 0; i < 4; ++i) rds.SetText(i, std::vector<std::string>{"PS", "rt", "d", "t"}[i]);
    ASSERT_EQ(rds.SetPropertyList(&c.sent), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rds.GetInt(i), c.ints[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rds.GetText(i), c.texts[i]) << i;
  }
  TRds rds;
  EXPECT_EQ(rds.SetPropertyList(nullptr), 1);
}

TEST(Rds, UnknownIndexesReadNothingAndWriteNothing) {
  TRds rds;
  rds.SetInt(6, 5);
  rds.SetInt(-1, 5);
  rds.SetText(4, "x");
  EXPECT_EQ(rds.GetInt(6), 0);
  EXPECT_EQ(rds.GetText(4), "");
  EXPECT_EQ(rds.GetText(-1), "");
}

TEST(Rds, PtyNames) {
  TRds rds;
  EXPECT_EQ(rds.GetPtyName(0), "None");
  EXPECT_EQ(rds.GetPtyName(9), "Varied Speach");
  EXPECT_EQ(rds.GetPtyName(18), "Children's Progs");
  EXPECT_EQ(rds.GetPtyName(31), "Alarm - Alarm!");
  EXPECT_EQ(rds.GetPtyName(32), "");
  rds.SetInt(TRds::kPTY, 9);
  EXPECT_EQ(rds.GetPtyName(-1), "Varied Speach");
  // A failed read stores -1: no name, and no endless look-up of the own PTY.
  rds.SetInt(TRds::kPTY, -1);
  EXPECT_EQ(rds.GetPtyName(-1), "");
  rds.SetInt(TRds::kPTY, 40);
  EXPECT_EQ(rds.GetPtyName(-5), "");
}

TEST(Rds, ResetReadTimesForgetsBothGroups) {
  TRds rds;
  EXPECT_EQ(rds.GetFullReadTime(), 0);
  rds.SetFullReadTime(40000.5);
  rds.SetPartReadTime(40000.75);
  EXPECT_EQ(rds.GetFullReadTime(), 40000.5);
  EXPECT_EQ(rds.GetPartReadTime(), 40000.75);
  rds.ResetReadTimes();
  EXPECT_EQ(rds.GetFullReadTime(), 0);
  EXPECT_EQ(rds.GetPartReadTime(), 0);
}

}  // namespace
}  // namespace korvane
