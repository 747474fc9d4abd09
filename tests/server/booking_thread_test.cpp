// The booking actions (prepare, start, stop) on tuners with in-memory
// interfaces: what reaches the tuner, the states, the value cache and the
// pushes, step by step and at each failure.
#include "server/booking_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/booking_fixture.h"

namespace korvane {
namespace {

using test::FakeInterface;
using Lines = std::vector<std::string>;

// The booking actions of these tests take in through one take-in of their
// own: no change of the lists runs beside them.
TunerTakeIn& OwnTakeIn() {
  // A function-local static: it is built on first use and shared by every test in this file.
  static test::TakeInOfOwn take_in;
  return take_in;
}

// Runs one action to its end on the calling thread. A stop gives no code, so 0 is returned for it;
// -1 is reached only for a value outside the three actions.
int Act(const BookingPtr& booking, BookingAction action) {
  TBookingThread thread(booking, action, OwnTakeIn());
  switch (action) {
    case BookingAction::kStart:
      return thread.StartBooking();
    case BookingAction::kPrepare:
      return thread.PrepareBooking();
    case BookingAction::kStop:
      thread.StopBooking();
      return 0;
  }
  return -1;
}

// A bus FM tuner (booking preset 64) with one booking of preset "jazz".
class FeroloBookingTest : public test::BookingFixture {
 protected:
  // The bus answers for booking preset 64, so every preparation on fm1 stages into preset 64.
  void SetUp() override {
    BookingFixture::SetUp();
    tuner_ = AddFeroloTuner("fm1", bus_);
    AddFeroloPreset("jazz", "Jazz", 10170);
    booking_ = AddBooking("b1", "fm1", "jazz");
  }
  bool Linked() const { return tuner_->HasBooking(booking_); }
  // Cache keys pair a property with a sub-number: a preset number (64) for staged values, 0 for
  // live ones, or a channel. An absent entry leaves the result empty.
  std::string Cached(const std::string& property, int sub) const {
    std::string value;
    tuner_->GetCachedValue(TBaseTuner::CacheKey(property, sub), value, -1);
    return value;
  }

  // Built before SetUp runs, so SetUp can hand it to the tuner.
  std::shared_ptr<FakeInterface> bus_ = std::make_shared<FakeInterface>(64);
  std::shared_ptr<TFeroloTuner> tuner_;
  BookingPtr booking_;
};

// The name is padded to eight characters on the device. Only the frequency is passed to
// AddFeroloPreset here, so 2, 1 and 25 are the values the preset gets without being given them.
const Lines kFeroloPreparation = {
    "Open",
    "SetRemoteMode 1",
    "WritePresetSetting 257 64 VT_BSTR \"Jazz    \"",
    "WritePresetSetting 258 64 VT_I2 10170",
    "WritePresetSetting 259 64 VT_UI1 2",
    "WritePresetSetting 260 64 VT_UI1 1",
    "WritePresetSetting 261 64 VT_UI1 25",
};

TEST_F(FeroloBookingTest, PrepareStagesThePresetIntoTunerPreset64) {
  EXPECT_EQ(Act(booking_, BookingAction::kPrepare), 0);
  EXPECT_EQ(bus_->Log(), kFeroloPreparation);
  const Lines pushes = Pushes();
  // Five "changed" pushes, one per written setting, then the tuner state and the booking state.
  ASSERT_EQ(pushes.size(), 7u);
  // The pushed name is "Jazz" without the padding the device got.
  EXPECT_EQ(pushes[0],
            "300 \"Info=changed\" \"Object=tuner state\" \"TunerId=fm1\" \"PresetId=64\" \"Property=name\" "
            "\"Value=Jazz\"");
  EXPECT_EQ(pushes[4],
            "300 \"Info=changed\" \"Object=tuner state\" \"TunerId=fm1\" \"PresetId=64\" "
            "\"Property=stereo treshhold\" \"Value=25\"");
  EXPECT_EQ(pushes[5], "300 \"Info=tunerstate\" \"TunerId=fm1\" \"State=2\"");
  EXPECT_EQ(pushes[6], "300 \"Info=bookingstate\" \"BookingId=b1\" \"State=2\"");
  EXPECT_EQ(tuner_->GetState(), kTunerPrepared);
  EXPECT_EQ(booking_->GetState(), bsPrepared);
  EXPECT_TRUE(Linked());
  // Staged values are cached under preset 64, not under the live key 0.
  EXPECT_EQ(Cached("frequency", 64), "10170");
  EXPECT_EQ(Cached("name", 64), "Jazz");
}

TEST_F(FeroloBookingTest, StartOfAPreparedBookingOnlyRecallsPreset64) {
  ASSERT_EQ(Act(booking_, BookingAction::kPrepare), 0);
  // The log is cleared and the pending pushes are taken, so the checks below see only what the
  // start does.
  bus_->ClearLog();
  Pushes();
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 0);
  EXPECT_EQ(bus_->Log(), (Lines{"Open", "SetRemoteMode 1", "ActivatePreset 64"}));
  EXPECT_EQ(Pushes(), (Lines{"300 \"Info=recalled\" \"Object=tuner state\" \"TunerId=fm1\" \"PresetId=64\"",
                             "300 \"Info=tunerstate\" \"TunerId=fm1\" \"State=3\"",
                             "300 \"Info=bookingstate\" \"BookingId=b1\" \"State=3\""}));
  EXPECT_EQ(Cached("frequency", 0), "10170");  // the recalled preset is live now
  EXPECT_EQ(tuner_->GetState(), kTunerRunning);
}

TEST_F(FeroloBookingTest, StartOfAnUnpreparedBookingPreparesFirst) {
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 0);
  Lines expected = kFeroloPreparation;
  // Each phase opens the interface and sets remote mode on its own, so the sequence appears twice.
  expected.insert(expected.end(), {"Open", "SetRemoteMode 1", "ActivatePreset 64"});
  EXPECT_EQ(bus_->Log(), expected);
  EXPECT_EQ(PushKinds(), (Lines{"changed", "changed", "changed", "changed", "changed", "tunerstate 2",
                                "bookingstate 2", "recalled", "tunerstate 3", "bookingstate 3"}));
  EXPECT_EQ(booking_->GetState(), bsRunning);
}

