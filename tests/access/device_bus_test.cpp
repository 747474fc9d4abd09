// Typed accessors of both families over the real bus control and the bus
// simulator: each accessor reaches its bus setting or measurement id, in
// the live settings or the stored preset it names.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/bus_fixture.h"
#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/interface_errors.h"

namespace korvane {
namespace {

// Every test runs between SetUpBus and TearDownBus, so Bus(kFerolo), Bus(kDorvex) and sim() all
// refer to the bus set up for that test.
class DeviceOnTheBus : public ::testing::Test, public test::BusFixture {
 protected:
  void SetUp() override { SetUpBus(); }
  void TearDown() override { TearDownBus(); }
};

// One setter case: the label shown on failure, the setter called on whichever device it needs, and
// the address, preset and bus id under which the simulator must afterwards hold exactly the stored
// value.
struct BusWrite {
  const char* what;
  std::function<int(TFeroloDevice&, TDorvexDevice&)> call;
  int address;
  // Zero where the setter was called without a preset number, as in "fm name". The Dorvex cases
  // keep zero even when they pass a second argument, because that argument is an audio channel.
  uint16_t preset;
  uint16_t bus_id;
  VekValue stored;
};

TEST_F(DeviceOnTheBus, SettersWriteTheirBusIds) {
  TFeroloDevice ferolo(Bus(kFerolo));
  TDorvexDevice dorvex(Bus(kDorvex));
  ASSERT_EQ(ferolo.Connect(), 0);
  ASSERT_EQ(dorvex.Connect(), 0);
  // Names are stored padded with blanks to eight characters and cut there, so "Radio" becomes
  // "Radio   " and "Radio Eins" becomes "Radio Ei". The FM frequency lands as int16_t, satellite
  // frequencies as int32_t, and the test tone as a plain bool.
  const BusWrite cases[] = {
      {"fm name", [](auto& f, auto&) { return f.SetName("Radio"); }, kFerolo, 0, 24, std::string("Radio   ")},
      {"fm name preset", [](auto& f, auto&) { return f.SetName("Radio Eins", 5); }, kFerolo, 5, 24,
       std::string("Radio Ei")},
      {"fm frequency preset", [](auto& f, auto&) { return f.SetFrequency(10170, 64); }, kFerolo, 64, 12,
       int16_t{10170}},
      {"fm input", [](auto& f, auto&) { return f.SetInput(2, 5); }, kFerolo, 5, 13, uint8_t{2}},
      {"fm display mode", [](auto& f, auto&) { return f.SetDisplayMode(1); }, kFerolo, 0, 0, uint8_t{1}},
      {"fm if mpx", [](auto& f, auto&) { return f.SetIfMpx(2); }, kFerolo, 0, 16, uint8_t{2}},
      {"fm stereo", [](auto& f, auto&) { return f.SetStereoTreshhold(30, 64); }, kFerolo, 64, 17, uint8_t{30}},
      {"fm test tone", [](auto& f, auto&) { return f.SetTestTone(true); }, kFerolo, 0, 22, true},
      {"sat name", [](auto&, auto& d) { return d.SetName("News"); }, kDorvex, 0, 35, std::string("News    ")},
      {"sat headphone", [](auto&, auto& d) { return d.SetHeadphone(1); }, kDorvex, 0, 12, uint8_t{1}},
      {"sat frequency", [](auto&, auto& d) { return d.SetFrequency(11778000); }, kDorvex, 0, 13,
       int32_t{11778000}},
      {"sat lo", [](auto&, auto& d) { return d.SetLoFrequency(10600000); }, kDorvex, 0, 14, int32_t{10600000}},
      {"sat lnb", [](auto&, auto& d) { return d.UpdateLnb(2); }, kDorvex, 0, 15, uint8_t{2}},
      {"sat polarisation", [](auto&, auto& d) { return d.SetPolarisation(1); }, kDorvex, 0, 16, uint8_t{1}},
      {"sat demod mode", [](auto&, auto& d) { return d.UpdateDemodMode(1); }, kDorvex, 0, 17, uint8_t{1}},
      {"sat demod rate", [](auto&, auto& d) { return d.UpdateDemodRate(22000); }, kDorvex, 0, 18, int32_t{22000}},
      {"sat puncture", [](auto&, auto& d) { return d.SetDemodPunctureRate(4); }, kDorvex, 0, 19, uint8_t{4}},
      {"sat audio mode 2", [](auto&, auto& d) { return d.SetAudioMode(1, 2); }, kDorvex, 0, 21, uint8_t{1}},
      {"sat audio level 3", [](auto&, auto& d) { return d.SetAudioLevel(-6, 3); }, kDorvex, 0, 25, int16_t{-6}},
      {"sat audio out 1", [](auto&, auto& d) { return d.SetAudioOut(3, 1); }, kDorvex, 0, 26, uint8_t{3}},
      {"sat pid 2", [](auto&, auto& d) { return d.SetAudioPidmodePid(101, 2); }, kDorvex, 0, 30, int16_t{101}},
  };
  // Each case checks both the return code and the simulator's copy, so a setter that returns 0
  // without reaching the expected bus id still fails.
  for (const BusWrite& c : cases) {
    EXPECT_EQ(c.call(ferolo, dorvex), 0) << c.what;
    EXPECT_EQ(sim().Setting(c.address, c.preset, c.bus_id), std::optional<VekValue>(c.stored)) << c.what;
  }
}

// The writes go to preset 5 only. The reads without a preset then return the simulator's starting
// live values (9870, "Ferolo", 40), which shows that the preset writes left the live settings
// alone. The name comes back as "Jazz" without the padding it is stored with, and a test tone of
// true reads as "1".
TEST_F(DeviceOnTheBus, FmGettersReadLiveAndStoredPresets) {
  TFeroloDevice device(Bus(kFerolo));
  ASSERT_EQ(device.Connect(), 0);
  ASSERT_EQ(device.SetName("Jazz", 5), 0);
  ASSERT_EQ(device.SetFrequency(10440, 5), 0);
  ASSERT_EQ(device.SetTestTone(true, 5), 0);
  std::string text;
  EXPECT_EQ(device.GetName(text, 5), 0);
  EXPECT_EQ(text, "Jazz");
  EXPECT_EQ(device.GetFrequency(text, 5), 0);
  EXPECT_EQ(text, "10440");
  EXPECT_EQ(device.GetTestTone(text, 5), 0);
  EXPECT_EQ(text, "1");
  EXPECT_EQ(device.GetFrequency(text), 0);
  EXPECT_EQ(text, "9870");
  EXPECT_EQ(device.GetName(text), 0);
  EXPECT_EQ(text, "Ferolo");
  EXPECT_EQ(device.GetStereoTreshhold(text), 0);
  EXPECT_EQ(text, "40");
  EXPECT_EQ(device.GetDeviceType(text), 0);
  EXPECT_EQ(text, "Ferolo");
}

// Nothing is written first: every value read here is one the simulator supplies on its own. The PS
// text keeps its trailing blank, unlike the name read in the test above.
TEST_F(DeviceOnTheBus, FmMeasurementsAndRds) {
  TFeroloDevice device(Bus(kFerolo));
  ASSERT_EQ(device.Connect(), 0);
  std::string text, left, right;
  EXPECT_EQ(device.GetSignalStrength(text), 0);
  EXPECT_EQ(text, "45");
  EXPECT_EQ(device.GetDeviation(text), 0);
  EXPECT_EQ(text, "75");
  EXPECT_EQ(device.GetPfc(text), 0);
  EXPECT_EQ(text, "1");
  EXPECT_EQ(device.GetAudioLevel(left, right), 0);
  EXPECT_EQ(left, "-12");
  EXPECT_EQ(right, "-13");
  TRds rds;
  EXPECT_EQ(device.ReadRds(rds, 10, 60), 0);
  EXPECT_EQ(rds.GetInt(TRds::kPI), 0xD312);
  EXPECT_EQ(rds.GetInt(TRds::kPTY), 10);
  EXPECT_EQ(rds.GetInt(TRds::kTP), 1);
  EXPECT_EQ(rds.GetText(TRds::kPS), "KORVANE ");
  EXPECT_EQ(rds.GetText(TRds::kRT), "Korvane radio text: the quick brown fox jumps over the lazy dog!");
  EXPECT_EQ(rds.GetText(TRds::kDate), "14.12.2026");
}

// Read-only checks against the simulator's starting Dorvex values. GetAudioOut and GetAudioVolume
// take an audio channel, and the service ids arrive as one text joined by '~'.
TEST_F(DeviceOnTheBus, SatelliteGettersAndMeasurements) {
  TDorvexDevice device(Bus(kDorvex));
  ASSERT_EQ(device.Connect(), 0);
  std::string text, left, right;
  EXPECT_EQ(device.GetFrequency(text), 0);
  EXPECT_EQ(text, "11836");
  EXPECT_EQ(device.GetLoFrequency(text), 0);
  EXPECT_EQ(text, "9750");
  EXPECT_EQ(device.GetDemodPunctureRate(text), 0);
  EXPECT_EQ(text, "3");
  EXPECT_EQ(device.GetAudioOut(text, 3), 0);
  EXPECT_EQ(text, "1");
  EXPECT_EQ(device.GetCToN(text), 0);
  EXPECT_EQ(text, "95");
  EXPECT_EQ(device.GetBer(text), 0);
  EXPECT_EQ(text, "12");
  EXPECT_EQ(device.GetTsRate(text), 0);
  EXPECT_EQ(text, "38000");
  EXPECT_EQ(device.GetAudioVolume(left, right, 2), 0);
  EXPECT_EQ(left, "-20");
  EXPECT_EQ(right, "-21");
  EXPECT_EQ(device.GetAudioInfo(text, 1), 0);
  EXPECT_EQ(text, "MPEG-1 Layer II 192 kbit/s stereo");
  EXPECT_EQ(device.GetServiceIds(text), 0);
  EXPECT_EQ(text, "28106~28107~28108");
}

// After last_command is cleared, updating to the 11836 the device already holds leaves the read
// query as the last command seen. This shows that an unchanged value sends no write after the
// read.
TEST_F(DeviceOnTheBus, AnUpdateOfTheSameValueSendsNoWrite) {
  TDorvexDevice device(Bus(kDorvex));
  ASSERT_EQ(device.Connect(), 0);
  sim().WithDevice(kDorvex, [](SimDevice& d) { d.last_command.clear(); });
  EXPECT_EQ(device.UpdateFrequency(11836), 0);
  std::string last;
  sim().WithDevice(kDorvex, [&](SimDevice& d) { last = d.last_command; });
  EXPECT_EQ(last, "VEKS?");
}

// kNobody has no device behind it, so both Connect and the later getter give kErrUnreachable. The
// getter still overwrites its output, turning "x" into "0".
TEST_F(DeviceOnTheBus, ATunerThatDoesNotAnswer) {
  TFeroloDevice device(Bus(kNobody));
  std::string text = "x";
  EXPECT_EQ(device.Connect(), kErrUnreachable);
  EXPECT_EQ(device.GetFrequency(text), kErrUnreachable);
  EXPECT_EQ(text, "0");
  EXPECT_FALSE(device.GetErrorText(kErrUnreachable).empty());
}

// Channels 0 and 4 are rejected with kErrAudioChannel before anything is sent, as the unchanged
// data frame count shows. The setter cases use channels 1 to 3.
TEST_F(DeviceOnTheBus, AWrongAudioChannelSendsNothing) {
  TDorvexDevice device(Bus(kDorvex));
  ASSERT_EQ(device.Connect(), 0);
  const int frames = sim().DataFrames(kDorvex);
  std::string text;
  EXPECT_EQ(device.GetAudioMode(text, 0), kErrAudioChannel);
  EXPECT_EQ(device.SetAudioLevel(5, 4), kErrAudioChannel);
  EXPECT_EQ(sim().DataFrames(kDorvex), frames);
}

}  // namespace
}  // namespace korvane
