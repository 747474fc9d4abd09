#pragma once
// The ICMP echo request we send and the test whether a received packet is
// the answer to it. Kept apart from the sockets so that every kind of stray
// packet can be checked without a network.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

struct IcmpEchoRequest {
  static constexpr size_t kPayloadSize = 16;
  uint32_t host = 0;  // destination, host byte order
  uint16_t id = 0;
  uint16_t sequence = 0;
  std::array<uint8_t, kPayloadSize> payload{};
};

// A request with a random id and payload and the next sequence number.
IcmpEchoRequest NewIcmpEchoRequest(uint32_t host);

// The ICMP message (header with checksum, then the payload).
std::vector<uint8_t> BuildIcmpEcho(const IcmpEchoRequest& request);

enum class IcmpAnswer {
  kOther,        // not about our request: drop it and wait on
  kReply,        // echo reply (or our own request looped back on the local host)
  kUnreachable,  // destination unreachable / time exceeded quoting our request
};

// A packet read from a raw socket: IP header, then ICMP. Checks the source
// address, id, sequence and payload of an echo, and the quoted destination,
// id and sequence of an error message.
IcmpAnswer ClassifyRawIcmp(const IcmpEchoRequest& request, const uint8_t* packet, size_t size);

// A packet read from a connected ping socket: ICMP only, and the kernel has
// already matched the peer and replaced the id with its own.
IcmpAnswer ClassifyPingSocketIcmp(const IcmpEchoRequest& request, const uint8_t* packet, size_t size);

}  // namespace korvane