// Each step of the preparation may fail: the code gives the state (6 for a
// busy device, a wrong answer or corrupted data, else 5), the values
// written before stay, the booking lets go of the tuner.
TEST_F(FeroloBookingTest, AFailedPreparationStepGivesItsStateAndPushes) {
  const Lines steps(kFeroloPreparation.begin(), kFeroloPreparation.end());
  for (size_t step = 0; step < steps.size(); ++step) {
    // 7, 8 and 12 lead to the retry state 6; 3 and 10 lead to the failed state 5.
    for (int code : {3, 7, 8, 10, 12}) {
      SCOPED_TRACE(steps[step] + " fails with " + std::to_string(code));
      auto bus = std::make_shared<FakeInterface>(64);
      // The failure key drops the type and value: "WritePresetSetting 258 64 VT_I2 10170" becomes
      // "WritePresetSetting 258 64". "Open" and "SetRemoteMode 1" have no " VT_", so find gives
      // npos and the whole line is kept.
      bus->Fail(steps[step].substr(0, steps[step].find(" VT_")), code);
      // A fresh bus and the waiting state on each pass keep one pass's failure or state out of the
      // next.
      tuner_->SetInterface(bus);
      booking_->SetState(bsWaiting);
      EXPECT_EQ(Act(booking_, BookingAction::kPrepare), code);
      const bool retry = code == 7 || code == 8 || code == 12;
      EXPECT_EQ(booking_->GetState(), retry ? bsPrepareRetry : bsPrepareFailed);
      EXPECT_FALSE(Linked());
      // The failing call is logged and nothing after it, so step 4 leaves five lines.
      EXPECT_EQ(bus->Log().size(), step + 1);
      // Steps 0 and 1 write no value, so a failure at step 4 (setting 259) leaves two "changed"
      // pushes, for 257 and 258.
      const size_t values_written = step < 2 ? 0 : step - 2;
      Lines expected(values_written, "changed");
      expected.push_back("error prepare booking");
      expected.push_back("bookingstate " + std::to_string(booking_->GetState()));
      const Lines pushes = Pushes();
      ASSERT_EQ(pushes.size(), expected.size());
      // The error push comes right after the values written and carries the device's code.
      EXPECT_NE(pushes[values_written].find("\"BookingId=b1\" \"Error=error " + std::to_string(code) + "\""),
                std::string::npos);
    }
  }
}

