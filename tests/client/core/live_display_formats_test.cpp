// The live display's texts as tables: PI, C/N and TS rate with a decimal
// comma, the PFC filter, signal strength, the colours of the RDS flags;
// and the texts of the satellite audio channels (service list, tab
// captions) and of the station name edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/dorvex_services.h"
#include "client/core/measurement_texts.h"
#include "client/widgets/station_name_edit.h"
#include "model/dorvex_audio.h"
#include "model/rds.h"

namespace korvane {
namespace {

TEST(MeasurementTexts, NumbersWithADecimalComma) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {FormatPi(255), "00FF"},
      {FormatPi(10), "000A"},
      {FormatPi(0xD312), "D312"},
      {FormatPi(0), ""},
      {FormatPi(-1), ""},
      {FormatCToN(123), "12,3 dB"},
      {FormatCToN(5), "0,5 dB"},
      {FormatCToN(0), "0,0 dB"},
      {FormatCToN(-5), "-0,5 dB"},   // sign and digits apart, not "0,-5 dB"
      {FormatCToN(-15), "-1,5 dB"},  // not "-1,-5 dB"
      {FormatTsRate(3850), "38,50 Mb/s"},
      {FormatTsRate(7), "0,07 Mb/s"},
      {FormatTsRate(38000), "380,00 Mb/s"},
      {FormatTsRate(-7), "-0,07 Mb/s"},
      {FormatFixedComma(INT32_MIN, 2), "-21474836,48"},
      {PfcText(0), "180/15 kHz"},
      {PfcText(1), "180/100 kHz"},
      {PfcText(2), "240/100 kHz"},
      {PfcText(3), ""},
      {PfcText(-1), ""},
      {SignalStrengthText("452"), "452 dBµV"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(MeasurementTexts, RdsFlagsAreGreenWhenSetAndWhiteLetteredWhenUnknown) {
  struct Case {
    int value;
    WinColor background, text;
  };
  const Case cases[] = {{1, 0x008000, 0x000000}, {0, 0xC0C0C0, 0x000000}, {-1, 0xC0C0C0, 0xFFFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(RdsFlagColors(c.value).background, c.background) << c.value;
    EXPECT_EQ(RdsFlagColors(c.value).text, c.text) << c.value;
  }
}

TEST(MeasurementTexts, AProgrammeTypeOutsideTheTableHasNoName) {
  TRds rds;
  rds.SetInt(TRds::kPTY, 9);
  EXPECT_EQ(rds.GetPtyName(-1), "Varied Speach");
  rds.SetInt(TRds::kPTY, -1);  // a failed read
  EXPECT_EQ(rds.GetPtyName(-1), "");
  rds.SetInt(TRds::kPTY, 32);
  EXPECT_EQ(rds.GetPtyName(-1), "");
}

TEST(ServiceList, OnlyEntriesFlaggedFalseAreOffered) {
  struct Case {
    std::string value;
    std::vector<std::string> offered;  // "<pid>=<name>"
  };
  const std::vector<Case> cases = {
      {"1,Radio Eins,4011,false~2,Test,4020,true", {"4011=Radio Eins"}},
      {" 1 , \"Radio, Zwei\" , 4012 , FALSE ", {"4012=Radio, Zwei"}},
      {"1,A,100,false~~2,B,200,false", {"100=A"}},  // the first empty entry ends the list
      {"1,A,100", {}},                               // fewer than four fields
      {"28106~28107", {}},                           // bare ids as a simple tuner gives them
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> offered;
    for (const OfferedService& service : ParseServiceIds(c.value)) offered.push_back(service.pid + "=" + service.name);
    EXPECT_EQ(offered, c.offered) << c.value;
  }
}

TEST(ServiceList, TabCaptionsShowModePidServiceOutputAndLevel) {
  const ServiceNames names{{"0", "(unbekannt)"}, {"4011", "Radio Eins"}};
  struct Case {
    int n, mode, level, out, pid;
    bool with_names;
    std::string caption;
  };
  const std::vector<Case> cases = {
      {1, 2, -3, 0, 4011, true, "1: 4011: Radio Eins, St/Dual, -3dBm"},
      {1, 2, -3, 0, 4011, false, "1: 4011, St/Dual, -3dBm"},  // the preset editor's tabs
      {2, 1, 0, 2, 4020, true, "2: 4020, Mono/L, 0dBm"},
      {3, 0, 0, 0, 4011, true, "3: Aus"},
      {3, -1, 0, 0, 4011, true, "3: Unverändert"},
      {2, 3, 5, 7, 32, true, "2: 32, , 5dBm"},
  };
  for (const Case& c : cases) {
    TDorvexAudio channel;
    channel.SetValue(TDorvexAudio::kMode, c.mode);
    channel.SetValue(TDorvexAudio::kLevel, c.level);
    channel.SetValue(TDorvexAudio::kOut, c.out);
    channel.SetValue(TDorvexAudio::kPidmodePid, c.pid);
    EXPECT_EQ(AudioTabCaption(c.n, channel, c.with_names ? &names : nullptr), c.caption);
  }
}

TEST(StationName, CharactersTheTunerCannotHoldShowAsStars) {
  EXPECT_EQ(FilterStationName("ab~c").toStdString(), "ab*c");
  EXPECT_EQ(FilterStationName("a\tb").toStdString(), "a*b");
  EXPECT_EQ(FilterStationName(QStringLiteral("Müll")).toStdString(), "M*ll");
  EXPECT_EQ(FilterStationName("Radio }").toStdString(), "Radio }");
}

}  // namespace
}  // namespace korvane
