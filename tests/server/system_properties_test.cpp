// "system get" and "system set": values in force, ini keys, checks.
#include "server/system_properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/line_format.h"
#include "platform/ini_file.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// The settings in force of a service that has just read a default ini.
class FakeSettings : public TSystemSettings {
 public:
  // The public fields hold the values in force. They start at the defaults of a fresh ini, and
  // only the settings' own setters and `take` change them.
  explicit FakeSettings(const std::string& path) : ini_(path) {}

  double PrepareTime() override { return prepare_days; }
  void SetPrepareTime(double days) override { prepare_days = days; }
  int TcpPortInForce() override { return tcp_port; }
  int PollDelay() override { return poll_delay; }
  void SetPollDelay(int milliseconds) override { poll_delay = milliseconds; }
  double CacheTunerDataTime() override { return caching_days; }
  void SetCacheTunerDataTime(double days) override { caching_days = days; }
  int SnmpTimeoutInForce() override { return snmp_timeout; }
  // The write runs inside an IniBatch. If the write or the commit throws IniWriteError, the method
  // returns false before `take` runs, so a value is only put in force after it has been stored.
  bool StoreSetting(const std::function<void(IniFile& ini)>& write, std::function<void()> take) override {
    try {
      IniBatch batch(ini_);
      write(ini_);
      batch.Commit();
    } catch (const IniWriteError&) {
      return false;
    }
    if (take) take();
    return true;
  }
  IniFile& Ini() { return ini_; }

  double prepare_days = 0.0007;
  int tcp_port = 54321;
  int poll_delay = 1000;
  // 60 minutes expressed in days (1/24).
  double caching_days = 60.0 / 60 / 24;
  int snmp_timeout = 1000;

 private:
  IniFile ini_;
};

class SystemPropertiesTest : public ::testing::Test {
 protected:
  // Fails the test unless the code is kCodeOk, and returns the reply value as text.
  std::string Get(const std::string& property) {
    const SystemGetResult result = SystemGet(settings_, property);
    EXPECT_EQ(result.code, kCodeOk) << property;
    return result.value;
  }
  // The key as a fresh reader of the file sees it.
  std::string OnDisk(const std::string& key) {
    return IniFile(dir_.File("Korvane.ini")).ReadString("global", key, "<missing>");
  }

  test::TempDir dir_;
  // Declared after dir_, so the temp dir exists before FakeSettings builds its path.
  FakeSettings settings_{dir_.File("Korvane.ini")};
};

TEST_F(SystemPropertiesTest, DefaultsReadInWireUnits) {
  EXPECT_EQ(Get("prepare time"), "60");  // 0.0007 days are 60.48 s
  EXPECT_EQ(Get("tcp port"), "54321");
  EXPECT_EQ(Get("poll delay"), "1000");
  // 1/24 day is sent as 60 minutes.
  EXPECT_EQ(Get("tuner data caching time"), "60");
  EXPECT_EQ(Get("snmp timeout"), "1000");
  EXPECT_EQ(Get("PREPARE Time"), "60");  // the property is taken in lower case
}

TEST_F(SystemPropertiesTest, UnknownPropertiesAnswer401) {
  // A hyphen, an empty name, a doubled space or a trailing space all make the name unknown; no
  // spaces are trimmed or merged.
  for (const char* name : {"prepare-time", "", "tcp  port", "prepare time "}) {
    EXPECT_EQ(SystemGet(settings_, name).code, kCodeUnknownCommand) << name;
    EXPECT_EQ(SystemSet(settings_, name, 5), kCodeUnknownCommand) << name;
  }
}

// A null `stored` skips the text check on disk. Prepare_Time is stored as a fraction of days and
// is checked numerically after the loop.
struct SetCase {
  const char* property;
  int32_t value;
  const char* key;
  const char* stored;      // text of the key on disk
  const char* read_back;   // system get afterwards
};

