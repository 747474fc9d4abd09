/*
 * Tests that build an ICMP echo request and sort the packets that may come back into reply,
 * unreachable or other. The helpers assemble bare IPv4 headers and ICMP messages byte by byte. Raw
 * hands a packet that starts with an IP header to ClassifyRawIcmp, while ClassifyPingSocketIcmp is
 * given the ICMP message alone. The tests check the request's bytes and checksum, check that
 * answers and error messages about this request are recognised, and check that stray or malformed
 * input comes out as kOther.
 */
#include "platform/icmp_echo_packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

constexpr uint32_t kHost = 0xC0A80014;   // 192.168.0.20
constexpr uint32_t kOther = 0xC0A80015;  // 192.168.0.21

// Fixed id and sequence keep the byte checks exact and let each stray case change just one field.
IcmpEchoRequest Request() {
  IcmpEchoRequest request = NewIcmpEchoRequest(kHost);
  request.id = 0x1234;
  request.sequence = 0x0042;
  return request;
}

// Version 4 and a length of five 32-bit words give 0x45, which is 20 bytes. Addresses go in
// big-endian, so kHost fills bytes 12..15 with C0 A8 00 14. The checksum stays zero.
std::vector<uint8_t> IpHeader(uint32_t source, uint32_t destination) {
  std::vector<uint8_t> header(20, 0);
  header[0] = 0x45;
  header[9] = 1;  // ICMP
  for (int i = 0; i < 4; ++i) {
    header[12 + i] = static_cast<uint8_t>(source >> (24 - 8 * i));
    header[16 + i] = static_cast<uint8_t>(destination >> (24 - 8 * i));
  }
  return header;
}

// Takes `a` by value, so the result can be built in it and returned.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The echo reply a host sends back: our request with type 0.
std::vector<uint8_t> ReplyTo(const IcmpEchoRequest& request) {
  std::vector<uint8_t> icmp = BuildIcmpEcho(request);
  // Type 0 marks an echo reply; the checksum bytes stay as computed for type 8.
  icmp[0] = 0;
  return icmp;
}

