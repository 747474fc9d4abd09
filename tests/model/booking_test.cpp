// TBooking: defaults, ini section, property lists (checked whole before any
// of it is applied), the server's ownership of states, links and the
// booking-thread hook.
#include "model/booking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/global_lists.h"
#include "model/model_error.h"
#include "model/model_side.h"
#include "model/tuner.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "platform/ini_file.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

double Day(int y, int m, int d) { return TryEncodeDate(y, m, d).value(); }
double At(int h, int n, int s = 0) { return TryEncodeTime(h, n, s).value(); }

const double kMon2 = Day(2026, 3, 2);

class BookingTest : public testing::Test {
 protected:
  void SetUp() override { CreateLists(); }
  void TearDown() override {
    SetBookingThreadStarter(nullptr);
    FreeLists();
  }

  // A booking as a server would hold it after loading: it has a stamp.
  static BookingPtr Stamped(const std::string& id) {
    auto booking = std::make_shared<TBooking>();
    booking->SetText(TElement::kId, id);
    booking->SetText(TElement::kLastChanged, "1");
    return booking;
  }

  ScopedClock clock_{std::make_shared<FixedClock>(kMon2 + At(10, 3))};
  test::TempDir dir_;
};

// ---- construction ----

TEST_F(BookingTest, NewBookingStartsAtTheNextTenMinuteMark) {
  TBooking booking;
  EXPECT_EQ(booking.Kind(), "Booking");
  EXPECT_EQ(booking.GetInt(TBooking::kStartDate), static_cast<int>(kMon2));
  EXPECT_EQ(booking.GetInt(TBooking::kEndDate), static_cast<int>(kMon2));
  EXPECT_DOUBLE_EQ(booking.GetTime(TBooking::kStartTime), At(10, 10));
  EXPECT_DOUBLE_EQ(booking.GetTime(TBooking::kEndTime), At(10, 10));
  EXPECT_EQ(booking.Intervall().Rule(), IntervallRule{});
  EXPECT_EQ(booking.GetState(), bsWaiting);
  EXPECT_TRUE(booking.GetFlag(TBooking::kActive));
  EXPECT_TRUE(booking.GetFlag(TBooking::kDeleteExpired));
  EXPECT_FALSE(booking.IsRunning());
  EXPECT_EQ(booking.TunerId(), "");
  EXPECT_FALSE(booking.TimeTable().computed);
}

TEST_F(BookingTest, AMomentOnAMarkGivesTheFollowingMark) {
  ScopedClock clock(std::make_shared<FixedClock>(kMon2 + At(10, 0)));
  EXPECT_DOUBLE_EQ(TBooking().GetTime(TBooking::kStartTime), At(10, 10));
}

// 24:00 cannot be written as a time text: it is 00:00 of the next day.
TEST_F(BookingTest, AfterTwentyThreeFiftyItStartsAtMidnightOfTomorrow) {
  ScopedClock clock(std::make_shared<FixedClock>(kMon2 + At(23, 55)));
  TBooking booking;
  EXPECT_EQ(booking.GetInt(TBooking::kStartDate), static_cast<int>(kMon2) + 1);
  EXPECT_EQ(booking.GetTime(TBooking::kStartTime), 0.0);
  EXPECT_EQ(booking.GetInt(TBooking::kEndDate), static_cast<int>(kMon2) + 1);
  EXPECT_EQ(booking.GetTime(TBooking::kEndTime), 0.0);
}

// ---- ini ----