TEST_F(FeroloBookingTest, AFailedRecallGivesState7) {
  // All three calls of the recall fail with 8, and the state is 7 rather than the retry state 6 a
  // preparation gives for the same code.
  for (const char* failing : {"Open", "SetRemoteMode", "ActivatePreset"}) {
    SCOPED_TRACE(failing);
    auto bus = std::make_shared<FakeInterface>(64);
    tuner_->SetInterface(bus);
    booking_->SetState(bsWaiting);
    // Each pass prepares again on its fresh bus, so only the start meets the failure.
    ASSERT_EQ(Act(booking_, BookingAction::kPrepare), 0);
    Pushes();
    bus->ClearLog();
    bus->Fail(failing, 8);
    EXPECT_EQ(Act(booking_, BookingAction::kStart), 8);
    EXPECT_EQ(booking_->GetState(), bsStartFailed);
    EXPECT_FALSE(Linked());
    EXPECT_EQ(PushKinds(), (Lines{"error start booking", "bookingstate 7"}));
  }
}

TEST_F(FeroloBookingTest, AStartWhosePreparationFailsReportsBothOnABusTuner) {
  // Setting 258 is the second value, so the name's "changed" push comes before the error.
  bus_->Fail("WritePresetSetting 258", 3);
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 3);
  EXPECT_EQ(booking_->GetState(), bsStartFailed);
  // The preparation's failure (state 5) is pushed, then the start's own failure (state 7).
  EXPECT_EQ(PushKinds(), (Lines{"changed", "error prepare booking", "bookingstate 5", "error start booking",
                                "bookingstate 7"}));
  EXPECT_EQ(bus_->Log().back(), "WritePresetSetting 258 64 VT_I2 10170");  // no recall
}

// Two bookings prepared one after the other share the one staging slot. A
// short run that begins before the first one's start is prepared second;
// after it the first one's start must not recall the short run's station.
TEST_F(FeroloBookingTest, AStartPreparesAgainWhenAnotherBookingFilledTheSlotSince) {
  AddFeroloPreset("rock", "Rock", 9060);
  // The booking is replaced with one whose times start later and last longer than the short run's
  // below.
  booking_ = AddBooking("b1", "fm1", "jazz", 5, 60);
  BookingPtr short_run = AddBooking("b2", "fm1", "rock", 1, 2);
  ASSERT_EQ(Act(booking_, BookingAction::kPrepare), 0);
  ASSERT_EQ(Act(short_run, BookingAction::kPrepare), 0);
  // The short run's frequency now fills preset 64.
  ASSERT_EQ(bus_->Setting(258, 64).I2Value(), 9060);
  clock_->Advance(4 * kMinute);  // the short run has ended and stops
  Act(short_run, BookingAction::kStop);
  // The booking still counts as prepared, yet its values are gone from the slot, so its state
  // alone cannot tell the start to skip the preparation.
  ASSERT_EQ(booking_->GetState(), bsPrepared);
  bus_->ClearLog();
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 0);
  EXPECT_EQ(bus_->Setting(258, 64).I2Value(), 10170);
  // The full preparation of seven calls, then Open, SetRemoteMode 1 and ActivatePreset 64.
  EXPECT_EQ(bus_->Log().size(), kFeroloPreparation.size() + 3);
  EXPECT_EQ(bus_->Log().back(), "ActivatePreset 64");
}

TEST_F(FeroloBookingTest, APresetOfTheOtherFamilyFailsThePreparation) {
  AddDorvexPreset("sat", "Sat");
  booking_->SetLinkId(TBooking::kPresetId, "sat");
  // The preset's family does not match the tuner, so the action fails with 1 before the bus is
  // touched.
  EXPECT_EQ(Act(booking_, BookingAction::kPrepare), 1);
  EXPECT_EQ(booking_->GetState(), bsPrepareFailed);
  EXPECT_TRUE(bus_->Log().empty());
  EXPECT_EQ(PushKinds(), (Lines{"error prepare booking", "bookingstate 5"}));
  EXPECT_FALSE(Linked());
}

TEST_F(FeroloBookingTest, ATunerWithoutInterfaceFailsThePreparation) {
  tuner_->SetInterface(nullptr);  // no interface: no booking preset either
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 1);
  EXPECT_EQ(booking_->GetState(), bsPrepareFailed);
  // The start's own failure is pushed with state 5 and the booking stays in it; a device failure
  // during the start's preparation ends in state 7 instead.
  EXPECT_EQ(PushKinds(), (Lines{"error prepare booking", "bookingstate 5", "error start booking", "bookingstate 5"}));
}

