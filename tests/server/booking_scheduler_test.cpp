// The booking scheduler's passes with a fixed clock. The booking threads
// are replaced by a starter that records each action and applies its effect
// at once (state, link to the tuner, the bookingstate push), so the passes'
// decisions and pushes can be checked in order.
#include "server/booking_scheduler.h"

#include <gtest/gtest.h>

#include <mutex>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "server/list_changes.h"
#include "server/server_ini.h"
#include "support/server_ini_fixture.h"
#include "server/tcp_answer.h"
#include "server/tcp_message.h"
#include "platform/clock.h"
#include "platform/format_settings.h"

namespace korvane {
namespace {

using test::ServerIniBuilder;

// Every test runs on this day, so "At" turns a time of day into a full TDateTime.
constexpr const char* kDay = "24.12.2026";

// "hh:nn:ss" or "hh:nn:ss.mmm" of the test day.
TDateTime At(const std::string& time) {
  // With no dot, substr(0, npos) keeps the whole time and ms stays 0.
  const size_t dot = time.find('.');
  const double ms = dot == std::string::npos ? 0 : std::stoi(time.substr(dot + 1));
  // TDateTime counts days, so milliseconds are added as a fraction of a day: for "10:00:00.500",
  // 500 / kMillisecondsPerDay.
  return *DefaultFormatSettings().ParseDateTime(std::string(kDay) + " " + time.substr(0, dot)) +
         ms / kMillisecondsPerDay;
}

std::string ActionName(BookingAction action) {
  switch (action) {
    case BookingAction::kStart: return "start";
    case BookingAction::kPrepare: return "prepare";
    case BookingAction::kStop: return "stop";
  }
  // Reached only for a value outside the three named actions.
  return "?";
}

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    OutQueue.Clear();
    // The starter runs Act at once on the calling thread, so an action takes effect before Pass
    // returns.
    SetBookingThreadStarter([this](const BookingPtr& booking, BookingAction action) { Act(booking, action); });
  }
  void TearDown() override {
    // The starter is removed before the commit path is closed and the lists are freed.
    SetBookingThreadStarter(nullptr);
    commits_.Close();
    FreeLists();
    OutQueue.Clear();
  }

  void Load(const ServerIniBuilder& builder, const std::string& now) {
    // The clock is set before loading, so the runs are computed from that time.
    clock_->Set(At(now));
    ini_ = std::make_shared<TServerIni>(std::shared_ptr<IniFile>(IniFile::FromBytes(builder.Text())));
    ASSERT_TRUE(ini_->LoadElements().Complete());
    commits_.Open(ini_);
    // 60 seconds as a fraction of a day: a booking is prepared one minute before its start.
    scheduler_.SetPrepareTime(60.0 / 86400);
    scheduler_.InitBookings();
    // Drops the pushes from loading and InitBookings, such as conflicts, so each test sees only
    // what its passes queue.
    OutQueue.Clear();
  }

  // One pass at `now`; the actions it started and the pushes it queued.
  std::vector<std::string> PassAt(const std::string& now) {
    clock_->Set(At(now));
    {
      std::lock_guard guard(mutex_);
      actions_.clear();
    }
    // The callback removes the ended bookings through commits_, which also rewrites the ini.
    scheduler_.Pass([this](const std::vector<BookingPtr>& ended) { return RemoveEndedBookings(commits_, ended); });
    std::lock_guard guard(mutex_);
    return actions_;
  }
  static std::vector<std::string> Pushes() {
    std::vector<std::string> pushes;
    // TakeAll empties OutQueue, so each call returns only what was queued since the last one.
    for (const TTcpMessage& message : OutQueue.TakeAll()) pushes.push_back(message.Text);
    return pushes;
  }
  static std::vector<std::string> PushNames() {
    std::vector<std::string> names;
    for (const std::string& line : Pushes()) {
      // The name is the text after "Info=" up to the next double quote.
      const size_t begin = line.find("Info=") + 5;
      names.push_back(line.substr(begin, line.find('"', begin) - begin));
    }
    return names;
  }
  static BookingPtr Booking(const std::string& id) {
    // Gives null when the id is not found or the element is not a TBooking.
    return std::dynamic_pointer_cast<TBooking>(FindElement(id, Bookings));
  }

