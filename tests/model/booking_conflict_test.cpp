// Relations between bookings: conflicts, the column texts that need the
// tuner and preset, the order by next run, and the tuner operations that
// look at bookings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/clock.h"

namespace korvane {
namespace {

// Moments are day counts plus fractions of a day. For example, d + At(8, 0) is d + 8/24, which is
// 08:00 on day d, and 0.4 / 86400000 is 0.4 ms.
double Day(int y, int m, int d) { return TryEncodeDate(y, m, d).value(); }
double At(int h, int n) { return TryEncodeTime(h, n, 0).value(); }

const double kMon2 = Day(2026, 3, 2);

// The fixture fills the global lists with two tuners and two presets named "Tuner <id>" and
// "Preset <id>". The column texts and the tuner lookups find them there.
class BookingRelations : public testing::Test {
 protected:
  void SetUp() override {
    // CreateLists runs before anything is added, and TearDown frees the lists, so each test starts
    // from empty global lists.
    CreateLists();
    for (const char* id : {"vek_1_1", "vek_1_2"}) {
      auto tuner = std::make_shared<TFeroloTuner>();
      tuner->SetText(TElement::kId, id);
      tuner->SetText(TElement::kName, std::string("Tuner ") + id);
      Tuners.Add(tuner);
    }
    for (const char* id : {"p1", "p2"}) {
      auto preset = std::make_shared<TFeroloPreset>();
      preset->SetText(TElement::kId, id);
      preset->SetText(TElement::kName, std::string("Preset ") + id);
      Presets.Add(preset);
    }
  }
  void TearDown() override { FreeLists(); }

  // A once booking with its run computed as given.
  static BookingPtr Run(const std::string& id, const std::string& tuner, const std::string& preset,
                        double begin, double end) {
    auto booking = std::make_shared<TBooking>();
    booking->SetText(TElement::kId, id);
    booking->SetLinkId(TBooking::kTunerId, tuner);
    booking->SetLinkId(TBooking::kPresetId, preset);
    // The third field marks the table as computed, so conflicts and ordering use these exact times
    // and do not compute them from the clock. A table of 0 to 0 stands for a booking with no run.
    booking->SetTimeTable({begin, end, true});
    return booking;
  }

  // The lookup goes by id through the global Tuners list; the cast gives null for an element that
  // is not a TBaseTuner.
  std::shared_ptr<TBaseTuner> Tuner(const std::string& id) {
    return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
  }