TEST_F(FeroloBookingTest, ABookingThatMayNotStartIsRefusedSilently) {
  Presets.Clear();  // its preset is gone
  // Both actions refuse with 1 and leave no trace: no push, no bus call, no state change.
  EXPECT_EQ(Act(booking_, BookingAction::kPrepare), 1);
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 1);
  EXPECT_TRUE(Pushes().empty());
  EXPECT_TRUE(bus_->Log().empty());
  EXPECT_EQ(booking_->GetState(), bsWaiting);
  EXPECT_FALSE(Linked());
}

// ---- stop ------------------------------------------------------------------------------

TEST_F(FeroloBookingTest, StopOfTheLastBookingRestoresTheTunersName) {
  ASSERT_EQ(Act(booking_, BookingAction::kStart), 0);
  bus_->ClearLog();
  Pushes();
  Act(booking_, BookingAction::kStop);
  // Only the first eight characters of "Studio fm1" go to the device, through the live setting 257
  // and not into preset 64.
  EXPECT_EQ(bus_->Log(), (Lines{"Open", "SetRemoteMode 1", "WriteSetting 257 VT_BSTR \"Studio f\""}));
  EXPECT_FALSE(Linked());
  EXPECT_EQ(booking_->GetState(), bsWaiting);
  // The cache keeps the full name, not the eight characters written.
  EXPECT_EQ(Cached("name", 0), "Studio fm1");
  EXPECT_EQ(tuner_->GetState(), kTunerBooked);  // the run has not ended yet
  EXPECT_EQ(PushKinds(), (Lines{"tunerstate 1", "bookingstate 0"}));
}

// The booking was never prepared or started, so the stop touches neither the bus nor the pushes.
TEST_F(FeroloBookingTest, StopOfABookingThatHoldsNoTunerDoesNothing) {
  Act(booking_, BookingAction::kStop);
  EXPECT_TRUE(bus_->Log().empty());
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(FeroloBookingTest, StopWhileAnotherBookingHoldsTheTunerKeepsItsName) {
  BookingPtr other = AddBooking("b2", "fm1", "jazz");  // same preset: no conflict
  ASSERT_EQ(Act(booking_, BookingAction::kStart), 0);
  ASSERT_EQ(Act(other, BookingAction::kStart), 0);
  bus_->ClearLog();
  Pushes();
  Act(booking_, BookingAction::kStop);
  // The other booking still holds the tuner, so no name is written and the tuner stays in state 3.
  EXPECT_TRUE(bus_->Log().empty());
  EXPECT_EQ(PushKinds(), (Lines{"tunerstate 3", "bookingstate 0"}));
  EXPECT_TRUE(tuner_->HasBooking(other));
}

TEST_F(FeroloBookingTest, AFailedNameRestorationIsNotReported) {
  ASSERT_EQ(Act(booking_, BookingAction::kStart), 0);
  Pushes();
  // The name write of the stop fails with code 10.
  bus_->Fail("WriteSetting 257", 10);
  Act(booking_, BookingAction::kStop);
  // The stop pushes the same states as when the write works, and no error.
  EXPECT_EQ(PushKinds(), (Lines{"tunerstate 1", "bookingstate 0"}));
  EXPECT_EQ(booking_->GetState(), bsWaiting);
}

// ---- conflicting bookings ----------------------------------------------------------------

TEST_F(FeroloBookingTest, AStartStopsAConflictingBookingFirst) {
  AddFeroloPreset("rock", "Rock", 9060);
  // The rival uses another preset, so the two conflict on fm1.
  BookingPtr rival = AddBooking("b2", "fm1", "rock", 30, 60);  // overlaps, begins later
  ASSERT_EQ(Act(rival, BookingAction::kPrepare), 0);
  Pushes();
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 0);
  EXPECT_FALSE(tuner_->HasBooking(rival));
  EXPECT_EQ(rival->GetState(), bsWaiting);
  EXPECT_EQ(booking_->GetState(), bsRunning);
  const Lines kinds = PushKinds();
  ASSERT_GE(kinds.size(), 2u);
  // The rival's stop pushes come before the preparation's "changed" pushes.
  EXPECT_EQ(kinds[1], "bookingstate 0");  // the rival's stop comes first
}

