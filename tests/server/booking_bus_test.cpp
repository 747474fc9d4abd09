// Bookings on bus tuners, over the real bus control and the bus simulator:
// an FM tuner stages the preset into tuner preset 64 and recalls it at the
// start; the bus control's failures give the booking states.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/booking_fixture.h"
#include "server/booking_thread.h"
#include "support/bus_fixture.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;

// The fixture joins the bus simulator and the booking fixture. SetUp starts the bus before the
// booking parts, and TearDown undoes them in reverse. It adds an FM tuner on the kFerolo address,
// preset "jazz" with frequency 10170 and three byte values, and booking b1 that links them.
class BookingOnTheBus : public test::BookingFixture, public test::BusFixture {
 protected:
  void SetUp() override {
    SetUpBus();
    BookingFixture::SetUp();
    tuner_ = AddFeroloTuner("vek_5_3", Bus(kFerolo));
    AddFeroloPreset("jazz", "Jazz", 10170, 2, 1, 25);
    booking_ = AddBooking("b1", "vek_5_3", "jazz");
  }
  void TearDown() override {
    BookingFixture::TearDown();
    TearDownBus();
  }
  // Reads setting id of the simulator's preset number on kFerolo; preset 0 holds the live
  // settings, and nullopt means nothing is stored there.
  std::optional<VekValue> Fm(uint16_t preset, uint16_t id) { return sim().Setting(kFerolo, preset, id); }
  // The "Error" text of the first push that carries one.
  static std::string ErrorTextOf(const Lines& pushes) {
    for (const std::string& line : pushes) {
      // Skips the 7 characters of "Error= and its leading quote, then takes the text up to the
      // next double quote.
      const size_t at = line.find("\"Error=");
      if (at != std::string::npos) return line.substr(at + 7, line.find('"', at + 7) - at - 7);
    }
    return "";
  }

  std::shared_ptr<TFeroloTuner> tuner_;
  BookingPtr booking_;
};

TEST_F(BookingOnTheBus, AStartStagesIntoPreset64AndRecallsIt) {
  // A start with no earlier prepare does both steps: it stages into preset 64 and then recalls it.
  EXPECT_EQ(TBookingThread(booking_, BookingAction::kStart, take_in_).StartBooking(), 0);
  // The name is padded with blanks to 8 characters.
  EXPECT_EQ(Fm(64, 24), std::optional<VekValue>(std::string("Jazz    ")));
  EXPECT_EQ(Fm(64, 12), std::optional<VekValue>(int16_t{10170}));
  EXPECT_EQ(Fm(64, 13), std::optional<VekValue>(uint8_t{2}));
  EXPECT_EQ(Fm(64, 16), std::optional<VekValue>(uint8_t{1}));
  EXPECT_EQ(Fm(64, 17), std::optional<VekValue>(uint8_t{25}));
  EXPECT_EQ(Fm(0, 12), std::optional<VekValue>(int16_t{10170}));  // recalled into the live settings
  EXPECT_EQ(Fm(0, 24), std::optional<VekValue>(std::string("Jazz    ")));
  // The booking goes through state 2 (prepared) before "recalled" and state 3 (running).
  EXPECT_EQ(PushKinds(), (Lines{"changed", "changed", "changed", "changed", "changed", "tunerstate 2",
                                "bookingstate 2", "recalled", "tunerstate 3", "bookingstate 3"}));
  EXPECT_EQ(booking_->GetState(), bsRunning);

  // After the stop the live name reads "Studio v" again, preset 64 keeps the staged values, and
  // the booking waits again.
  TBookingThread(booking_, BookingAction::kStop, take_in_).StopBooking();
  EXPECT_EQ(Fm(0, 24), std::optional<VekValue>(std::string("Studio v")));
  EXPECT_EQ(Fm(64, 12), std::optional<VekValue>(int16_t{10170}));
  EXPECT_EQ(booking_->GetState(), bsWaiting);
}

TEST_F(BookingOnTheBus, ABusyDeviceGivesARetryOfThePreparation) {
  // With the simulator reporting busy, the prepare gives 7, a retry state and two pushes, and the
  // tuner is not linked to the booking.
  sim().SetFault(SimFault::kBusy, true);
  EXPECT_EQ(TBookingThread(booking_, BookingAction::kPrepare, take_in_).PrepareBooking(), 7);
  EXPECT_EQ(booking_->GetState(), bsPrepareRetry);
  const Lines pushes = Pushes();
  EXPECT_EQ(pushes.size(), 2u);
  EXPECT_FALSE(ErrorTextOf(pushes).empty());  // the bus control's text
  EXPECT_FALSE(tuner_->HasBooking(booking_));
}

TEST_F(BookingOnTheBus, ATunerThatDoesNotAnswerFailsThePreparation) {
  // At an address where nothing answers, the prepare gives 10 and state 5, not a retry.
  tuner_->SetInterface(Bus(kNobody));
  EXPECT_EQ(TBookingThread(booking_, BookingAction::kPrepare, take_in_).PrepareBooking(), 10);
  EXPECT_EQ(booking_->GetState(), bsPrepareFailed);
  EXPECT_EQ(PushKinds(), (Lines{"error prepare booking", "bookingstate 5"}));
}