TEST_F(BookingTest, IniRoundTripKeepsEveryValue) {
  IniFile ini(dir_.File("Korvane.ini"));
  TBooking saved;
  saved.SetText(TElement::kId, "17");
  saved.SetInt(TBooking::kStartDate, static_cast<int>(Day(2004, 3, 1)));
  saved.SetInt(TBooking::kEndDate, static_cast<int>(Day(2004, 12, 31)));
  saved.SetTime(TBooking::kStartTime, At(8, 0));
  saved.SetTime(TBooking::kEndTime, At(9, 30));
  IntervallRule rule;
  rule.type = kWeekly;
  rule.every_week = 2;
  rule.wdays = 1 | 4;
  rule.months = 1 | 64;
  saved.Intervall().SetRule(rule);
  saved.SetLinkId(TBooking::kTunerId, "vek_1_5");
  saved.SetLinkId(TBooking::kPresetId, "42");
  saved.SetFlag(TBooking::kDeleteExpired, false);
  saved.SetState(bsRunning);
  saved.SaveToIni(ini);

  EXPECT_EQ(ini.ReadString("Booking_17", "StartDate", ""), "01.03.2004");
  EXPECT_EQ(ini.ReadString("Booking_17", "StartTime", ""), "08:00:00");
  EXPECT_EQ(ini.ReadString("Booking_17", "EndTime", ""), "09:30:00");
  EXPECT_EQ(ini.ReadString("Booking_17", "IntervallWeeklyWDays", ""), "1010000");
  EXPECT_EQ(ini.ReadString("Booking_17", "IntervallMonthlyMonths", ""), "100000100000");
  EXPECT_EQ(ini.ReadString("Booking_17", "DeleteExpired", ""), "0");
  EXPECT_FALSE(ini.ValueExists("Booking_17", "State"));

  TBooking loaded;
  loaded.LoadFromIni(ini, "17");
  EXPECT_EQ(loaded.Id(), "17");
  EXPECT_EQ(loaded.GetInt(TBooking::kStartDate), static_cast<int>(Day(2004, 3, 1)));
  EXPECT_EQ(loaded.GetInt(TBooking::kEndDate), static_cast<int>(Day(2004, 12, 31)));
  EXPECT_DOUBLE_EQ(loaded.GetTime(TBooking::kStartTime), At(8, 0));
  EXPECT_DOUBLE_EQ(loaded.GetTime(TBooking::kEndTime), At(9, 30));
  EXPECT_EQ(loaded.Intervall().Rule(), rule);
  EXPECT_EQ(loaded.TunerId(), "vek_1_5");
  EXPECT_EQ(loaded.PresetId(), "42");
  EXPECT_FALSE(loaded.GetFlag(TBooking::kDeleteExpired));
  EXPECT_EQ(loaded.GetState(), bsWaiting);
  EXPECT_EQ(loaded.GetText(TElement::kLastChanged), saved.GetText(TElement::kLastChanged));
}

TEST_F(BookingTest, BookingMadeAfterTwentyThreeFiftyRoundTripsToTheSameMoment) {
  IniFile ini(dir_.File("Korvane.ini"));
  ScopedClock clock(std::make_shared<FixedClock>(kMon2 + At(23, 55)));
  TBooking saved;
  saved.SetText(TElement::kId, "1");
  saved.SaveToIni(ini);
  TBooking loaded;
  loaded.LoadFromIni(ini, "1");
  EXPECT_EQ(loaded.GetInt(TBooking::kStartDate) + loaded.GetTime(TBooking::kStartTime), kMon2 + 1);
}

TEST_F(BookingTest, IniDefaultsAndTheAlertRule) {
  IniFile ini(dir_.File("Korvane.ini"));
  ini.WriteString("Booking_A", "StartDate", "01.03.2004");
  ini.WriteString("Booking_A", "EndDate", "1.3.2004");
  ini.WriteString("Booking_A", "StartTime", "08:00:00");
  ini.WriteString("Booking_A", "EndTime", "09:00");
  TBooking booking;
  booking.LoadFromIni(ini, "A");
  EXPECT_EQ(booking.Id(), "a");
  EXPECT_EQ(booking.TunerId(), "schupo");
  EXPECT_TRUE(booking.IsAlert());
  EXPECT_EQ(booking.PresetId(), "0");
  EXPECT_DOUBLE_EQ(booking.GetTime(TBooking::kEndTime), At(8, 0));  // alert: end = start
  EXPECT_EQ(booking.Intervall().Rule(), IntervallRule{});
  EXPECT_TRUE(booking.GetFlag(TBooking::kActive));
  EXPECT_TRUE(booking.GetFlag(TBooking::kDeleteExpired));
}

