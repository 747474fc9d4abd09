// The scheduler's removal of ended bookings against the running service,
// over loopback TCP: a booking goes only when it has ended on the state its
// removal is staged on, whatever a client changed since the pass looked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/booking.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/format_settings.h"
#include "platform/ini_file.h"
#include "protocol/line_format.h"
#include "server/list_changes.h"
#include "server/service.h"
#include "support/line_client.h"
#include "support/server_ini_fixture.h"
#include "support/test_service.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

int Today() { return static_cast<int>(DateOf(Now())); }

// b1 ran yesterday and goes once it has ended (DeleteExpired); no tuner,
// no preset, no poll.
std::string IniWithBookingOfYesterday() {
  const std::string yesterday = DefaultFormatSettings().DateToText(Today() - 1);
  test::ServerIniBuilder b;
  b.Global("IniVersion", "1.3").Global("Poll_Delay", "600000");
  b.Booking("b1", "", "", yesterday, "10:00:00", "11:00:00", {{"DeleteExpired", "1"}});
  return b.Text();
}

// The items of a reply line, without its code.
ItemList ReplyItems(const std::optional<std::string>& reply) {
  ItemList items = LineToList(reply.value_or(""));
  if (!items.Empty()) items.Delete(0);
  return items;
}

std::string ReadValue(test::LineClient& client, const std::string& key) {
  return ReplyItems(client.Request(R"(read "Object=booking" "ObjectId=b1")")).Value(key);
}

// A pass decides that b1 has ended; before its removal comes to the commit
// path, a client moves b1 two days on, and that write is stored. The
// removal must not go through: b1 keeps the written end in the lists, in
// the file and after a restart.
TEST(EndedBookings, ABookingMovedAfterThePassLookedStays) {
  test::TestService server(IniWithBookingOfYesterday());
  ASSERT_TRUE(server.Started());
  auto client = server.Connect();
  ASSERT_TRUE(client);
  const std::string stamp = ReadValue(*client, "LastChanged");
  const std::string moved = std::to_string(Today() + 2);
  std::vector<std::string> decided;
  std::string written;
  size_t removed = 0;
  server.Service().Scheduler().Pass([&](const std::vector<BookingPtr>& ended) {
    for (const BookingPtr& booking : ended) decided.push_back(booking->Id());
    const auto reply = client->Request(R"(write "Object=booking" "ObjectId=b1" "LastChanged=)" + stamp +
                                       R"(" "EndDate=)" + moved + "\"");
    written = reply.value_or("no reply");
    removed = RemoveEndedBookings(server.Service().Commits(), ended);
    return removed;
  });
  EXPECT_EQ(decided, std::vector<std::string>{"b1"});
  EXPECT_TRUE(written.starts_with("200 ")) << written;
  EXPECT_EQ(removed, 0u);
  EXPECT_EQ(ReadValue(*client, "EndDate"), moved);
  EXPECT_EQ(IniFile(server.IniPath()).ReadString("Booking_b1", "EndDate", ""),
            DefaultFormatSettings().DateToText(Today() + 2));
  ASSERT_TRUE(server.Restart());
  auto after = server.Connect();
  ASSERT_TRUE(after);
  EXPECT_EQ(ReadValue(*after, "EndDate"), moved);
}

}  // namespace
}  // namespace korvane