  // What a booking thread that succeeds leaves behind.
  void Act(const BookingPtr& booking, BookingAction action) {
    {
      std::lock_guard guard(mutex_);
      actions_.push_back(booking->Id() + " " + ActionName(action));
    }
    const TunerPtr tuner = booking->GetTuner();
    if (action == BookingAction::kStop) {
      tuner->RemoveBooking(booking);
      booking->SetState(bsWaiting);
    } else {
      tuner->AddBooking(booking);
      booking->SetState(action == BookingAction::kStart ? bsRunning : bsPrepared);
    }
    // The state is set before the push, so the push carries the new state.
    NotifyBookingState(booking->Id(), booking->GetState());
    booking->UnlockRunning();
  }

  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>();
  // ScopedClock installs clock_ for the fixture's lifetime; members are built in declaration
  // order, so clock_ must come first.
  ScopedClock scoped_clock_{clock_};
  std::shared_ptr<TServerIni> ini_;
  RwLock server_lock_;
  // Built from server_lock_, which is declared just above it.
  CommitPath commits_{server_lock_, nullptr};
  TBookingScheduler scheduler_;
  // Guards actions_ between Act and PassAt.
  std::mutex mutex_;
  std::vector<std::string> actions_;
};

using Actions = std::vector<std::string>;
using Names = std::vector<std::string>;

TEST_F(SchedulerTest, PreparesStartsStopsAndReschedulesEachOnce) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1").Booking("b1", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00");
  Load(b, "09:58:00");

  // 09:58:59 is one second before start minus prepare time, so nothing happens yet.
  EXPECT_EQ(PassAt("09:58:59"), Actions{});
  EXPECT_EQ(PassAt("09:59:00"), Actions{"b1 prepare"});
  EXPECT_EQ(PushNames(), Names{"bookingstate"});
  EXPECT_EQ(PassAt("09:59:30"), Actions{});
  EXPECT_EQ(PassAt("10:00:00"), Actions{"b1 start"});
  // No stop at 11:00:00: a stop comes only once the end has passed.
  EXPECT_EQ(PassAt("10:30:00"), Actions{});
  EXPECT_EQ(PassAt("11:00:00"), Actions{});
  // Only one push since the last check: the passes at 10:30 and 11:00 queued nothing.
  EXPECT_EQ(Pushes().size(), 1u);  // the start's bookingstate

  // After the end: stopped, then rescheduled (a one-off run has no next
  // run) and, being kept, left in the list; the stop pushes conflicts.
  EXPECT_EQ(PassAt("11:00:01"), Actions{"b1 stop"});
  EXPECT_EQ(PushNames(), (Names{"bookingstate", "conflicts"}));
  EXPECT_FALSE(Booking("b1")->TimeTable().HasRun());
  EXPECT_EQ(PassAt("11:00:02"), Actions{});
  // Without DeleteExpired the ended booking stays in the list.
  EXPECT_EQ(Bookings.Count(), 1u);
}

TEST_F(SchedulerTest, DeactivatedRunningBookingIsStoppedOnTheNextPass) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1").Booking("b1", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00");
  Load(b, "10:00:00");
  EXPECT_EQ(PassAt("10:00:00"), Actions{"b1 start"});
  // Clearing the active flag of a running booking makes the next pass stop it, and the pass after
  // that does nothing.
  Booking("b1")->SetFlag(TBooking::kActive, false);
  EXPECT_EQ(PassAt("10:00:01"), Actions{"b1 stop"});
  EXPECT_EQ(PassAt("10:00:02"), Actions{});
}