TEST_F(SystemPropertiesTest, SetStoresTheIniKeyAndAppliesWhatTakesEffectAtOnce) {
  // TCP port and SNMP timeout are written to disk but read back their old values, since they take
  // effect at the next start; poll delay and caching time take effect at once.
  const std::vector<SetCase> cases = {
      {"prepare time", 120, "Prepare_Time", nullptr, "120"},
      {"tcp port", 4000, "TCP_Port", "4000", "54321"},        // next start
      {"tcp port", 65535, "TCP_Port", "65535", "54321"},
      {"poll delay", 250, "Poll_Delay", "250", "250"},
      {"tuner data caching time", 0, "Tuner_Data_Caching_Time", "0", "0"},
      {"tuner data caching time", -1, "Tuner_Data_Caching_Time", "-1", "-1"},
      {"snmp timeout", 3000, "SNMP_Timeout", "3000", "1000"},  // next start
  };
  for (const SetCase& c : cases) {
    EXPECT_EQ(SystemSet(settings_, c.property, c.value), kCodeOk) << c.property;
    if (c.stored) {
      EXPECT_EQ(OnDisk(c.key), c.stored) << c.property;
    }
    EXPECT_EQ(Get(c.property), c.read_back) << c.property;
  }
  // Prepare_Time holds days; read back they give the seconds sent.
  EXPECT_NEAR(IniFile(dir_.File("Korvane.ini")).ReadFloat("global", "Prepare_Time", 0) * 86400, 120, 1e-6);
  // 120 s sent become 120/86400 days in force.
  EXPECT_DOUBLE_EQ(settings_.prepare_days, 120.0 / 86400);
  EXPECT_EQ(settings_.poll_delay, 250);
  EXPECT_LT(settings_.caching_days, 0);  // no age limit
}

TEST_F(SystemPropertiesTest, RefusedValuesChangeNothing) {
  // Refused are a prepare time, poll delay or SNMP timeout of zero or less, and a TCP port outside
  // 1..65535. The caching time is not listed here, because 0 and -1 are taken above.
  const std::vector<std::pair<const char*, int32_t>> refused = {
      {"prepare time", 0},  {"prepare time", -5}, {"tcp port", 0},       {"tcp port", 65536},
      {"tcp port", 70000},  {"tcp port", -1},     {"poll delay", 0},     {"poll delay", -100},
      {"snmp timeout", 0},  {"snmp timeout", -1},
  };
  for (const auto& [property, value] : refused) {
    EXPECT_EQ(SystemSet(settings_, property, value), kCodeSystemSetFailed) << property << " " << value;
  }
  for (const char* key : {"Prepare_Time", "TCP_Port", "Poll_Delay", "SNMP_Timeout"}) {
    EXPECT_EQ(OnDisk(key), "<missing>") << key;
  }
  EXPECT_EQ(Get("prepare time"), "60");
  EXPECT_EQ(Get("poll delay"), "1000");
}

TEST_F(SystemPropertiesTest, AValueThatCannotBeStoredIsNotTaken) {
  settings_.Ini().SetReplaceHookForTest([](const std::string&) { return false; });
  EXPECT_EQ(SystemSet(settings_, "poll delay", 300), kCodeSystemSetFailed);
  EXPECT_EQ(SystemSet(settings_, "prepare time", 300), kCodeSystemSetFailed);
  EXPECT_EQ(settings_.poll_delay, 1000);
  EXPECT_DOUBLE_EQ(settings_.prepare_days, 0.0007);
  // The failed batch leaves the in-memory ini without the key as well.
  EXPECT_EQ(settings_.Ini().ReadString("global", "Poll_Delay", "<missing>"), "<missing>");
}

// The number of days times the units per day is rounded half to even: 0.0007×86400 = 60.48 gives
// 60, 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Values too large for the range are clamped to
// INT64_MAX or INT64_MIN.
TEST(DaysToWholeUnits, RoundsHalfToEvenAndHoldsAtTheEnds) {
  EXPECT_EQ(DaysToWholeUnits(0.0007, 86400), 60);
  EXPECT_EQ(DaysToWholeUnits(2.5 / 86400, 86400), 2);
  EXPECT_EQ(DaysToWholeUnits(3.5 / 1440, 1440), 4);
  EXPECT_EQ(DaysToWholeUnits(-2.5 / 1440, 1440), -2);
  EXPECT_EQ(DaysToWholeUnits(1e300, 86400), INT64_MAX);
  EXPECT_EQ(DaysToWholeUnits(-1e300, 86400), INT64_MIN);
}

}  // namespace
}  // namespace korvane