TEST_F(BookingOnTheBus, AFailedRecallGivesState7) {
  // The prepare succeeds first, and Pushes() discards its pushes so that only the start's pushes
  // are checked.
  ASSERT_EQ(TBookingThread(booking_, BookingAction::kPrepare, take_in_).PrepareBooking(), 0);
  Pushes();
  sim().SetFault(SimFault::kBusy, true);
  EXPECT_EQ(TBookingThread(booking_, BookingAction::kStart, take_in_).StartBooking(), 7);
  EXPECT_EQ(booking_->GetState(), bsStartFailed);
  EXPECT_EQ(PushKinds(), (Lines{"error start booking", "bookingstate 7"}));
  // The failed recall left the live frequency at 9870.
  EXPECT_EQ(Fm(0, 12), std::optional<VekValue>(int16_t{9870}));  // still the old station
}

// The tuner is given another address between the action's exchange and
// its take-in: what the action wrote went to the device the tuner left, so
// nothing of it is cached, the tuner keeps its state, and the action counts
// as refused (a start prepares again at the new address next time).
TEST_F(BookingOnTheBus, AnActionOnATunerMovedMeanwhileTakesNothingIn) {
  // moved_at selects the take-in whose findings make the hook move the tuner to kNobody.
  const struct Case {
    const char* what;
    BookingAction action;
    TunerFindings::Booking moved_at;  // the take-in before which the tuner moves
    int32_t booking_state;
    Lines pushes;
  } cases[] = {
      {"prepare", BookingAction::kPrepare, TunerFindings::Booking::kPrepared, bsPrepareFailed,
       {"error prepare booking", "bookingstate 5"}},
      {"start", BookingAction::kStart, TunerFindings::Booking::kStarted, bsStartFailed,
       {"error start booking", "bookingstate 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share the fixture, so the address, cache, tuner state and booking state are reset
    // at the start of each.
    tuner_->SetInterface(Bus(kFerolo));
    tuner_->ClearCache();
    tuner_->SetState(kTunerFree);
    booking_->SetState(bsWaiting);
    if (c.action == BookingAction::kStart) {
      ASSERT_EQ(TBookingThread(booking_, BookingAction::kPrepare, take_in_).PrepareBooking(), 0);
      // The cache left by the prepare is cleared, so the start has to exchange with the device
      // again.
      tuner_->ClearCache();
    }
    Pushes();
    const int32_t state_before = tuner_->GetState();
    take_in_.Get().SetBeforeTakeInHookForTest([&](const TBaseTuner&, const TunerFindings& findings) {
      if (findings.BookingAction() == c.moved_at) tuner_->SetInterface(Bus(kNobody));
    });
    const int result = c.action == BookingAction::kStart
                           ? TBookingThread(booking_, c.action, take_in_).StartBooking()
                           : TBookingThread(booking_, c.action, take_in_).PrepareBooking();
    // The hook is removed so that later cases and TearDown run without it.
    take_in_.Get().SetBeforeTakeInHookForTest(nullptr);

    EXPECT_NE(result, 0);
    // The tuner state is the same as before the action, and the booking has no link to it.
    EXPECT_EQ(tuner_->GetState(), state_before);
    EXPECT_FALSE(tuner_->HasCache()) << "values of the device the tuner left";
    EXPECT_FALSE(tuner_->HasBooking(booking_));
    EXPECT_EQ(booking_->GetState(), c.booking_state);
    EXPECT_EQ(PushKinds(), c.pushes);
  }
}

TEST_F(BookingOnTheBus, ASatelliteBookingWritesTheLiveSettings) {
  // A satellite tuner on kDorvex with a preset whose frequencies, demodulation rate and audio 2
  // mode and PID are set by hand.
  AddDorvexTuner("vek_5_6", Bus(kDorvex));
  auto preset = AddDorvexPreset("news", "News");
  preset->SetValue(TDorvexPreset::kRfFreq, 11778);
  preset->SetValue(TDorvexPreset::kRfLoFreq, 9750);
  preset->SetValue(TDorvexPreset::kDemodRate, 22000);
  preset->Audio(2).SetValue(TDorvexAudio::kMode, 1);
  preset->Audio(2).SetValue(TDorvexAudio::kPidmodePid, 101);
  BookingPtr booking = AddBooking("b2", "vek_5_6", "news");
  EXPECT_EQ(TBookingThread(booking, BookingAction::kStart, take_in_).StartBooking(), 0);
  // For this tuner the start writes the values into preset 0, the live settings; the name is again
  // padded to 8 characters.
  EXPECT_EQ(sim().Setting(kDorvex, 0, 35), std::optional<VekValue>(std::string("News    ")));
  EXPECT_EQ(sim().Setting(kDorvex, 0, 13), std::optional<VekValue>(int32_t{11778}));
  EXPECT_EQ(sim().Setting(kDorvex, 0, 18), std::optional<VekValue>(int32_t{22000}));
  EXPECT_EQ(sim().Setting(kDorvex, 0, 21), std::optional<VekValue>(uint8_t{1}));
  EXPECT_EQ(sim().Setting(kDorvex, 0, 30), std::optional<VekValue>(int16_t{101}));
  EXPECT_EQ(booking->GetState(), bsRunning);
}

}  // namespace
}  // namespace korvane