// An unreadable date must never become day 0 (30.12.1899): such a booking
// would have no run and be deleted as expired. The load fails instead and
// leaves the booking as it was.
TEST_F(BookingTest, UnreadableOrMissingIniValueIsALoadError) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"StartDate", "2004-03-01"}, {"EndDate", ""},           {"StartTime", "8 Uhr"},
      {"EndTime", "25:00:00"},     {"IntervallWeeklyWDays", "1112111"},
      {"IntervallMonthlyMonths", "x"}};
  for (const auto& [key, value] : bad) {
    IniFile ini(dir_.File("bad_" + key + ".ini"));
    for (const char* k : {"StartDate", "EndDate"}) ini.WriteString("Booking_1", k, "01.03.2004");
    for (const char* k : {"StartTime", "EndTime"}) ini.WriteString("Booking_1", k, "08:00:00");
    ini.WriteString("Booking_1", key, value);
    auto booking = BookingTest::Stamped("old");
    EXPECT_THROW(booking->LoadFromIni(ini, "1"), ModelError) << key;
    EXPECT_EQ(booking->Id(), "old") << key;
  }
  IniFile ini(dir_.File("missing.ini"));
  ini.WriteString("Booking_1", "StartDate", "01.03.2004");
  EXPECT_THROW(TBooking().LoadFromIni(ini, "1"), ModelError);
}

// ---- property lists ----

TEST_F(BookingTest, PropertyListCarriesEveryKeyInOrder) {
  TBooking booking;
  booking.SetText(TElement::kId, "5");
  booking.SetLinkId(TBooking::kTunerId, "vek_1_5");
  const ItemList list = booking.GetPropertyList();
  std::vector<std::string> keys;
  for (size_t i = 0; i < list.Count(); ++i) keys.push_back(list.NameAt(i));
  const std::vector<std::string> expected = {
      "Id", "Name", "LastChanged", "StartDate", "EndDate", "StartTime", "EndTime", "IntervallType",
      "Unlimited", "IntervallDailyEveryDay", "IntervallWeeklyEveryWeek", "IntervallWeeklyWDays",
      "IntervallMonthlyType", "IntervallMonthlyDay", "IntervallMonthlyWhichWeek",
      "IntervallMonthlyWDay", "IntervallMonthlyMonths", "TunerId", "Active", "DeleteExpired", "State"};
  // Name and LastChanged are empty on a new booking and left out.
  std::vector<std::string> present;
  for (const auto& k : expected) {
    if (list.HasKey(k)) present.push_back(k);
  }
  EXPECT_EQ(keys, present);
  EXPECT_FALSE(list.HasKey("PresetId"));  // empty text
  EXPECT_EQ(list.Value("StartDate"), std::to_string(static_cast<int>(kMon2)));
  EXPECT_EQ(list.Value("StartTime"), DefaultFormatSettings().FloatToText(At(10, 10)));
  EXPECT_EQ(list.Value("Unlimited"), "0");
  EXPECT_EQ(list.Value("Active"), "-1");
  EXPECT_EQ(list.Value("IntervallWeeklyWDays"), "1111111");
  EXPECT_EQ(list.Value("IntervallMonthlyMonths"), "111111111111");
}