  // The clock is held at 07:00 on kMon2 for each test. This decides which bookings are running or
  // ended, and it puts a new booking's run at 07:10.
  ScopedClock clock_{std::make_shared<FixedClock>(kMon2 + At(7, 0))};
};

// ---- conflicts ----

struct ConflictCase {
  const char* name;
  const char* tuner_a;
  const char* preset_a;
  double begin_a, end_a;
  const char* tuner_b;
  const char* preset_b;
  double begin_b, end_b;
  bool conflict;
};

TEST_F(BookingRelations, ConflictTable) {
  const double d = kMon2;
  // Two bookings conflict only when they share a tuner (ids compared ignoring case), have
  // different known presets and have overlapping runs. An end at 09:00 and a begin at 09:00
  // conflict, but 09:01 does not. Schupo alert bookings and bookings without a run never conflict.
  const ConflictCase cases[] = {
      {"overlapping", "vek_1_1", "p1", d + At(8, 0), d + At(10, 0), "vek_1_1", "p2", d + At(9, 0), d + At(11, 0), true},
      {"one inside the other", "vek_1_1", "p1", d + At(8, 0), d + At(12, 0), "vek_1_1", "p2", d + At(9, 0), d + At(10, 0), true},
      {"touching", "vek_1_1", "p1", d + At(8, 0), d + At(9, 0), "vek_1_1", "p2", d + At(9, 0), d + At(10, 0), true},
      {"apart", "vek_1_1", "p1", d + At(8, 0), d + At(9, 0), "vek_1_1", "p2", d + At(9, 1), d + At(10, 0), false},
      {"same preset", "vek_1_1", "p1", d + At(8, 0), d + At(10, 0), "vek_1_1", "p1", d + At(9, 0), d + At(11, 0), false},
      {"different tuners", "vek_1_1", "p1", d + At(8, 0), d + At(10, 0), "vek_1_2", "p2", d + At(9, 0), d + At(11, 0), false},
      {"tuner ids in other case", "VEK_1_1", "p1", d + At(8, 0), d + At(10, 0), "vek_1_1", "p2", d + At(9, 0), d + At(11, 0), true},
      {"unknown preset", "vek_1_1", "p9", d + At(8, 0), d + At(10, 0), "vek_1_1", "p2", d + At(9, 0), d + At(11, 0), false},
      {"alert bookings", "schupo", "p1", d + At(8, 0), d + At(8, 0), "schupo", "p2", d + At(8, 0), d + At(8, 0), false},
      {"no run", "vek_1_1", "p1", 0, 0, "vek_1_1", "p2", 0, 0, false},
  };
  for (const ConflictCase& c : cases) {
    auto a = Run("a", c.tuner_a, c.preset_a, c.begin_a, c.end_a);
    auto b = Run("b", c.tuner_b, c.preset_b, c.begin_b, c.end_b);
    // Both directions are checked, so the result must not depend on which booking asks.
    EXPECT_EQ(a->ConflictsWith(*b), c.conflict) << c.name;
    EXPECT_EQ(b->ConflictsWith(*a), c.conflict) << c.name;
  }
}

// The time table of b is never set, so it is not computed, and neither side reports a conflict.
TEST_F(BookingRelations, BookingNeverComputedConflictsWithNothing) {
  auto a = Run("a", "vek_1_1", "p1", kMon2 + At(8, 0), kMon2 + At(10, 0));
  auto b = std::make_shared<TBooking>();
  b->SetLinkId(TBooking::kTunerId, "vek_1_1");
  b->SetLinkId(TBooking::kPresetId, "p2");
  EXPECT_FALSE(a->ConflictsWith(*b));
  EXPECT_FALSE(b->ConflictsWith(*a));
}

// ---- column texts ----

TEST_F(BookingRelations, TunerAndPresetColumns) {
  auto booking = Run("a", "vek_1_2", "p1", 0, 0);
  // Column 2 shows the tuner's name and column 3 the preset's name, both looked up in the global
  // lists.
  EXPECT_EQ(booking->GetColumnText(2, false), "Tuner vek_1_2");
  EXPECT_EQ(booking->GetColumnText(3, true), "Preset p1");
  // A schupo tuner shows "Schupo" and no preset name. An unknown tuner gives an empty text, an
  // unhandled column gives its number, and GetColumnValue(1) gives the error text.
  booking->SetLinkId(TBooking::kTunerId, "schupo");
  EXPECT_EQ(booking->GetColumnText(2, false), "Schupo");
  EXPECT_EQ(booking->GetColumnText(3, false), "");  // even though preset p1 exists
  booking->SetLinkId(TBooking::kTunerId, "vek_7_7");
  EXPECT_EQ(booking->GetColumnText(2, false), "");
  EXPECT_EQ(booking->GetColumnText(9, false), "9");
  EXPECT_EQ(booking->GetColumnValue(1), "*** ERROR ***");
}

TEST_F(BookingRelations, NextRunColumnComputesAMissingOrEndedRun) {
  auto booking = std::make_shared<TBooking>();  // once at 07:10 today
  // At 07:00 a new booking's run is 07:10. Reading column 5 computes that run and marks the table
  // computed; with true, the column gives begin-end as yyyymmddhhmmss keys.
  EXPECT_EQ(booking->GetColumnText(5, false), "02.03.2026 07:10:00");
  EXPECT_TRUE(booking->TimeTable().computed);
  EXPECT_EQ(booking->GetColumnText(5, true), "20260302071000-20260302071000");

  // An ended run is recomputed from the booking's own dates and times, which still give 07:10
  // today.
  booking->SetTimeTable({kMon2 - 1, kMon2 - 1 + At(1, 0), true});  // ended yesterday
  EXPECT_EQ(booking->GetColumnText(5, false), "02.03.2026 07:10:00");

  // With both dates five days back and the table cleared, no run is left and the column is empty.
  booking->SetInt(TBooking::kStartDate, static_cast<int>(kMon2) - 5);
  booking->SetInt(TBooking::kEndDate, static_cast<int>(kMon2) - 5);
  booking->SetTimeTable({});
  EXPECT_EQ(booking->GetColumnText(5, false), "");  // no run left
}

TEST_F(BookingRelations, ScheduleColumnAndItsKey) {
  auto booking = std::make_shared<TBooking>();
  booking->SetTime(TBooking::kEndTime, At(9, 30));
  booking->SetInt(TBooking::kEndDate, static_cast<int>(kMon2) + 1);
  // The "\r" separates the start line from the end line. The key joins the start, a middle field
  // and the end with dashes.
  EXPECT_EQ(booking->GetColumnText(1, false), "von 02.03.2026 07:10:00\rbis 03.03.2026 09:30:00");
  EXPECT_EQ(booking->GetColumnText(1, true), "20260302071000-0-20260303093000");
}

// ---- order ----

TEST_F(BookingRelations, OrderByNextRunThenId) {
  auto late = Run("late", "vek_1_1", "p1", kMon2 + At(9, 0), kMon2 + At(10, 0));
  auto early_b = Run("B", "vek_1_1", "p1", kMon2 + At(8, 0), kMon2 + At(10, 0));
  // early_a begins 0.4 ms after early_b, which counts as the same begin, so the two are ordered by
  // id.
  auto early_a = Run("a", "vek_1_1", "p1", kMon2 + At(8, 0) + 0.4 / 86400000, kMon2 + At(9, 0));
  auto no_run = Run("z", "vek_1_1", "p1", 0, 0);
  auto never = std::make_shared<TBooking>();
  never->SetText(TElement::kId, "0");

  // The expected order puts z, whose run is 0 to 0, first and never, which was never computed,
  // last. B is read back as "b" from Id(), and a comes before it.
  std::vector<BookingPtr> bookings = {never, late, early_b, no_run, early_a};
  std::sort(bookings.begin(), bookings.end(),
            [](const BookingPtr& x, const BookingPtr& y) { return CompareBookingsByNextRun(*x, *y) < 0; });
  std::vector<std::string> ids;
  for (const auto& b : bookings) ids.push_back(b->Id());
  // Begins within a millisecond are equal: a before B, whatever the case.
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "b", "late", "0"}));
  EXPECT_EQ(CompareBookingsByNextRun(*late, *late), 0);
}

