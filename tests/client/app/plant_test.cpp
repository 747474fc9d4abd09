// The plant fixture itself: a bus tuner on the simulator answers through
// the real tunerhub.
#include "tests/client/support/plant.h"

#include <gtest/gtest.h>

#include "support/line_client.h"
#include "support/server_ini_fixture.h"

namespace korvane {
namespace {

TEST(Plant, ABusTunerAnswersThroughTheServer) {
  test::Plant plant({.devices = {{SimFamily::kFerolo, 12}},
                     .ini = test::ServerIniBuilder().Tuner(1, 12).Text()});
  test::LineClient client;
  ASSERT_TRUE(client.Connect(plant.hub().Port()));
  ASSERT_TRUE(client.ReadLine());
  const std::optional<std::string> reply =
      client.Request(R"(get ferolo "TunerId=vek_1_12" "Property=frequency" "Force=1")");
  ASSERT_TRUE(reply) << plant.hub().Log();
  EXPECT_EQ(reply->rfind("200", 0), 0u) << *reply << "\n" << plant.hub().Log();
}

}  // namespace
}  // namespace korvane