TEST_F(BookingTest, PropertyListRoundTripBetweenServerAndClient) {
  auto server = Stamped("5");
  server->SetLinkId(TBooking::kTunerId, "vek_1_5");
  server->SetLinkId(TBooking::kPresetId, "7");
  IntervallRule rule;
  rule.type = kMonthly;
  rule.unlimited = true;
  rule.monthly_type = kNthWeekday;
  rule.which_week = 0;
  rule.wday = 5;
  rule.months = 1 | 64;
  server->Intervall().SetRule(rule);
  server->SetState(bsPrepared);

  ScopedModelSide side(ModelSide::Client);
  TBooking client;
  const ItemList list = server->GetPropertyList();
  ASSERT_EQ(client.SetPropertyList(&list, false), 0);
  EXPECT_EQ(client.GetPropertyList().Items(), server->GetPropertyList().Items());
  EXPECT_EQ(client.GetState(), bsPrepared);
}

TEST_F(BookingTest, MissingKeysKeepValuesAndFlagsWithoutDigitsAreFalse) {
  auto booking = Stamped("5");
  booking->SetLinkId(TBooking::kTunerId, "vek_1_5");
  IntervallRule rule;
  rule.unlimited = true;
  booking->Intervall().SetRule(rule);
  const ItemList list{"LastChanged=1", "Active=ja", "Unlimited=nein"};
  ASSERT_EQ(booking->SetPropertyList(&list, false), 0);
  EXPECT_EQ(booking->TunerId(), "vek_1_5");
  EXPECT_FALSE(booking->GetFlag(TBooking::kActive));
  EXPECT_TRUE(booking->Intervall().GetUnlimited());
  EXPECT_EQ(booking->GetInt(TBooking::kStartDate), static_cast<int>(kMon2));
  EXPECT_TRUE(booking->GetFlag(TBooking::kDeleteExpired));
}

TEST_F(BookingTest, AlertListGetsEndTimeOfItsStart) {
  auto booking = Stamped("5");
  const ItemList list{"LastChanged=1", "TunerId=Schupo", "StartTime=0,25", "EndTime=0,5"};
  ASSERT_EQ(booking->SetPropertyList(&list, false), 0);
  EXPECT_EQ(booking->TunerId(), "schupo");
  EXPECT_DOUBLE_EQ(booking->GetTime(TBooking::kEndTime), 0.25);
}

// A list is checked whole first: a bad mask anywhere changes nothing, not
// even the keys before it.
TEST_F(BookingTest, BadMaskRejectsTheWholeList) {
  for (const char* mask : {"IntervallWeeklyWDays=1121111", "IntervallMonthlyMonths=1 1"}) {
    auto booking = Stamped("5");
    const ItemList before = booking->GetPropertyList();
    const ItemList list{"LastChanged=1", "Name=neu", "StartDate=40000", "IntervallType=2", mask};
    EXPECT_EQ(booking->SetPropertyList(&list, false), 1) << mask;
    EXPECT_EQ(booking->GetPropertyList(), before) << mask;
    EXPECT_NE(booking->PropertyListError(list), "") << mask;
  }
  // The same on a fresh element, whose stamp would otherwise be taken over.
  TBooking fresh;
  const ItemList list{"LastChanged=77", "IntervallWeeklyWDays=2"};
  EXPECT_EQ(fresh.SetPropertyList(&list, false), 1);
  EXPECT_EQ(fresh.GetText(TElement::kLastChanged), "");
}

TEST_F(BookingTest, StaleLastChangedRejectsTheList) {
  auto booking = Stamped("5");
  const ItemList list{"LastChanged=2", "Name=neu"};
  EXPECT_EQ(booking->SetPropertyList(&list, false), 1);
  EXPECT_EQ(booking->GetText(TElement::kName), "");
}

// The server owns the states: a client's State (here a stale 0 over a
// running booking) is ignored; the client takes the server's.
TEST_F(BookingTest, ServerIgnoresTheStateOfClientLists) {
  auto booking = Stamped("5");
  booking->SetState(bsRunning);
  const ItemList list{"LastChanged=1", "State=0", "Name=neu"};
  ASSERT_EQ(booking->SetPropertyList(&list, false), 0);
  EXPECT_EQ(booking->GetState(), bsRunning);
  EXPECT_EQ(booking->GetText(TElement::kName), "neu");

  ScopedModelSide side(ModelSide::Client);
  ASSERT_EQ(booking->SetPropertyList(&list, true), 0);
  EXPECT_EQ(booking->GetState(), bsWaiting);
}

