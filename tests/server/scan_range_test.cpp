// The check of a scan range and the stepping of the scan cursor.
#include "server/scan_range.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/snmp_interface.h"
#include "model/vek_interface.h"

namespace korvane {
namespace {

// Builds a bus endpoint from a port and an address, the two values the range check and the cursor
// look at for this kind.
std::unique_ptr<TComInterface> Bus(int port, int address) {
  return std::make_unique<TVEKInterface>(port, address);
}

// Builds a network endpoint with fixed communities; only the host and the port (161 unless given)
// vary between cases.
std::unique_ptr<TComInterface> Net(const std::string& host, int port = 161) {
  return std::make_unique<TSNMPInterface>(host, port, "tarvil", "gosmerk");
}

// The endpoints are held by unique_ptr, so the case list can only be filled by moving each braced
// case in with push_back.
struct RangeCase {
  const char* what;
  std::unique_ptr<TComInterface> first, last;
  bool valid;
};

// Going by the cases, a bus range must keep one port within 1..255 and 0 ≤ first ≤ last ≤ 127, and
// a network range needs four-part numeric hosts compared as numbers, a nonzero port, and both ends
// of the same kind.
TEST(ScanRange, AcceptsOnlyRangesWhoseEndIsReached) {
  std::vector<RangeCase> cases;
  cases.push_back({"bus 1..3", Bus(2, 1), Bus(2, 3), true});
  cases.push_back({"bus one address", Bus(2, 5), Bus(2, 5), true});
  cases.push_back({"bus whole space", Bus(255, 0), Bus(255, 127), true});
  cases.push_back({"bus first above last", Bus(2, 4), Bus(2, 3), false});
  cases.push_back({"bus ports differ", Bus(2, 1), Bus(3, 3), false});
  cases.push_back({"bus last above 127", Bus(2, 1), Bus(2, 128), false});
  cases.push_back({"bus first below 0", Bus(2, -1), Bus(2, 3), false});
  cases.push_back({"bus port 0", Bus(0, 1), Bus(0, 3), false});
  cases.push_back({"bus port 256", Bus(256, 1), Bus(256, 3), false});
  cases.push_back({"net across a byte", Net("10.0.0.254"), Net("10.0.1.1"), true});
  cases.push_back({"net one address", Net("127.0.0.2"), Net("127.0.0.2"), true});
  cases.push_back({"net whole space", Net("0.0.0.0"), Net("255.255.255.255"), true});
  cases.push_back({"net leading zeros", Net("010.0.1.001"), Net("10.0.1.01"), true});
  // 192.168.1.20 sorts before 192.168.1.3 as text, not as a number.
  cases.push_back({"net first above last", Net("192.168.1.20"), Net("192.168.1.3"), false});
  cases.push_back({"net host name", Net("localhost"), Net("10.0.0.1"), false});
  cases.push_back({"net three parts", Net("10.0.5"), Net("10.0.0.9"), false});
  cases.push_back({"net blanks", Net("10.0.0.1"), Net(" 10.0.0.9"), false});
  cases.push_back({"net empty end", Net("10.0.0.1"), Net(""), false});
  cases.push_back({"net port 0", Net("10.0.0.1", 0), Net("10.0.0.9"), false});
  cases.push_back({"kinds differ", Bus(1, 1), Net("10.0.0.1"), false});
  for (const RangeCase& c : cases) {
    EXPECT_EQ(ScanRangeValid(*c.first, *c.last), c.valid) << c.what;
  }
}

TEST(ScanRange, NextHostCarriesIntoTheHigherParts) {
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"10.0.0.254", "10.0.0.255"}, {"10.0.0.255", "10.0.1.0"},   {"10.0.1.0", "10.0.1.1"},
      {"10.255.255.255", "11.0.0.0"}, {"255.255.255.255", "0.0.0.0"}, {"010.0.0.09", "10.0.0.10"},
  };
  for (const auto& [from, to] : steps) EXPECT_EQ(NextScanHost(from), to) << from;
  EXPECT_FALSE(NextScanHost("10.0.5").has_value());
  EXPECT_FALSE(NextScanHost("tuner.local").has_value());
}

TEST(ScanRange, StepsTheCursorFromFirstToLastAddress) {
  TVEKInterface bus(2, 1);
  std::vector<std::string> ids{bus.GetAddressId()};
  // The loop ends only once the cursor reaches vek_2_3, so each step has to raise the address by
  // exactly one.
  while (ids.back() != "vek_2_3") {
    StepScanCursor(bus);
    ids.push_back(bus.GetAddressId());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"vek_2_1", "vek_2_2", "vek_2_3"}));

  TSNMPInterface net("10.0.0.254", 161, "tarvil", "gosmerk");
  std::vector<std::string> hosts{net.Host()};
  for (int i = 0; i < 3; ++i) {
    StepScanCursor(net);
    hosts.push_back(net.Host());
  }
  EXPECT_EQ(hosts, (std::vector<std::string>{"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}));
  // Stepping a network cursor changes only its host and keeps the port.
  EXPECT_EQ(net.Port(), 161);
}

TEST(ScanRange, CursorStopsAtTheTopOfTheBusAddressSpace) {
  TVEKInterface bus(1, 127);
  StepScanCursor(bus);
  EXPECT_EQ(bus.Address(), 127);
  // At the largest int, stepping keeps the address as it is instead of wrapping it to a negative
  // number.
  TVEKInterface huge(1, 2147483647);  // no overflow
  StepScanCursor(huge);
  EXPECT_EQ(huge.Address(), 2147483647);
}

TEST(ScanRange, NormalizedHostsGiveComparableAddressIds) {
  TSNMPInterface last("10.0.1.01", 161, "tarvil", "gosmerk");
  NormalizeScanAddress(last);
  EXPECT_EQ(last.GetAddressId(), "snmp_10.0.1.1");
  TVEKInterface bus(3, 7);
  NormalizeScanAddress(bus);
  EXPECT_EQ(bus.GetAddressId(), "vek_3_7");
}

}  // namespace
}  // namespace korvane
