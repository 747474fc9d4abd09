/*
 * Checks TRds, the RDS data of a tuner: six integers and four texts read and written by index, a
 * key=value ItemList of them, PTY names, and two read-time stamps, one for the full group and one
 * for the part group. The main case is the copy-and-take-back exchange. CopyTo fills a working
 * copy and returns the tuner's stamps, the copy is refreshed, and TakeBack merges each group only
 * if the tuner's stamp for it is still the one it started with. A read of the full group sets PI
 * and a read of the part group sets PS.
 */
#include "model/rds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(Rds, FreshObjectListsOnlyTheNumbers) {
  TRds rds;
  const ItemList list = rds.GetPropertyList();
  // Empty texts are left out, so a fresh object lists only the six numbers, in the order TA, TP,
  // PI, DI, MS, PTY.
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
  // 0xD3C2 is listed in decimal as 54210. PS sits between MS and PTY, so numbers and texts share
  // one fixed order.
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
  // The integer indexes run TA, TP, DI, MS, PI, PTY, which is not the list order. Each case starts
  // from 1, 1, 2, 1, 300, 9 and from the texts PS, rt, d, t. Only keys in the list change. PTY=abc
  // sets 0 rather than keeping 9, and RT= sets the empty text.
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
  // A null list is refused with 1.
  EXPECT_EQ(rds.SetPropertyList(nullptr), 1);
}

TEST(Rds, UnknownIndexesReadNothingAndWriteNothing) {
  TRds rds;
  // Indexes outside 0 to 5 for numbers and 0 to 3 for texts are dropped on write and read back as
  // 0 or empty.
  rds.SetInt(6, 5);
  rds.SetInt(-1, 5);
  rds.SetText(4, "x");
  EXPECT_EQ(rds.GetInt(6), 0);
  EXPECT_EQ(rds.GetText(4), "");
  EXPECT_EQ(rds.GetText(-1), "");
}

TEST(Rds, PtyNames) {
  TRds rds;
  // Names are looked up for PTY 0 to 31, and 32 or more gives the empty name.
  EXPECT_EQ(rds.GetPtyName(0), "None");
  EXPECT_EQ(rds.GetPtyName(9), "Varied Speach");
  EXPECT_EQ(rds.GetPtyName(18), "Children's Progs");
  EXPECT_EQ(rds.GetPtyName(31), "Alarm - Alarm!");
  EXPECT_EQ(rds.GetPtyName(32), "");
  rds.SetInt(TRds::kPTY, 9);
  // A negative argument means the object's own PTY, so -1 with PTY 9 gives the name of 9.
  EXPECT_EQ(rds.GetPtyName(-1), "Varied Speach");
  // A failed read stores -1: no name, and no endless look-up of the own PTY.
  rds.SetInt(TRds::kPTY, -1);
  EXPECT_EQ(rds.GetPtyName(-1), "");
  rds.SetInt(TRds::kPTY, 40);
  // An own PTY of 40 lies outside the table, so the look-up gives the empty name.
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

// A request reads the tuner into a copy and gives it back: each group the
// copy read afresh is taken, unless the tuner's group changed meanwhile (a
// reset after a retune, a newer read, another device).
TEST(Rds, ACopyGivesBackOnlyTheGroupsNothingChangedSince) {
  // kOld is the tuner's stamp before the copy, and kRead is the stamp the copy's read sets.
  constexpr double kOld = 40000.25;
  constexpr double kRead = 40000.5;
  struct Case {
    const char* what;
    bool read_full, read_part;                   // what the copy's read refreshed
    std::function<void(TRds& tuner)> meanwhile;  // on the tuner during the read
    bool full_taken, part_taken;
  } cases[] = {
      {"both read, nothing meanwhile", true, true, [](TRds&) {}, true, true},
      {"only the part group read", false, true, [](TRds&) {}, false, true},
      {"reset by a retune", true, true, [](TRds& tuner) { tuner.ResetReadTimes(); }, false, false},
      {"reset when both were never read", true, true,
       [](TRds& tuner) {
         // Even a second reset in a row leaves stamps that differ from those CopyTo returned, so
         // neither group is taken.
         tuner.ResetReadTimes();
         tuner.ResetReadTimes();
       },
       false, false},
      {"a newer read of the part group", true, true, [](TRds& tuner) { tuner.SetPartReadTime(kRead + 1); }, true,
       false},
      {"another device", true, true, [](TRds& tuner) { tuner.Clear(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRds tuner;
    tuner.SetFullReadTime(kOld);
    tuner.SetPartReadTime(kOld);
    tuner.SetText(TRds::kPS, "OLD     ");
    tuner.SetInt(TRds::kPI, 1);
    TRds copy;
    // CopyTo returns the tuner's stamps as they stand at the copy. TakeBack later compares them
    // with the tuner's current stamps.
    const TRdsStamps started = tuner.CopyTo(copy);
    EXPECT_EQ(copy.GetText(TRds::kPS), "OLD     ");
    if (c.read_full) {
      copy.SetFullReadTime(kRead);
      copy.SetInt(TRds::kPI, 2);
    }
    if (c.read_part) {
      copy.SetPartReadTime(kRead);
      copy.SetText(TRds::kPS, "NEW     ");
    }
    // The change is applied after the copy's read and before TakeBack, where a concurrent change
    // would land.
    c.meanwhile(tuner);
    // The tuner's values are recorded now, so a group that is not taken can be checked as
    // untouched.
    const TDateTime full_before = tuner.GetFullReadTime();
    const TDateTime part_before = tuner.GetPartReadTime();
    const int32_t pi_before = tuner.GetInt(TRds::kPI);
    const std::string ps_before = tuner.GetText(TRds::kPS);

    // TakeBack answers how many groups it took: 0, 1 or 2.
    EXPECT_EQ(tuner.TakeBack(copy, started), (c.full_taken ? 1 : 0) + (c.part_taken ? 1 : 0));
    EXPECT_EQ(tuner.GetFullReadTime(), c.full_taken ? kRead : full_before);
    EXPECT_EQ(tuner.GetPartReadTime(), c.part_taken ? kRead : part_before);
    EXPECT_EQ(tuner.GetInt(TRds::kPI), c.full_taken ? 2 : pi_before);
    EXPECT_EQ(tuner.GetText(TRds::kPS), c.part_taken ? "NEW     " : ps_before);
  }
}

TEST(Rds, ClearForgetsEverythingTheDeviceGave) {
  TRds rds;
  rds.SetText(TRds::kPS, "RADIO 1");
  rds.SetInt(TRds::kPI, 7);
  rds.SetFullReadTime(40000.5);
  rds.SetPartReadTime(40000.5);
  // Clear must change both stamps, so that a copy started before it is never taken back, as the
  // "another device" case relies on.
  const TRdsStamps before = rds.Stamps();
  rds.Clear();
  EXPECT_EQ(rds.GetPropertyList(), (ItemList{"TA=0", "TP=0", "PI=0", "DI=0", "MS=0", "PTY=0"}));
  EXPECT_EQ(rds.GetFullReadTime(), 0);
  EXPECT_EQ(rds.GetPartReadTime(), 0);
  EXPECT_NE(rds.Stamps().full, before.full);
  EXPECT_NE(rds.Stamps().part, before.part);
}

}  // namespace
}  // namespace korvane