// On the server a rule that could never run (or would crash a naive
// computation) is refused as a whole; the client keeps whatever the server
// sends, so it can show an old booking as it is stored.
TEST_F(BookingTest, ServerRefusesRulesThatCannotRun) {
  const std::vector<ItemList> bad = {
      {"IntervallType=1", "IntervallDailyEveryDay=0"},
      {"IntervallType=2", "IntervallWeeklyEveryWeek=-1"},
      {"IntervallType=2", "IntervallWeeklyWDays=0000000"},
      {"IntervallType=3", "IntervallMonthlyMonths=000000000000"},
      {"IntervallType=3", "IntervallMonthlyDay=32"},
      {"IntervallType=3", "IntervallMonthlyType=1", "IntervallMonthlyWDay=0"},
      {"IntervallType=3", "IntervallMonthlyType=2"},
      {"IntervallType=4"},
      {"StartTime=1,5"},
      {"StartDate=0"},
      {"IntervallType=0", "StartTime=0,9", "EndTime=0,1"},  // once: end before start
  };
  for (const ItemList& rule : bad) {
    ItemList list{"LastChanged=1"};
    list.AddAll(rule);
    auto booking = Stamped("5");
    const ItemList before = booking->GetPropertyList();
    EXPECT_NE(booking->PropertyListError(list), "") << rule[0];
    EXPECT_EQ(booking->SetPropertyList(&list, false), 1) << rule[0];
    EXPECT_EQ(booking->GetPropertyList(), before) << rule[0];

    ScopedModelSide side(ModelSide::Client);
    EXPECT_EQ(booking->SetPropertyList(&list, false), 0) << rule[0];
  }
  // Fields of a rule type that is not in use are not checked.
  auto booking = Stamped("5");
  const ItemList daily{"LastChanged=1", "IntervallType=1", "IntervallWeeklyWDays=0000000",
                       "IntervallMonthlyMonths=000000000000", "IntervallMonthlyDay=0"};
  EXPECT_EQ(booking->SetPropertyList(&daily, false), 0);
  // A once alert booking or a once booking across midnight is fine.
  const ItemList once{"LastChanged=1", "IntervallType=0", "StartTime=0,9", "EndTime=0,1",
                      "EndDate=" + std::to_string(static_cast<int>(kMon2) + 1)};
  EXPECT_EQ(booking->SetPropertyList(&once, false), 0);
}

// A client's date or time must be a number as a whole: the lenient number
// reader would take the "15" of "15.12.2026" as day 15 (a day in January
// 1900), and the booking would run in the past. The server refuses such a
// list; the client takes what the server sends, and the ini file keeps its
// own date and time texts.
TEST_F(BookingTest, ServerRefusesDatesAndTimesThatAreNotWhollyNumbers) {
  const std::vector<std::string> bad = {
      "StartDate=15.12.2026", "EndDate=15.12.2026", "StartDate=46006x", "EndDate=",
      "StartDate=46006,5",  // a date is a whole day
      "StartTime=12:00",    "EndTime=0,5h",      "StartTime=", "EndTime=abc",
  };
  for (const std::string& item : bad) {
    ItemList list{"LastChanged=1", item};
    for (const char* good : {"StartDate=46006", "EndDate=46006", "StartTime=0,5", "EndTime=0,6"}) {
      const std::string key = std::string(good).substr(0, std::string(good).find('='));
      if (!item.starts_with(key + "=")) list.Add(good);
    }
    auto booking = Stamped("5");
    const ItemList before = booking->GetPropertyList();
    EXPECT_NE(booking->PropertyListError(list), "") << item;
    EXPECT_EQ(booking->SetPropertyList(&list, false), 1) << item;
    EXPECT_EQ(booking->GetPropertyList(), before) << item;
  }
  // Numbers in either decimal form, with blanks around them, are fine.
  auto booking = Stamped("5");
  const ItemList good{"LastChanged=1", "StartDate= 46006 ", "EndDate=46006,0", "StartTime=0.5", "EndTime=0,75"};
  EXPECT_EQ(booking->PropertyListError(good), "");
  ASSERT_EQ(booking->SetPropertyList(&good, false), 0);
  EXPECT_EQ(booking->GetInt(TBooking::kStartDate), 46006);
  EXPECT_DOUBLE_EQ(booking->GetTime(TBooking::kEndTime), 0.75);

  ScopedModelSide side(ModelSide::Client);
  const ItemList lenient{"LastChanged=1", "StartDate=15.12.2026"};
  EXPECT_EQ(booking->SetPropertyList(&lenient, true), 0);
}