TEST_F(SchedulerTest, DueAlertIsAnnouncedOnceWithItsComment) {
  ServerIniBuilder b;
  // Bookings on the tuner "schupo" are alerts with no preset; their push carries the start date
  // and time before the comment.
  b.Booking("a1", "schupo", "", kDay, "10:00:00", "10:00:00", {{"Comment", "Sirene"}});
  b.Booking("a2", "schupo", "", kDay, "10:00:00", "10:00:00", {{"Comment", "Probe"}});
  Load(b, "09:00:00");
  PassAt("10:00:00.500");
  const std::vector<std::string> pushes = Pushes();
  ASSERT_EQ(pushes.size(), 2u);  // both alerts of the same start
  EXPECT_EQ(pushes[0], "300 \"Info=schupo\" \"Comment=24.12.2026 10:00:00: Sirene\"");
  EXPECT_EQ(pushes[1], "300 \"Info=schupo\" \"Comment=24.12.2026 10:00:00: Probe\"");
  // One second later neither alert fires again, so each start is announced once.
  PassAt("10:00:01.500");
  EXPECT_TRUE(Pushes().empty());
}

// An alert whose last run is over has Begin 0; it must not fire, neither
// right after the start nor later.
TEST_F(SchedulerTest, ExpiredAlertDoesNotFire) {
  ServerIniBuilder b;
  b.Booking("old", "schupo", "", "23.12.2026", "10:00:00", "10:00:00", {{"Comment", "gestern"}});
  Load(b, "09:00:00");
  ASSERT_FALSE(Booking("old")->TimeTable().HasRun());
  PassAt("09:00:01");
  PassAt("09:00:02");
  EXPECT_TRUE(Pushes().empty());
  // An alert that never fired leaves LastSchupoStart at 0.
  EXPECT_EQ(scheduler_.LastSchupoStart(), 0);
}

TEST_F(SchedulerTest, EndedBookingMarkedDeleteExpiredIsRemovedAndPushed) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1");
  b.Booking("keep", "vek_1_1", "p1", "23.12.2026", "10:00:00", "11:00:00");
  // Both bookings ended the day before; only "gone" has DeleteExpired.
  b.Booking("gone", "vek_1_1", "p1", "23.12.2026", "10:00:00", "11:00:00", {{"DeleteExpired", "1"}});
  Load(b, "09:00:00");
  PassAt("09:00:01");

  // The removal pushes "deleted" first, then the new conflicts.
  EXPECT_EQ(PushNames(), (Names{"deleted", "conflicts"}));
  EXPECT_EQ(FindElement("gone", Bookings), nullptr);
  ASSERT_NE(FindElement("keep", Bookings), nullptr);
  // The ini is rewritten: the count drops to 1, "keep" becomes ID_1, and gone's section is
  // removed.
  EXPECT_EQ(ini_->Ini().ReadInteger("global", "BookingCount", -1), 1);
  EXPECT_EQ(ini_->Ini().ReadString("BookingList", "ID_1", ""), "keep");
  EXPECT_FALSE(ini_->Ini().SectionExists("Booking_gone"));
}

TEST_F(SchedulerTest, DeleteExpiredPushNamesTheBooking) {
  ServerIniBuilder b;
  b.Booking("x1", "vek_9_9", "p", "23.12.2026", "10:00:00", "11:00:00", {{"DeleteExpired", "1"}});
  Load(b, "09:00:00");
  PassAt("09:00:01");
  const std::vector<std::string> pushes = Pushes();
  ASSERT_FALSE(pushes.empty());
  // A deletion push names the object kind and the booking id; the tuner and preset of this booking
  // are not defined in the ini.
  EXPECT_EQ(pushes[0], "300 \"Info=deleted\" \"Object=booking\" \"ObjectId=x1\"");
}

// A deactivated weekly booking is not rescheduled by the prepare pass; its
// old End lies in the past although further runs come. It stays.
TEST_F(SchedulerTest, DeactivatedRepeatingBookingIsNotDeleted) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1");
  b.Booking("weekly", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00",
            {{"IntervallType", "2"}, {"Unlimited", "1"}, {"DeleteExpired", "1"}, {"Active", "0"}});
  Load(b, "09:00:00");
  ASSERT_TRUE(Booking("weekly")->TimeTable().HasRun());
  PassAt("11:30:00");
  EXPECT_NE(FindElement("weekly", Bookings), nullptr);
  // The pass does not delete it, and its begin now lies after the time of the pass.
  EXPECT_GT(Booking("weekly")->TimeTable().begin, At("11:30:00"));
}