TEST_F(FeroloBookingTest, AStartIsRefusedWhileAConflictingBookingIsBusy) {
  AddFeroloPreset("rock", "Rock", 9060);
  BookingPtr rival = AddBooking("b2", "fm1", "rock", 30, 60);
  ASSERT_EQ(Act(rival, BookingAction::kPrepare), 0);
  Pushes();
  bus_->ClearLog();
  // Holding the rival's running lock stands for its own thread working on it; the lock is let go
  // right after the start, so later steps can use the rival.
  ASSERT_TRUE(rival->TryLockRunning());  // its own thread works on it
  // The start cannot stop the busy rival, so it refuses with 1 and pushes nothing.
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 1);
  rival->UnlockRunning();
  EXPECT_TRUE(Pushes().empty());
  EXPECT_TRUE(bus_->Log().empty());
  EXPECT_TRUE(tuner_->HasBooking(rival));
  EXPECT_FALSE(Linked());
  EXPECT_EQ(booking_->GetState(), bsWaiting);
}

// ---- satellite tuners -------------------------------------------------------------------

class DorvexBookingTest : public test::BookingFixture {
 protected:
  void SetUp() override {
    BookingFixture::SetUp();
    tuner_ = AddDorvexTuner("sat1", bus_);
    preset_ = AddDorvexPreset("news", "News");
    // The reception values 11778 and 27500 differ from what the bus holds in settings 515 and 520.
    preset_->SetValue(TDorvexPreset::kRfFreq, 11778);
    preset_->SetValue(TDorvexPreset::kDemodRate, 27500);
    preset_->Audio(1).SetValue(TDorvexAudio::kMode, 1);
    preset_->Audio(1).SetValue(TDorvexAudio::kLevel, -3);
    preset_->Audio(1).SetValue(TDorvexAudio::kOut, 2);
    preset_->Audio(1).SetValue(TDorvexAudio::kPidmodePid, 101);
    preset_->Audio(2).SetValue(TDorvexAudio::kMode, 0);  // switched off
    // channel 3 stays unused (-1)
    // The tuner receives the preset's reception already, but for frequency
    // and symbol rate.
    bus_->SetSetting(515, Variant::I4(12000));
    bus_->SetSetting(516, Variant::I4(10700));
    // These hold 0 on the bus, and the preparation reads them without writing them.
    for (int number : {517, 518, 519, 521}) bus_->SetSetting(number, Variant::UI1(0));
    bus_->SetSetting(520, Variant::I4(1250));
    booking_ = AddBooking("b1", "sat1", "news");
  }

  std::shared_ptr<FakeInterface> bus_ = std::make_shared<FakeInterface>(64);
  std::shared_ptr<TDorvexTuner> tuner_;
  std::shared_ptr<TDorvexPreset> preset_;
  BookingPtr booking_;
};

TEST_F(DorvexBookingTest, PrepareWritesTheLiveSettingsAndOnlyChangedReception) {
  EXPECT_EQ(Act(booking_, BookingAction::kPrepare), 0);
  // The name goes to live setting 513. Settings 515 to 521 are each read, and only 515 and 520 are
  // written. Channel 1 gets four writes (528, 532, 536, 540) and the switched-off channel 2 only
  // its mode at 529. The unused channel 3 gets nothing.
  EXPECT_EQ(bus_->Log(), (Lines{"Open", "SetRemoteMode 1", "WriteSetting 513 VT_BSTR \"News    \"",
                                "ReadSetting 515", "WriteSetting 515 VT_I4 11778", "ReadSetting 516",
                                "ReadSetting 517", "ReadSetting 518", "ReadSetting 519", "ReadSetting 520",
                                "WriteSetting 520 VT_I4 27500", "ReadSetting 521", "WriteSetting 528 VT_UI1 1",
                                "WriteSetting 532 VT_I2 -3", "WriteSetting 536 VT_UI1 2",
                                "WriteSetting 540 VT_I2 101", "WriteSetting 529 VT_UI1 0"}));
  const Lines pushes = Pushes();
  ASSERT_EQ(pushes.size(), 8u + 5u + 2u);
  EXPECT_EQ(pushes[0], "300 \"Info=changed\" \"Object=tuner state\" \"TunerId=sat1\" \"Property=name\" \"Value=News\"");
  EXPECT_EQ(pushes[9],
            "300 \"Info=changed\" \"Object=tuner state\" \"TunerId=sat1\" \"Property=audio level\" \"Value=-3\" "
            "\"Channel=1\"");
  EXPECT_EQ(booking_->GetState(), bsPrepared);
  std::string value;
  // Live channel values are cached under the channel number as sub-number.
  EXPECT_TRUE(tuner_->GetCachedValue(TBaseTuner::CacheKey("audio pidmode pid", 1), value, -1));
  EXPECT_EQ(value, "101");
}