// The ini section keeps a time to the second: a list's time is taken in
// that form, so the booking serves what a reload gives.
TEST_F(BookingTest, ListTimesAreTakenAsTheIniSectionKeepsThem) {
  struct Case {
    const char* start;
    const char* end;
    double start_time, end_time;
  } cases[] = {
      {"0,5000123", "0,7500999", At(12, 0, 1), At(18, 0, 8)},
      {"0,25", "0,5", At(6, 0), At(12, 0)},
      {"0,999999999", "0,9999999", 0.0, At(23, 59, 59)},  // the first rounds to midnight
  };
  IniFile ini(dir_.File("Korvane.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto booking = Stamped("5");
    const ItemList list{"LastChanged=1", "StartDate=46083", "EndDate=46090", "IntervallType=1",
                        std::string("StartTime=") + c.start, std::string("EndTime=") + c.end};
    ASSERT_EQ(booking->SetPropertyList(&list, false), 0);
    EXPECT_EQ(booking->GetTime(TBooking::kStartTime), c.start_time);
    EXPECT_EQ(booking->GetTime(TBooking::kEndTime), c.end_time);
    booking->SaveToIni(ini);
    const ItemList served = booking->GetPropertyList();
    TBooking loaded;
    loaded.LoadFromIni(ini, "5");
    EXPECT_EQ(loaded.GetPropertyList().Items(), served.Items());
  }
}

// A client built after 23:50 (the old way) sends StartTime 1: midnight of
// the next day.
TEST_F(BookingTest, ListTimeOfOneIsMidnightOfTheNextDay) {
  auto booking = Stamped("5");
  const ItemList list{"LastChanged=1", "StartDate=46083", "EndDate=46083", "StartTime=1", "EndTime=1"};
  ASSERT_EQ(booking->SetPropertyList(&list, false), 0);
  EXPECT_EQ(booking->GetInt(TBooking::kStartDate), 46084);
  EXPECT_EQ(booking->GetTime(TBooking::kStartTime), 0.0);
  EXPECT_EQ(booking->GetInt(TBooking::kEndDate), 46084);
  EXPECT_EQ(booking->GetTime(TBooking::kEndTime), 0.0);
}

TEST_F(BookingTest, LinkIdsAreHeldInLowerCase) {
  auto booking = Stamped("5");
  const ItemList list{"LastChanged=1", "TunerId=VEK_1_5", "PresetId=Abc"};
  ASSERT_EQ(booking->SetPropertyList(&list, false), 0);
  EXPECT_EQ(booking->TunerId(), "vek_1_5");
  EXPECT_EQ(booking->PresetId(), "abc");
}

// ---- schedule ----

TEST_F(BookingTest, ComputeNextRunFillsTheTimeTableFromTheClock) {
  TBooking booking;  // once at 10:10 today
  EXPECT_EQ(booking.TimeTable(), TTimeTable{});
  booking.ComputeNextRun();
  const TTimeTable table = booking.TimeTable();
  EXPECT_TRUE(table.computed);
  EXPECT_DOUBLE_EQ(table.begin, kMon2 + At(10, 10));
  EXPECT_DOUBLE_EQ(table.end, kMon2 + At(10, 10));
}

// Readers on other threads (the scheduler takes no server lock) see a list
// applied whole or not at all, and a time table that is always a copy.
TEST_F(BookingTest, ReadersNeverSeeAHalfAppliedList) {
  auto booking = Stamped("5");
  const ItemList first{"LastChanged=1", "StartDate=46083", "EndDate=46083", "IntervallType=1"};
  const ItemList second{"LastChanged=1", "StartDate=46090", "EndDate=46090", "IntervallType=2"};
  ASSERT_EQ(booking->SetPropertyList(&first, false), 0);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const ItemList list = booking->GetPropertyList();
      const bool one = list.Value("StartDate") == "46083";
      if (one != (list.Value("EndDate") == "46083") || one != (list.Value("IntervallType") == "1")) ++torn;
      booking->ComputeNextRun();
      (void)booking->TimeTable();
    }
  });
  for (int i = 0; i < 2000; ++i) booking->SetPropertyList(i % 2 ? &first : &second, false);
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// ---- links and booking threads ----