// ---- tuner operations on bookings ----

TEST_F(BookingRelations, CanStartBookingLooksAtConflictingLinkedBookings) {
  auto tuner = Tuner("vek_1_1");
  // The clock is 07:00, so b runs from now until 08:00.
  auto b = Run("b", "vek_1_1", "p2", kMon2 + At(7, 0), kMon2 + At(8, 0));
  EXPECT_TRUE(b->CanStart());

  // A linked booking with the same preset, b itself, one that starts later (07:30) and one that
  // has ended do not block b.
  auto same_preset = Run("s", "vek_1_1", "p2", kMon2 + At(6, 0), kMon2 + At(9, 0));
  tuner->AddBooking(same_preset);
  tuner->AddBooking(b);  // itself linked too
  EXPECT_TRUE(b->CanStart());

  auto later = Run("l", "vek_1_1", "p1", kMon2 + At(7, 30), kMon2 + At(9, 0));
  tuner->AddBooking(later);
  EXPECT_TRUE(b->CanStart());

  auto ended = Run("e", "vek_1_1", "p1", kMon2 + At(5, 0), kMon2 + At(6, 0));
  tuner->AddBooking(ended);
  EXPECT_TRUE(b->CanStart());

  // Only a linked booking with another preset whose run covers 07:00 blocks b from starting.
  auto running = Run("r", "vek_1_1", "p1", kMon2 + At(6, 0), kMon2 + At(9, 0));
  tuner->AddBooking(running);
  EXPECT_FALSE(b->CanStart());
}

TEST_F(BookingRelations, CanStartBookingNeedsARunAndAPreset) {
  // An unknown preset (p9) or a run that was never computed prevents a start.
  auto no_preset = Run("b", "vek_1_1", "p9", kMon2 + At(7, 0), kMon2 + At(8, 0));
  EXPECT_FALSE(no_preset->CanStart());
  auto never = std::make_shared<TBooking>();
  never->SetLinkId(TBooking::kTunerId, "vek_1_1");
  never->SetLinkId(TBooking::kPresetId, "p1");
  EXPECT_FALSE(never->CanStart());
}

TEST_F(BookingRelations, UpdateStateFromTheTunersBookings) {
  // UpdateState looks only at active bookings of this tuner in the list given. The inactive
  // booking and the booking on vek_1_2 leave the tuner free, and the inactive booking keeps its
  // failed state.
  auto tuner = Tuner("vek_1_1");
  auto tomorrow = Run("t", "vek_1_1", "p1", kMon2 + 1 + At(8, 0), kMon2 + 1 + At(9, 0));
  tomorrow->SetState(bsPrepareFailed);
  auto inactive = Run("i", "vek_1_1", "p1", kMon2 + 1 + At(8, 0), kMon2 + 1 + At(9, 0));
  inactive->SetFlag(TBooking::kActive, false);
  inactive->SetState(bsStartFailed);
  auto other_tuner = Run("o", "vek_1_2", "p1", kMon2 + 1 + At(8, 0), kMon2 + 1 + At(9, 0));
  Bookings.Add(inactive);
  Bookings.Add(other_tuner);

  tuner->UpdateState(Bookings);
  EXPECT_EQ(tuner->GetState(), kTunerFree);
  EXPECT_EQ(inactive->GetState(), bsStartFailed);

  // An active booking of this tuner makes the tuner booked, and its failed state goes back to
  // waiting.
  Bookings.Add(tomorrow);
  tuner->UpdateState(Bookings);
  EXPECT_EQ(tuner->GetState(), kTunerBooked);
  EXPECT_EQ(tomorrow->GetState(), bsWaiting);

  // A running tuner stays running through UpdateState.
  tuner->SetState(kTunerRunning);
  tuner->AddBooking(tomorrow);  // a linked booking: nothing changes
  tuner->UpdateState(Bookings);
  EXPECT_EQ(tuner->GetState(), kTunerRunning);
}

}  // namespace
}  // namespace korvane