TEST_F(DorvexBookingTest, TheVariantWithoutReceptionControlGetsNameAndChannelsOnly) {
  // With this subtype the reception settings are neither read nor written.
  tuner_->SetSubType("dorvexa");
  EXPECT_EQ(Act(booking_, BookingAction::kPrepare), 0);
  EXPECT_EQ(bus_->Log(), (Lines{"Open", "SetRemoteMode 1", "WriteSetting 513 VT_BSTR \"News    \"",
                                "WriteSetting 528 VT_UI1 1", "WriteSetting 532 VT_I2 -3", "WriteSetting 536 VT_UI1 2",
                                "WriteSetting 540 VT_I2 101", "WriteSetting 529 VT_UI1 0"}));
}

TEST_F(DorvexBookingTest, StartWritesNothingMoreAfterThePreparation) {
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 0);
  // The last call is still the preparation's final write: there is no recall for this tuner.
  EXPECT_EQ(bus_->Log().back(), "WriteSetting 529 VT_UI1 0");
  const Lines kinds = PushKinds();
  EXPECT_EQ(Lines(kinds.end() - 4, kinds.end()), (Lines{"tunerstate 2", "bookingstate 2", "tunerstate 3",
                                                         "bookingstate 3"}));
}

TEST_F(DorvexBookingTest, AFailedPreparationKeepsItsStateAtTheStart) {
  // The read of 517 fails with 8, halfway through the reception settings.
  bus_->Fail("ReadSetting 517", 8);
  EXPECT_EQ(Act(booking_, BookingAction::kStart), 8);
  // The start keeps the preparation's retry state 6; it is not turned into 7.
  EXPECT_EQ(booking_->GetState(), bsPrepareRetry);
  const Lines kinds = PushKinds();
  EXPECT_EQ(Lines(kinds.end() - 4, kinds.end()), (Lines{"error prepare booking", "bookingstate 6",
                                                         "error start booking", "bookingstate 6"}));
  EXPECT_FALSE(tuner_->HasBooking(booking_));
}

TEST_F(DorvexBookingTest, AnFmPresetFailsThePreparation) {
  AddFeroloPreset("fm", "FM", 9060);
  booking_->SetLinkId(TBooking::kPresetId, "fm");
  // The FM preset's family does not match the satellite tuner, so the action fails with 1.
  EXPECT_EQ(Act(booking_, BookingAction::kPrepare), 1);
  EXPECT_EQ(booking_->GetState(), bsPrepareFailed);
  EXPECT_TRUE(bus_->Log().empty());
}

// Satellite bookings stage into the live settings: after a short run's
// preparation the first booking must write its values again at its start.
TEST_F(DorvexBookingTest, AStartAfterAnotherPreparationWritesItsValuesAgain) {
  auto other = AddDorvexPreset("music", "Music");
  other->SetValue(TDorvexPreset::kRfFreq, 12100);
  booking_ = AddBooking("b1", "sat1", "news", 5, 60);
  BookingPtr short_run = AddBooking("b2", "sat1", "music", 1, 2);
  ASSERT_EQ(Act(booking_, BookingAction::kPrepare), 0);
  ASSERT_EQ(Act(short_run, BookingAction::kPrepare), 0);
  // The short run's preparation overwrote the live frequency.
  ASSERT_EQ(bus_->Setting(515).I4Value(), 12100);
  clock_->Advance(4 * kMinute);
  Act(short_run, BookingAction::kStop);
  ASSERT_EQ(Act(booking_, BookingAction::kStart), 0);
  // The start has written the first booking's frequency and name back into the live settings.
  EXPECT_EQ(bus_->Setting(515).I4Value(), 11778);
  EXPECT_EQ(bus_->Setting(513).BstrValue(), "News    ");
}

}  // namespace
}  // namespace korvane