TEST_F(SchedulerTest, ConflictsOfOverlappingBookingsOnOneTuner) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Tuner(1, 2).Preset("p1").Preset("p2");
  b.Booking("late", "vek_1_1", "p1", kDay, "10:30:00", "12:00:00");
  b.Booking("early", "vek_1_1", "p2", kDay, "10:00:00", "11:00:00");
  b.Booking("other", "vek_1_2", "p2", kDay, "10:00:00", "11:00:00");
  b.Booking("alert", "schupo", "", kDay, "10:00:00", "11:00:00");
  Load(b, "09:00:00");
  // early (10:00 to 11:00) and late (10:30 to 12:00) overlap on vek_1_1. The pair names the
  // earlier run first; other is on a second tuner and alert is on schupo, so neither adds a
  // conflict.
  EXPECT_EQ(GetConflicts(), (TStringArray{"Count", "1", "Conflict1", "early,late"}));
  Booking("late")->SetFlag(TBooking::kActive, false);
  // An inactive booking takes no part in conflicts.
  EXPECT_EQ(GetConflicts(), (TStringArray{"Count", "0"}));
}

// Pairs of several tuners, their bookings interleaved in the list: each
// pair in list order of its first and then its second booking, the earlier
// run named first; a tuner's third booking conflicts with both others.
TEST_F(SchedulerTest, ConflictPairsOfSeveralTunersComeInListOrder) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Tuner(1, 2).Preset("p1").Preset("p2").Preset("p3");
  b.Booking("b1", "vek_1_2", "p1", kDay, "10:00:00", "11:00:00");
  b.Booking("a1", "vek_1_1", "p1", kDay, "12:00:00", "13:00:00");
  b.Booking("b2", "vek_1_2", "p2", kDay, "10:30:00", "11:30:00");
  b.Booking("a2", "vek_1_1", "p2", kDay, "11:30:00", "12:30:00");
  b.Booking("a3", "vek_1_1", "p3", kDay, "11:00:00", "14:00:00");
  b.Booking("b3", "vek_1_2", "p3", kDay, "15:00:00", "16:00:00");
  Load(b, "09:00:00");
  // vek_1_2: b1 10:00 to 11:00 overlaps b2 10:30 to 11:30, and b3 at 15:00 overlaps neither.
  // vek_1_1: a2 11:30 to 12:30 overlaps a1 12:00 to 13:00, and a3 11:00 to 14:00 overlaps both. b1
  // comes first in the list, so its pair is first.
  EXPECT_EQ(GetConflicts(), (TStringArray{"Count", "4", "Conflict1", "b1,b2", "Conflict2", "a2,a1", "Conflict3",
                                          "a3,a1", "Conflict4", "a3,a2"}));
}

TEST_F(SchedulerTest, InitBookingsComputesRunsAndPushesConflicts) {
  ServerIniBuilder b;
  b.Tuner(1, 1).Preset("p1").Preset("p2");
  b.Booking("a", "vek_1_1", "p1", kDay, "10:00:00", "11:00:00");
  b.Booking("b", "vek_1_1", "p2", kDay, "10:00:00", "11:00:00");
  clock_->Set(At("09:00:00"));
  // InitBookings is called directly here and not through Load, so its conflicts push is not
  // cleared.
  ini_ = std::make_shared<TServerIni>(std::shared_ptr<IniFile>(IniFile::FromBytes(b.Text())));
  ini_->LoadElements();
  OutQueue.Clear();
  scheduler_.InitBookings();
  EXPECT_EQ(Booking("a")->TimeTable().begin, At("10:00:00"));
  // The only push is the conflict of a and b, which share the tuner and the same hour.
  EXPECT_EQ(Pushes(), std::vector<std::string>{"300 \"Info=conflicts\" \"Count=1\" \"Conflict1=a,b\""});
}

}  // namespace
}  // namespace korvane