class BookingThreads : public BookingTest {
 protected:
  void SetUp() override {
    BookingTest::SetUp();
    tuner_ = std::make_shared<TFeroloTuner>();
    tuner_->SetText(TElement::kId, "vek_1_5");
    Tuners.Add(tuner_);
    SetBookingThreadStarter([this](const BookingPtr& booking, BookingAction action) {
      started_.push_back({booking, action});
    });
  }

  std::shared_ptr<TFeroloTuner> tuner_;
  std::vector<std::pair<BookingPtr, BookingAction>> started_;
};

TEST_F(BookingThreads, WithoutTunerNothingStarts) {
  auto booking = Stamped("5");
  booking->SetLinkId(TBooking::kTunerId, "vek_9_9");
  EXPECT_EQ(booking->GetTuner(), nullptr);
  booking->StartAsync();
  booking->PrepareAsync();
  booking->StopAsync();
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(booking->IsRunning());

  booking->SetLinkId(TBooking::kTunerId, "schupo");
  booking->StartAsync();
  EXPECT_TRUE(started_.empty());
}

TEST_F(BookingThreads, OneThreadPerBookingAtATime) {
  auto booking = Stamped("5");
  booking->SetLinkId(TBooking::kTunerId, "VEK_1_5");
  EXPECT_EQ(booking->GetTuner(), tuner_);
  booking->PrepareAsync();
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].first, booking);
  EXPECT_EQ(started_[0].second, BookingAction::kPrepare);
  EXPECT_TRUE(booking->IsRunning());

  booking->StartAsync();  // the prepare thread still runs
  EXPECT_EQ(started_.size(), 1u);

  booking->UnlockRunning();  // the thread ends
  booking->StopAsync();
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[1].second, BookingAction::kStop);
}

TEST_F(BookingThreads, FailedThreadStartClearsTheFlag) {
  SetBookingThreadStarter([](const BookingPtr&, BookingAction) { throw std::runtime_error("no thread"); });
  auto booking = Stamped("5");
  booking->SetLinkId(TBooking::kTunerId, "vek_1_5");
  booking->StartAsync();
  EXPECT_FALSE(booking->IsRunning());
}

TEST_F(BookingThreads, DeletedTunerIsNoLongerLinked) {
  auto booking = Stamped("5");
  booking->SetLinkId(TBooking::kTunerId, "vek_1_5");
  ASSERT_EQ(booking->GetTuner(), tuner_);
  Tuners.Remove(tuner_);  // still alive here, but deleted
  EXPECT_EQ(booking->GetTuner(), nullptr);
}

}  // namespace
}  // namespace korvane
