// "system get" and "system set" over loopback TCP: values in force, the ini
// file, refused values, and what a restart of the service takes over.
#include "server/service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "support/test_service.h"
#include "tests/server/qt_environment.h"
#include "tests/server/service_client.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::ServiceClient;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

class SystemSettingsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestService::Options options;
    options.start = false;
    // The ini holds only the version key, so every setting starts at its default and any key the
    // tests look for later is absent unless a set wrote it. The service is created stopped because
    // StartAndConnect also serves the restart in the second test.
    server_ = std::make_unique<test::TestService>("[global]\r\nIniVersion=1.3\r\n", options);
    service_ = &server_->Service();
    ini_path_ = server_->IniPath();
    StartAndConnect();
  }
  void TearDown() override { server_.reset(); }
  void StartAndConnect() {
    ASSERT_TRUE(service_->StartServer());
    client_ = std::make_unique<ServiceClient>();
    ASSERT_TRUE(client_->Connect(service_->ListeningPort()));
  }
  // The reply without its AnswerId item.
  std::string Ask(const std::string& command, const std::string& property, const std::string& value = "") {
    // Builds a request such as `system set "Property=poll delay" "Value=250"`; an empty value
    // leaves out the Value item entirely, so the refused case with "" sends no value at all.
    std::string request = command + " \"Property=" + property + "\"";
    if (!value.empty()) request += " \"Value=" + value + "\"";
    std::string reply = client_->Request(request);
    const size_t id = reply.find(" \"AnswerId=");
    // Cuts from the space before the item to its closing quote, which is the first quote after id
    // + 2. Example: for `200 "AnswerId=5" "Value=60"`, id is 3 and the closing quote is at 15, so
    // 13 characters go and `200 "Value=60"` is left. A reply without the item is returned as it
    // came.
    if (id != std::string::npos) reply.erase(id, reply.find('"', id + 2) + 1 - id);
    return reply;
  }
  std::string Get(const std::string& property) { return Ask("system get", property); }
  std::string Set(const std::string& property, const std::string& value) { return Ask("system set", property, value); }
  std::string OnDisk(const std::string& key) { return IniFile(ini_path_).ReadString("global", key, "<missing>"); }

  std::unique_ptr<test::TestService> server_;
  // Points into server_ and does not own it; it is valid only until TearDown resets server_.
  TSrvMain* service_ = nullptr;
  std::string ini_path_;
  std::unique_ptr<ServiceClient> client_;
};

// Property names match regardless of case but must be spelled with spaces: the hyphenated form is
// an unknown subcommand (401), not a refused value.
TEST_F(SystemSettingsServiceTest, GetAnswersTheDefaultsInWireUnits) {
  EXPECT_EQ(Get("prepare time"), "200 \"Value=60\"");
  EXPECT_EQ(Get("Poll Delay"), "200 \"Value=1000\"");
  EXPECT_EQ(Get("tuner data caching time"), "200 \"Value=60\"");
  EXPECT_EQ(Get("SNMP TIMEOUT"), "200 \"Value=1000\"");
  // The port is not a fixed default; it is whatever the running service listens on.
  EXPECT_EQ(Get("tcp port"), "200 \"Value=" + std::to_string(service_->TcpPortInForce()) + "\"");
  EXPECT_EQ(Get("prepare-time"), "401 \"Error=unknown command/subcommand\"");
}

TEST_F(SystemSettingsServiceTest, SetIsStoredAndTakesEffectAsEachSettingDoes) {
  const std::string port_in_force = Get("tcp port");
  // Every set answers a bare 200. How soon it takes effect differs by setting: prepare time, poll
  // delay and caching time apply at once, while tcp port and snmp timeout keep their old values
  // until the next start.
  EXPECT_EQ(Set("prepare time", "120"), "200");
  EXPECT_EQ(Set("tcp port", "4000"), "200");
  EXPECT_EQ(Set("poll delay", "250"), "200");
  EXPECT_EQ(Set("tuner data caching time", "-1"), "200");
  EXPECT_EQ(Set("snmp timeout", "3000"), "200");

  EXPECT_EQ(Get("prepare time"), "200 \"Value=120\"");
  EXPECT_EQ(Get("tcp port"), port_in_force);  // until the next start
  EXPECT_EQ(Get("poll delay"), "200 \"Value=250\"");
  EXPECT_EQ(service_->PollDelay(), 250);
  EXPECT_EQ(Get("tuner data caching time"), "200 \"Value=-1\"");
  EXPECT_LT(service_->CacheTunerDataTime(), 0);
  EXPECT_EQ(Get("snmp timeout"), "200 \"Value=1000\"");  // until the next start

  EXPECT_EQ(OnDisk("TCP_Port"), "4000");
  EXPECT_EQ(OnDisk("Poll_Delay"), "250");
  EXPECT_EQ(OnDisk("Tuner_Data_Caching_Time"), "-1");
  EXPECT_EQ(OnDisk("SNMP_Timeout"), "3000");
  // Prepare time goes over the wire in seconds but is stored as a fraction of a day: 120 s is
  // written as 120 / 86400 ≈ 0.001389.
  EXPECT_NEAR(IniFile(ini_path_).ReadFloat("global", "Prepare_Time", 0) * 86400, 120, 1e-6);

  // The restart reads the ini again, which is how the stored snmp timeout comes into force while
  // the other settings keep their values.
  service_->StopServer();
  StartAndConnect();
  EXPECT_EQ(Get("snmp timeout"), "200 \"Value=3000\"");
  EXPECT_EQ(Get("prepare time"), "200 \"Value=120\"");
  EXPECT_EQ(Get("poll delay"), "200 \"Value=250\"");
  EXPECT_EQ(Get("tuner data caching time"), "200 \"Value=-1\"");
}

TEST_F(SystemSettingsServiceTest, RefusedValuesAnswer410AndChangeNothing) {
  // Covers zero, negative and non-numeric prepare times, ports of 0 and at or above 65536, a zero
  // or absent poll delay, and a negative snmp timeout; a negative value is still accepted for
  // caching time in the previous test.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"prepare time", "0"}, {"prepare time", "-60"}, {"prepare time", "abc"}, {"tcp port", "0"},
      {"tcp port", "70000"}, {"tcp port", "65536"},   {"poll delay", "0"},     {"poll delay", ""},
      {"snmp timeout", "-1"},
  };
  for (const auto& [property, value] : refused) {
    EXPECT_EQ(Set(property, value), "410 \"Error=could not set given system setting\"") << property << "=" << value;
  }
  EXPECT_EQ(Set("tcp-port", "4000"), "401 \"Error=unknown command/subcommand\"");
  // "<missing>" shows that no refused set wrote a key, because the ini started with none of them.
  for (const char* key : {"Prepare_Time", "TCP_Port", "Poll_Delay", "SNMP_Timeout"}) {
    EXPECT_EQ(OnDisk(key), "<missing>") << key;
  }
  EXPECT_EQ(Get("prepare time"), "200 \"Value=60\"");
  EXPECT_EQ(Get("poll delay"), "200 \"Value=1000\"");
}

}  // namespace
}  // namespace korvane
