/*
 * Tests IPv4 text parsing: accepted dotted-decimal text is canonicalised with leading zeros read
 * as decimal, never as octal, and any text that is not four dot-separated decimal parts is
 * refused, including names, ports, prefixes, whitespace, signs, hex and a single 32-bit number.
 */
#include "platform/ipv4_address.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(IPv4Address, AcceptsDottedDecimalAndReadsLeadingZerosAsDecimal) {
  struct Case {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"192.168.0.20", "192.168.0.20"}, {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"}, {"010.000.000.001", "10.0.0.1"},
      {"127.0.0.01", "127.0.0.1"}, {"008.009.010.099", "8.9.10.99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto canonical = CanonicalIPv4(c.text);
    ASSERT_TRUE(canonical.has_value());
    EXPECT_EQ(*canonical, c.canonical);
  }
}

TEST(IPv4Address, RefusesEverythingThatCouldNameAnotherPeer) {
  const char* refused[] = {
      "",            "localhost",        "tuner.example.org", "udp:10.0.0.1",
      "tcp:10.0.0.1", "unix:/tmp/sock",  "10.0.0.1:161",      "10.0.0",
      "10.0.0.1.",   "10.0.0.1.5",       ".10.0.0.1",         "10..0.1",
      "256.0.0.1",   "10.0.0.999",       "0010.0.0.1",        "0x0a.0.0.1",
      " 10.0.0.1",   "10.0.0.1 ",        "10.0.0.1\n",        "-1.0.0.1",
      "+1.0.0.1",    "1e1.0.0.1",        "10.0.0.1]",         "167772161",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseIPv4(text).has_value());
  }
  // The view is nine bytes long and ends in a NUL, so a parser that stopped at the first NUL would
  // see a valid address.
  EXPECT_FALSE(ParseIPv4(std::string_view("10.0.0.1\0", 9)).has_value());
}

TEST(IPv4Address, HostOrderNumber) {
  // The octets 192, 168, 0, 20 are 0xC0, 0xA8, 0x00, 0x14, with the first octet in the highest
  // byte.
  EXPECT_EQ(IPv4ToHostOrder({192, 168, 0, 20}), 0xC0A80014u);
}

}  // namespace
}  // namespace korvane
