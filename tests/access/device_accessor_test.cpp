// Typed device accessors against an in-memory interface: which value
// numbers, presets and variant types each accessor sends, the text forms of
// the answers, the error codes and the bounded service-id list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/interface_errors.h"
#include "support/fake_interface.h"
#include "platform/clock.h"
#include "platform/date_time.h"

namespace korvane {
namespace {

using test::FakeInterface;
using Lines = std::vector<std::string>;

// Both accessors share one fake interface, so its log records the calls of either device in the
// order they were made, and a setting stored by the test is visible to both.
class DeviceTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeInterface> fake_ = std::make_shared<FakeInterface>();
  TFeroloDevice ferolo_{fake_};
  TDorvexDevice dorvex_{fake_};
};

// ---- setters: number, preset and variant of each write ----------------------------

struct WriteCase {
  // A label streamed with each failed expectation, so the failing case can be told apart in the
  // loop.
  const char* what;
  std::function<int(TFeroloDevice&, TDorvexDevice&)> call;
  // The single log line the fake must hold after the call, with the setting number, the preset
  // when one is given, the variant type and the value as written.
  const char* line;
};

// Besides the numbers, the cases show the cutting rules: a live name is padded with blanks to
// eight characters, 70000 becomes 4464 in VT_I2, input 258 becomes 2 in VT_UI1, and true goes out
// as VT_BOOL -1.
TEST_F(DeviceTest, EachSetterWritesItsNumberInItsType) {
  const WriteCase cases[] = {
      {"ferolo name live", [](auto& f, auto&) { return f.SetName("Radio"); }, "WriteSetting 257 VT_BSTR \"Radio   \""},
      {"ferolo name preset", [](auto& f, auto&) { return f.SetName("Radio Eins", 5); },
       "WritePresetSetting 257 5 VT_BSTR \"Radio Ei\""},
      {"ferolo frequency", [](auto& f, auto&) { return f.SetFrequency(10170, 64); },
       "WritePresetSetting 258 64 VT_I2 10170"},
      {"ferolo frequency low 16 bits", [](auto& f, auto&) { return f.SetFrequency(70000); },
       "WriteSetting 258 VT_I2 4464"},
      {"ferolo input low 8 bits", [](auto& f, auto&) { return f.SetInput(258); }, "WriteSetting 259 VT_UI1 2"},
      {"ferolo display mode", [](auto& f, auto&) { return f.SetDisplayMode(3); }, "WriteSetting 1 VT_UI1 3"},
      {"ferolo if mpx", [](auto& f, auto&) { return f.SetIfMpx(2, 7); }, "WritePresetSetting 260 7 VT_UI1 2"},
      {"ferolo stereo", [](auto& f, auto&) { return f.SetStereoTreshhold(20); }, "WriteSetting 261 VT_UI1 20"},
      {"ferolo test tone", [](auto& f, auto&) { return f.SetTestTone(true); }, "WriteSetting 262 VT_BOOL -1"},
      {"dorvex name", [](auto&, auto& d) { return d.SetName("Sat"); }, "WriteSetting 513 VT_BSTR \"Sat     \""},
      {"dorvex headphone", [](auto&, auto& d) { return d.SetHeadphone(1); }, "WriteSetting 514 VT_UI1 1"},
      {"dorvex frequency", [](auto&, auto& d) { return d.SetFrequency(1234567); }, "WriteSetting 515 VT_I4 1234567"},
      {"dorvex lo", [](auto&, auto& d) { return d.SetLoFrequency(10700); }, "WriteSetting 516 VT_I4 10700"},
      {"dorvex lnb", [](auto&, auto& d) { return d.SetLnb(2); }, "WriteSetting 517 VT_UI1 2"},
      {"dorvex polarisation", [](auto&, auto& d) { return d.SetPolarisation(1); }, "WriteSetting 518 VT_UI1 1"},
      {"dorvex demod mode", [](auto&, auto& d) { return d.SetDemodMode(1); }, "WriteSetting 519 VT_UI1 1"},
      {"dorvex demod rate", [](auto&, auto& d) { return d.SetDemodRate(27500); }, "WriteSetting 520 VT_I4 27500"},
      {"dorvex puncture", [](auto&, auto& d) { return d.SetDemodPunctureRate(3); }, "WriteSetting 521 VT_UI1 3"},
      {"dorvex audio mode 1", [](auto&, auto& d) { return d.SetAudioMode(1, 1); }, "WriteSetting 528 VT_UI1 1"},
      {"dorvex audio level 2", [](auto&, auto& d) { return d.SetAudioLevel(-5, 2); }, "WriteSetting 533 VT_I2 -5"},
      {"dorvex audio out 3", [](auto&, auto& d) { return d.SetAudioOut(2, 3); }, "WriteSetting 538 VT_UI1 2"},
      {"dorvex pid 2", [](auto&, auto& d) { return d.SetAudioPidmodePid(101, 2); }, "WriteSetting 541 VT_I2 101"},
  };
  // The log is cleared before each case, so each expects exactly one line and a stray read would
  // show up as a mismatch.
  for (const WriteCase& c : cases) {
    fake_->ClearLog();
    EXPECT_EQ(c.call(ferolo_, dorvex_), 0) << c.what;
    EXPECT_EQ(fake_->Log(), Lines{c.line}) << c.what;
  }
}

// The expected text counts ü as one of the eight characters, and an empty name still writes eight
// blanks rather than an empty string.
TEST_F(DeviceTest, NameIsCutToEightWindows1252Characters) {
  ASSERT_EQ(ferolo_.SetName("Müller Radio"), 0);
  EXPECT_EQ(fake_->Setting(257).BstrValue(), "Müller R");
  ASSERT_EQ(ferolo_.SetName(""), 0);
  EXPECT_EQ(fake_->Setting(257).BstrValue(), "        ");
}

// ---- getters: number, preset and text form ------------------------------------------

TEST_F(DeviceTest, GettersReadTheirNumberAndGiveTheTextForm) {
  // Setting 257 holds a live value and, separately, a value for preset 5; the fake keeps them
  // apart, so each getter must ask for the right one.
  fake_->SetSetting(257, Variant::Bstr("  Jazz  "));
  fake_->SetSetting(257, Variant::Bstr("Preset5 "), 5);
  fake_->SetSetting(258, Variant::I2(10170));
  // A text answer for a numeric setting is still read as its number, so input comes back as "2".
  fake_->SetSetting(259, Variant::Bstr("2"));  // SNMP agents answer in texts
  fake_->SetSetting(262, Variant::Bool(true));
  // The preset 3 value differs from the live one in both type and value, so "0" proves the preset
  // was read.
  fake_->SetSetting(262, Variant::I4(0), 3);
  fake_->SetSetting(530, Variant::UI1(1));
  fake_->SetSetting(515, Variant::I4(11778000));
  std::string text;
  EXPECT_EQ(ferolo_.GetName(text), 0);
  EXPECT_EQ(text, "Jazz");
  EXPECT_EQ(ferolo_.GetName(text, 5), 0);
  EXPECT_EQ(text, "Preset5");
  EXPECT_EQ(ferolo_.GetFrequency(text), 0);
  EXPECT_EQ(text, "10170");
  EXPECT_EQ(ferolo_.GetInput(text), 0);
  EXPECT_EQ(text, "2");
  EXPECT_EQ(ferolo_.GetTestTone(text), 0);
  EXPECT_EQ(text, "1");
  EXPECT_EQ(ferolo_.GetTestTone(text, 3), 0);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(dorvex_.GetAudioMode(text, 3), 0);
  EXPECT_EQ(text, "1");
  EXPECT_EQ(dorvex_.GetFrequency(text), 0);
  EXPECT_EQ(text, "11778000");
  EXPECT_EQ(fake_->Log(), (Lines{"ReadSetting 257", "ReadPresetSetting 257 5", "ReadSetting 258", "ReadSetting 259",
                                 "ReadSetting 262", "ReadPresetSetting 262 3", "ReadSetting 530", "ReadSetting 515"}));
}

// Nothing is stored, so each read fails with kErrUnreachable; the text is not left as it was but
// set to the getter's fallback, "0" for numbers and flags and "" for the name.
TEST_F(DeviceTest, FailedGettersReturnTheCodeWithTheirFallbackText) {
  std::string text = "x";
  EXPECT_EQ(ferolo_.GetFrequency(text), kErrUnreachable);
  EXPECT_EQ(text, "0");
  text = "x";
  EXPECT_EQ(ferolo_.GetName(text), kErrUnreachable);
  EXPECT_EQ(text, "");
  text = "x";
  EXPECT_EQ(ferolo_.GetTestTone(text), kErrUnreachable);
  EXPECT_EQ(text, "0");
}

// A text with no leading digits fails with kErrSnmpNoAnswer and the fallback "0", while "-3 dB"
// still yields its leading number -3.
TEST_F(DeviceTest, ATextWithoutDigitsIsNoValidNumber) {
  fake_->SetSetting(258, Variant::Bstr("noise"));
  fake_->SetSetting(259, Variant::Bstr("-3 dB"));
  std::string text;
  EXPECT_EQ(ferolo_.GetFrequency(text), kErrSnmpNoAnswer);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(ferolo_.GetInput(text), 0);
  EXPECT_EQ(text, "-3");
}

// The device type is measurement 0 with blanks, tab and line ends cut from both ends; a failed
// read passes the fake's code 7 through and empties the text.
TEST_F(DeviceTest, DeviceTypeIsTrimmedAndEmptyOnFailure) {
  fake_->SetMeasurement(0, Variant::Bstr("\tferolo 2.1 \r\n"));
  std::string text;
  EXPECT_EQ(ferolo_.GetDeviceType(text), 0);
  EXPECT_EQ(text, "ferolo 2.1");
  fake_->Fail("ReadMeasurement 0", 7);
  EXPECT_EQ(ferolo_.GetDeviceType(text), 7);
  EXPECT_EQ(text, "");
}

// ---- audio channels ------------------------------------------------------------------

TEST_F(DeviceTest, ChannelOutsideOneToThreeGives412WithoutTraffic) {
  // Channels 0, 4 and -1 are rejected before any read or write, so the log stays empty; a valid
  // channel then reads its own number, 529 for channel 2.
  std::string text, right;
  EXPECT_EQ(dorvex_.GetAudioMode(text, 0), kErrAudioChannel);
  EXPECT_EQ(dorvex_.SetAudioLevel(5, 4), kErrAudioChannel);
  EXPECT_EQ(dorvex_.SetAudioOut(1, -1), kErrAudioChannel);
  EXPECT_EQ(dorvex_.GetAudioPidmodePid(text, 4), kErrAudioChannel);
  EXPECT_EQ(dorvex_.GetAudioVolume(text, right, 0), kErrAudioChannel);
  EXPECT_EQ(dorvex_.GetAudioInfo(text, 4), kErrAudioChannel);
  EXPECT_TRUE(fake_->Log().empty());
  fake_->SetSetting(529, Variant::UI1(2));
  EXPECT_EQ(dorvex_.GetAudioMode(text, 2), 0);
  EXPECT_EQ(fake_->Log(), Lines{"ReadSetting 529"});
}

// ---- update writes -------------------------------------------------------------------

TEST_F(DeviceTest, UpdateWritesOnlyAChangedValue) {
  // With 2 already stored, the update only reads; after the stored value is changed to 1, the same
  // update reads and then writes 2.
  fake_->SetSetting(517, Variant::UI1(2));
  EXPECT_EQ(dorvex_.UpdateLnb(2), 0);
  EXPECT_EQ(fake_->Log(), Lines{"ReadSetting 517"});
  fake_->ClearLog();
  fake_->SetSetting(517, Variant::UI1(1));
  EXPECT_EQ(dorvex_.UpdateLnb(2), 0);
  EXPECT_EQ(fake_->Log(), (Lines{"ReadSetting 517", "WriteSetting 517 VT_UI1 2"}));
}

// A failed read ends the update with that read's code, so no write follows.
TEST_F(DeviceTest, UpdateReturnsAFailedReadAndWritesNothing) {
  fake_->Fail("ReadSetting 515", 8);
  EXPECT_EQ(dorvex_.UpdateFrequency(12000), 8);
  EXPECT_EQ(fake_->Log(), Lines{"ReadSetting 515"});
}

// ---- measurements ----------------------------------------------------------------------

TEST_F(DeviceTest, MeasurementTextKindsOnFailure) {
  // The failure given without a number hits every measurement read the four getters make, which
  // shows each getter's own handling of the text on failure.
  fake_->Fail("ReadMeasurement", kErrUnreachable);
  std::string deviation = "old", pfc = "old", cton = "old", info = "old";
  EXPECT_EQ(ferolo_.GetDeviation(deviation), kErrUnreachable);
  EXPECT_EQ(ferolo_.GetPfc(pfc), kErrUnreachable);
  EXPECT_EQ(dorvex_.GetCToN(cton), kErrUnreachable);
  EXPECT_EQ(dorvex_.GetAudioInfo(info, 1), kErrUnreachable);
  EXPECT_EQ(deviation, "old");  // kept
  EXPECT_EQ(pfc, "");           // emptied
  EXPECT_EQ(cton, "");          // the (empty) value
  EXPECT_EQ(info, "");
}

// Each number is answered with ten times itself, so 300 must give "3000"; a getter reading the
// wrong number gets no stored value and fails.
TEST_F(DeviceTest, MeasurementTextsReadTheirNumbers) {
  const struct {
    int32_t number;
    std::function<int(TFeroloDevice&, TDorvexDevice&, std::string&)> call;
  } cases[] = {
      {300, [](auto& f, auto&, auto& t) { return f.GetDeviation(t); }},
      {302, [](auto& f, auto&, auto& t) { return f.GetSignalStrength(t); }},
      {303, [](auto& f, auto&, auto& t) { return f.GetPfc(t); }},
      {544, [](auto&, auto& d, auto& t) { return d.GetCToN(t); }},
      {545, [](auto&, auto& d, auto& t) { return d.GetBer(t); }},
      {546, [](auto&, auto& d, auto& t) { return d.GetTsRate(t); }},
      {569, [](auto&, auto& d, auto& t) { return d.GetAudioInfo(t, 2); }},
  };
  for (const auto& c : cases) {
    fake_->SetMeasurement(c.number, Variant::I4(c.number * 10));
    std::string text;
    EXPECT_EQ(c.call(ferolo_, dorvex_, text), 0) << c.number;
    EXPECT_EQ(text, std::to_string(c.number * 10)) << c.number;
  }
}

// Audio levels are two measurements, 298 left and 299 right, one answered as text and one as a
// number, both given as their decimal text.
TEST_F(DeviceTest, MeasurementPairs) {
  fake_->SetMeasurement(298, Variant::Bstr("-12"));
  fake_->SetMeasurement(299, Variant::I2(-13));
  std::string left = "l", right = "r";
  EXPECT_EQ(ferolo_.GetAudioLevel(left, right), 0);
  EXPECT_EQ(left, "-12");
  EXPECT_EQ(right, "-13");

  // The left value is taken before the right read fails, so left changes while right keeps its old
  // text and the code is the failure's.
  fake_->SetMeasurement(561, Variant::I2(40));  // channel 2 left; right missing
  left = "l", right = "r";
  EXPECT_EQ(dorvex_.GetAudioVolume(left, right, 2), kErrUnreachable);
  EXPECT_EQ(left, "40");
  EXPECT_EQ(right, "r");

  fake_->ClearLog();
  left = "l", right = "r";
  // The left read fails first, so the right one is never asked for and both texts stay as they
  // were.
  EXPECT_EQ(dorvex_.GetAudioVolume(left, right, 3), kErrUnreachable);  // left 562 missing
  EXPECT_EQ(left, "l");
  EXPECT_EQ(right, "r");
  EXPECT_EQ(fake_->Log(), Lines{"ReadMeasurement 562"});
}

// ---- service ids -------------------------------------------------------------------------

TEST_F(DeviceTest, ServiceIdsEndAtTheFirstFailedRead) {
  // The first id comes from 547 and the rest from repeated reads of 548; the second 548 read
  // fails, ending the list with code 0 and "~" between the ids.
  fake_->SetMeasurement(547, Variant::I4(17));
  fake_->SetMeasurementSequence(548, {{0, Variant::I4(42)}, {kErrUnreachable, Variant()}});
  std::string text;
  EXPECT_EQ(dorvex_.GetServiceIds(text), 0);
  EXPECT_EQ(text, "17~42");
}

// Even a failing first read gives code 0, with the text emptied.
TEST_F(DeviceTest, NoServicesGiveTheEmptyText) {
  std::string text = "x";
  EXPECT_EQ(dorvex_.GetServiceIds(text), 0);
  EXPECT_EQ(text, "");
}

// The third read of 548 answers 1, the first id again, so the list stops before adding it.
TEST_F(DeviceTest, AListThatWrapsRoundEndsBeforeTheFirstIdRepeats) {
  fake_->SetMeasurement(547, Variant::I4(1));
  fake_->SetMeasurementSequence(548, {{0, Variant::I4(2)}, {0, Variant::I4(3)}, {0, Variant::I4(1)}});
  std::string text;
  EXPECT_EQ(dorvex_.GetServiceIds(text), 0);
  EXPECT_EQ(text, "1~2~3");
}

// 548 answers 7 for ever, so only the cap ends the loop: one read of 547 plus the 548 reads make
// kMaxServiceIds log lines in all.
TEST_F(DeviceTest, AnEndlessListIsCut) {
  fake_->SetMeasurement(547, Variant::I4(1));
  fake_->SetMeasurement(548, Variant::I4(7));  // answers for ever
  std::string text;
  EXPECT_EQ(dorvex_.GetServiceIds(text), 0);
  // kMaxServiceIds ids joined by "~" give one separator fewer than ids.
  EXPECT_EQ(fake_->Log().size(), static_cast<size_t>(TDorvexDevice::kMaxServiceIds));
  EXPECT_EQ(std::count(text.begin(), text.end(), '~'), TDorvexDevice::kMaxServiceIds - 1);
}

// ---- RDS -----------------------------------------------------------------------------------

class RdsTest : public DeviceTest {
 protected:
  // The clock counts days, so one second is 1/86400 of a day; the fixed start 46000.5 is such a
  // day count.
  static constexpr double kSecond = 1.0 / 86400;
  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>(46000.5);
  ScopedClock scoped_{clock_};
  TRds rds_;
  // Each read is one log line, so the log size counts the measurements read.
  size_t Reads() const { return fake_->Log().size(); }
};

// With no stored measurements every read fails, yet ReadRds answers 0, gives -1 for each number
// and "" for each text, and stamps both read times with the clock's now.
TEST_F(RdsTest, ASilentTunerGetsEmptyValuesAndBothReadTimes) {
  EXPECT_EQ(ferolo_.ReadRds(rds_, 10, 60), 0);
  for (int index : {TRds::kTA, TRds::kTP, TRds::kDI, TRds::kMS, TRds::kPI, TRds::kPTY}) {
    EXPECT_EQ(rds_.GetInt(index), -1) << index;
  }
  for (int index : {TRds::kPS, TRds::kRT, TRds::kDate, TRds::kTime}) EXPECT_EQ(rds_.GetText(index), "") << index;
  EXPECT_EQ(rds_.GetFullReadTime(), clock_->Now());
  EXPECT_EQ(rds_.GetPartReadTime(), clock_->Now());
  // The full group is 288 to 290 and the part group 291 to 297, read in that order.
  EXPECT_EQ(fake_->Log(), (Lines{"ReadMeasurement 288", "ReadMeasurement 289", "ReadMeasurement 290",
                                 "ReadMeasurement 291", "ReadMeasurement 292", "ReadMeasurement 293",
                                 "ReadMeasurement 294", "ReadMeasurement 295", "ReadMeasurement 296",
                                 "ReadMeasurement 297"}));
}

// 289 answers "D3C2", which has no decimal number, so PI stays -1; texts are kept as read,
// trailing blank included.
TEST_F(RdsTest, StoresTheValuesReadAndTakesNoTextForANumber) {
  fake_->SetMeasurement(288, Variant::I4(1));
  fake_->SetMeasurement(289, Variant::Bstr("D3C2"));  // no decimal number
  fake_->SetMeasurement(290, Variant::I4(10));
  fake_->SetMeasurement(293, Variant::Bstr("KORVANE "));
  fake_->SetMeasurement(295, Variant::Bstr("Radiotext"));
  ferolo_.ReadRds(rds_, 10, 60);
  EXPECT_EQ(rds_.GetInt(TRds::kTP), 1);
  EXPECT_EQ(rds_.GetInt(TRds::kPI), -1);
  EXPECT_EQ(rds_.GetInt(TRds::kPTY), 10);
  EXPECT_EQ(rds_.GetText(TRds::kPS), "KORVANE ");
  EXPECT_EQ(rds_.GetText(TRds::kRT), "Radiotext");
}

// Called with a part age of 10 s and a full age of 60 s; a group is read only when its read time
// lies further off than its age.
TEST_F(RdsTest, EachGroupIsReadOnlyWhenOlderThanItsAge) {
  ferolo_.ReadRds(rds_, 10, 60);
  fake_->ClearLog();
  clock_->Advance(10 * kSecond);  // exactly the part age: not older
  ferolo_.ReadRds(rds_, 10, 60);
  EXPECT_EQ(Reads(), 0u);
  clock_->Advance(1 * kSecond);  // 11 s: the part group only
  ferolo_.ReadRds(rds_, 10, 60);
  // At 11 s only the part group of seven reads, starting at 291, is due.
  EXPECT_EQ(Reads(), 7u);
  EXPECT_EQ(fake_->Log().front(), "ReadMeasurement 291");
  fake_->ClearLog();
  clock_->Advance(50 * kSecond);  // 61 s after the full read, 50 s after the part read
  ferolo_.ReadRds(rds_, 10, 60);
  // At 61 s both groups are due again, giving all ten reads.
  EXPECT_EQ(Reads(), 10u);
}

// A full read time 120 s ahead lies further off than 60 s, so the full group is read; a part time
// 5 s ahead lies within 10 s, so that group is not.
TEST_F(RdsTest, AReadTimeInTheFutureCountsToo) {
  rds_.SetFullReadTime(clock_->Now() + 120 * kSecond);
  rds_.SetPartReadTime(clock_->Now() + 5 * kSecond);
  ferolo_.ReadRds(rds_, 10, 60);
  EXPECT_EQ(fake_->Log(), (Lines{"ReadMeasurement 288", "ReadMeasurement 289", "ReadMeasurement 290"}));
}

// ---- base operations --------------------------------------------------------------------

TEST_F(DeviceTest, ConnectStopsAtAFailedOpen) {
  // Connect opens the interface and then switches remote mode on; a failed open returns its code
  // before the switch is tried.
  EXPECT_EQ(ferolo_.Connect(), 0);
  EXPECT_EQ(fake_->Log(), (Lines{"Open", "SetRemoteMode 1"}));
  fake_->ClearLog();
  fake_->Fail("Open", kErrUnreachable);
  EXPECT_EQ(ferolo_.Connect(), kErrUnreachable);
  EXPECT_EQ(fake_->Log(), Lines{"Open"});
}

// A failing remote switch returns the fake's code 7 from Connect.
TEST_F(DeviceTest, ConnectReturnsAFailedRemoteSwitch) {
  fake_->Fail("SetRemoteMode", 7);
  EXPECT_EQ(ferolo_.Connect(), 7);
}

// With no interface, every call answers kErrNoAccess; GetRemoteMode gives false and reports the
// code through its pointer.
TEST(DeviceWithoutInterface, AnswersNoAccess) {
  TFeroloDevice device(nullptr);
  std::string text;
  EXPECT_EQ(device.Connect(), kErrNoAccess);
  EXPECT_EQ(device.GetFrequency(text), kErrNoAccess);
  EXPECT_EQ(device.SetName("x"), kErrNoAccess);
  EXPECT_EQ(device.ActivatePreset(64), kErrNoAccess);
  int error = 0;
  EXPECT_FALSE(device.GetRemoteMode(&error));
  EXPECT_EQ(error, kErrNoAccess);
}

// The device holds its own share of the interface, so dropping the caller's pointer leaves it
// alive and the read still returns 9060.
TEST(DeviceLifetime, KeepsItsInterfaceWhenTheOwnerDropsIt) {
  auto fake = std::make_shared<FakeInterface>();
  fake->SetSetting(258, Variant::I2(9060));
  std::weak_ptr<FakeInterface> watch = fake;
  TFeroloDevice device(fake);
  fake.reset();  // the tuner got a new interface, or was deleted
  ASSERT_FALSE(watch.expired());
  std::string text;
  EXPECT_EQ(device.GetFrequency(text), 0);
  EXPECT_EQ(text, "9060");
}

}  // namespace
}  // namespace korvane
