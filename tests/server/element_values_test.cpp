// What the element commands take from a client: each value in the form the
// ini file keeps it, so a read before a restart and one after it answer the
// same; and a key a write leaves out keeps its value.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/line_client.h"
#include "support/server_ini_fixture.h"
#include "support/test_service.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

constexpr char kSatId[] = "snmp_10.0.0.5";

// A bus tuner, a satellite tuner on the network, a preset and a booking; no
// poll talks to the tuners.
std::string Ini() {
  test::ServerIniBuilder b;
  b.Global("IniVersion", "1.3").Global("Poll_Delay", "600000");
  b.Tuner(1, 1);
  b.Element("Tuner", kSatId,
            {{"Type", "dorvex"}, {"Name", "Sat"}, {"ComType", "snmp"}, {"Host", "10.0.0.5"}, {"Port", "1161"},
             {"readCommunity", "lesen"}, {"writeCommunity", "schreiben"}, {"SubType", "dorvex"}});
  b.Preset("p1");
  b.Booking("b1", "vek_1_1", "p1", "15.12.2026", "10:00:00", "11:00:00");
  return b.Text();
}

test::TestService::Options Quiet() {
  test::TestService::Options options;
  options.poll_steps = false;
  return options;
}

std::string ItemValue(const std::string& line, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("\"" + key + "=([^\"]*)\""))) return {};
  return match[1];
}

// The element's property list as `read` answers it.
std::string Read(test::LineClient& client, const std::string& object, const std::string& id) {
  const auto reply = client.Request("read \"CommandID=90\" \"Object=" + object + "\" \"ObjectId=" + id + "\"");
  EXPECT_TRUE(reply && reply->starts_with("200 ")) << reply.value_or("no reply");
  return reply.value_or("");
}

// Writes `items` with the element's present LastChanged; the reply.
std::string Write(test::LineClient& client, const std::string& object, const std::string& id,
                  const std::string& items) {
  const std::string stamp = ItemValue(Read(client, object, id), "LastChanged");
  const auto reply = client.Request("write \"Object=" + object + "\" \"ObjectId=" + id + "\" \"LastChanged=" +
                                    stamp + "\" " + items);
  return reply.value_or("no reply");
}

TEST(ElementValues, WhatAReadServesIsWhatARestartReadsBack) {
  struct Case {
    const char* object;
    const char* id;
    const char* items;
  } cases[] = {
      {"preset", "p1", "\"Name=  Radio 1  \" \"Comment=\tmit Tab\t\""},
      {"booking", "b1", R"("Name= Morgen " "StartTime=0,5000123" "EndTime=0,7500999" "PresetId= P1 ")"},
      {"tuner", kSatId, R"("ComType=snmp" "Sub Type= dorvexa " "readCommunity= lesen " "Comment= c ")"},
      {"tuner", "vek_1_1", R"("Name=Eins " "Comment=")"},
  };
  test::TestService server(Ini(), Quiet());
  ASSERT_TRUE(server.Started());
  std::vector<std::string> served;
  {
    auto client = server.Connect();
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
      const std::string reply = Write(*client, c.object, c.id, c.items);
      ASSERT_TRUE(reply.starts_with("200 ")) << c.object << " " << c.id << ": " << reply;
      served.push_back(Read(*client, c.object, c.id));
    }
  }
  EXPECT_EQ(ItemValue(served[0], "Name"), "Radio 1");
  EXPECT_EQ(ItemValue(served[1], "PresetId"), "p1");

  ASSERT_TRUE(server.Restart());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Read(*client, cases[i].object, cases[i].id), served[i]) << cases[i].object << " " << cases[i].id;
  }
}

// A network tuner written without "ComType" stays a network tuner, and its
// address keys the write leaves out keep their values.
TEST(ElementValues, AWriteWithoutComTypeKeepsTheTunersRoad) {
  test::TestService server(Ini(), Quiet());
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  for (const char* items : {R"("Name=Sat neu")", R"("Port=161")"}) {
    const std::string reply = Write(*client, "tuner", kSatId, items);
    EXPECT_TRUE(reply.starts_with("200 ")) << items << ": " << reply;
  }
  const std::string read = Read(*client, "tuner", kSatId);
  EXPECT_EQ(ItemValue(read, "Name"), "Sat neu");
  EXPECT_EQ(ItemValue(read, "ComType"), "snmp");
  EXPECT_EQ(ItemValue(read, "Host"), "10.0.0.5");
  EXPECT_EQ(ItemValue(read, "Port"), "161");
  EXPECT_EQ(ItemValue(read, "readCommunity"), "lesen");
  EXPECT_EQ(ItemValue(read, "writeCommunity"), "schreiben");
}

}  // namespace
}  // namespace korvane