// An error message of `type` quoting an echo request to `destination`.
std::vector<uint8_t> ErrorAbout(const IcmpEchoRequest& quoted, uint32_t destination, uint8_t type) {
  // Code 1 and a zero checksum; the quoted IP header comes from a third address.
  std::vector<uint8_t> icmp = {type, 1, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> request = BuildIcmpEcho(quoted);
  // Only the first 8 bytes are quoted: type, code, checksum, id and sequence, with no payload.
  request.resize(8);
  return Concat(Concat(icmp, IpHeader(0x0A000001, destination)), request);
}

IcmpAnswer Raw(const IcmpEchoRequest& request, const std::vector<uint8_t>& packet) {
  return ClassifyRawIcmp(request, packet.data(), packet.size());
}

TEST(IcmpEchoPacket, RequestCarriesIdSequenceAndAValidChecksum) {
  IcmpEchoRequest request = Request();
  std::vector<uint8_t> packet = BuildIcmpEcho(request);
  // An 8-byte ICMP header followed by the payload.
  ASSERT_EQ(packet.size(), 8 + IcmpEchoRequest::kPayloadSize);
  EXPECT_EQ(packet[0], 8);
  // The id is big-endian at bytes 4..5; byte 7 is the low byte of sequence 0x0042.
  EXPECT_EQ(packet[4], 0x12);
  EXPECT_EQ(packet[5], 0x34);
  EXPECT_EQ(packet[7], 0x42);
  uint32_t sum = 0;
  // Adds up 16-bit big-endian words; folding the carries must give 0xFFFF when the stored checksum
  // is right.
  for (size_t i = 0; i < packet.size(); i += 2) sum += (packet[i] << 8) | packet[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  EXPECT_EQ(sum, 0xFFFFu);
}

TEST(IcmpEchoPacket, SequenceNumbersDiffer) {
  // Two requests made one after the other to the same host get different sequence numbers.
  EXPECT_NE(NewIcmpEchoRequest(kHost).sequence, NewIcmpEchoRequest(kHost).sequence);
}

TEST(IcmpEchoPacket, OurAnswersAreRecognised) {
  IcmpEchoRequest request = Request();
  // Only the source address has to be kHost; the destination here is loopback.
  EXPECT_EQ(Raw(request, Concat(IpHeader(kHost, 0x7F000001), ReplyTo(request))), IcmpAnswer::kReply);
  // On the local host a raw socket sees the request itself come back.
  EXPECT_EQ(Raw(request, Concat(IpHeader(kHost, kHost), BuildIcmpEcho(request))), IcmpAnswer::kReply);
  EXPECT_EQ(Raw(request, ErrorAbout(request, kHost, 3)), IcmpAnswer::kOther)
      << "an error message needs its own IP header";
  // Type 3 and type 11 both count as unreachable once the quoted request matches ours.
  EXPECT_EQ(Raw(request, Concat(IpHeader(0x0A000001, 0x7F000001), ErrorAbout(request, kHost, 3))),
            IcmpAnswer::kUnreachable);
  EXPECT_EQ(Raw(request, Concat(IpHeader(0x0A000001, 0x7F000001), ErrorAbout(request, kHost, 11))),
            IcmpAnswer::kUnreachable);
  std::vector<uint8_t> reply = ReplyTo(request);
  // A ping socket hands over the ICMP message without an IP header.
  EXPECT_EQ(ClassifyPingSocketIcmp(request, reply.data(), reply.size()), IcmpAnswer::kReply);
}

// Everything a raw socket may see while we wait that is not about our request.
TEST(IcmpEchoPacket, StrayPacketsAreDropped) {
  IcmpEchoRequest request = Request();
  // Each copy differs from the request in one field only, so each case tests exactly one mismatch.
  IcmpEchoRequest other_id = request;
  other_id.id = 0x4321;
  IcmpEchoRequest other_sequence = request;
  other_sequence.sequence = 0x0043;
  IcmpEchoRequest other_payload = request;
  other_payload.payload[3] ^= 0xFF;
  std::vector<uint8_t> reply = ReplyTo(request);
  std::vector<uint8_t> error_from = IpHeader(0x0A000001, 0x7F000001);

  // `what` names the case in SCOPED_TRACE, so a failure shows which packet was misjudged.
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
  } cases[] = {
      {"reply from another host", Concat(IpHeader(kOther, 0x7F000001), reply)},
      {"reply with another id", Concat(IpHeader(kHost, 0x7F000001), ReplyTo(other_id))},
      {"reply with another sequence", Concat(IpHeader(kHost, 0x7F000001), ReplyTo(other_sequence))},
      {"reply with another payload", Concat(IpHeader(kHost, 0x7F000001), ReplyTo(other_payload))},
      {"truncated reply", Concat(IpHeader(kHost, 0x7F000001), std::vector<uint8_t>(reply.begin(), reply.begin() + 10))},
      {"redirect", Concat(IpHeader(kHost, 0x7F000001), std::vector<uint8_t>{5, 1, 0, 0, 10, 0, 0, 1})},
      {"timestamp reply", Concat(IpHeader(kHost, 0x7F000001), std::vector<uint8_t>(20, 14))},
      {"unreachable about another host", Concat(error_from, ErrorAbout(request, kOther, 3))},
      {"unreachable about another ping", Concat(error_from, ErrorAbout(other_id, kHost, 3))},
      {"unreachable about another sequence", Concat(error_from, ErrorAbout(other_sequence, kHost, 3))},
      {"unreachable quoting too little", Concat(error_from, std::vector<uint8_t>{3, 1, 0, 0, 0, 0, 0, 0, 0x45})},
      {"not ICMP", [] { auto p = IpHeader(kHost, 0x7F000001); p[9] = 17; return Concat(p, std::vector<uint8_t>(24, 0)); }()},
      {"IPv6 version nibble", [&] { auto p = Concat(IpHeader(kHost, 0x7F000001), reply); p[0] = 0x65; return p; }()},
      {"header length beyond the packet", [&] { auto p = Concat(IpHeader(kHost, 0x7F000001), reply); p[0] = 0x4F; return p; }()},
      {"header length too small", [&] { auto p = Concat(IpHeader(kHost, 0x7F000001), reply); p[0] = 0x44; return p; }()},
      {"empty", {}},
      {"one byte", {0x45}},
      {"garbage", std::vector<uint8_t>(64, 0xFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Raw(request, c.packet), IcmpAnswer::kOther);
  }
  std::vector<uint8_t> stray = ReplyTo(other_sequence);
  EXPECT_EQ(ClassifyPingSocketIcmp(request, stray.data(), stray.size()), IcmpAnswer::kOther);
  // Seven bytes are one short of an ICMP header.
  EXPECT_EQ(ClassifyPingSocketIcmp(request, reply.data(), 7), IcmpAnswer::kOther);
}

}  // namespace
}  // namespace korvane
