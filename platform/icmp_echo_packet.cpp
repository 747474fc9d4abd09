/*
 * Builds the ICMP echo request for one ping and decides whether a received packet answers it.
 * NewIcmpEchoRequest draws the id, sequence and payload, and BuildIcmpEcho turns them into wire
 * bytes. ClassifyRawIcmp strips the IPv4 header, then passes echoes to ClassifyEcho and everything
 * else to ClassifyError. ClassifyPingSocketIcmp calls ClassifyEcho directly, without the id check.
 * All multi-byte fields are big-endian.
 */
#include "platform/icmp_echo_packet.h"

#include <atomic>
#include <cstring>
#include <random>

namespace korvane {
namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestinationUnreachable = 3;
constexpr uint8_t kEcho = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kProtocolIcmp = 1;
constexpr size_t kIcmpHeaderSize = 8;
// An 8-byte header plus the 16-byte payload gives 24 bytes, the shortest echo that can carry our
// whole payload.
constexpr size_t kEchoSize = kIcmpHeaderSize + IcmpEchoRequest::kPayloadSize;

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void Write16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with a zero
// low byte, and carries are folded back before the complement. For example, a sum of 0x12345 folds
// to 0x2345 + 1 = 0x2346, giving 0xDCB9.
uint16_t Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += (uint32_t{data[i]} << 8) | data[i + 1];
  if (size % 2) sum += uint32_t{data[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// Length of a valid IPv4 header at the start of the packet, 0 when there is none.
size_t IpHeaderSize(const uint8_t* packet, size_t size) {
  // The high nibble is the version and the low nibble the header length in 32-bit words, so a
  // first byte of 0x45 means IPv4 with a 20-byte header.
  if (size < 20 || (packet[0] >> 4) != 4) return 0;
  size_t header = size_t{packet[0] & 0x0Fu} * 4;
  return header >= 20 && header <= size ? header : 0;
}

IcmpAnswer ClassifyEcho(const IcmpEchoRequest& request, const uint8_t* icmp, size_t size, bool check_id) {
  if (size < kEchoSize) return IcmpAnswer::kOther;
  // An echo request is accepted too, because on the local host our own request is read back.
  if (icmp[0] != kEchoReply && icmp[0] != kEcho) return IcmpAnswer::kOther;
  if (check_id && Read16(icmp + 4) != request.id) return IcmpAnswer::kOther;
  if (Read16(icmp + 6) != request.sequence) return IcmpAnswer::kOther;
  if (std::memcmp(icmp + kIcmpHeaderSize, request.payload.data(), request.payload.size()) != 0) {
    return IcmpAnswer::kOther;
  }
  return IcmpAnswer::kReply;
}

// An error message quotes the IP header and the first 8 bytes of the datagram
// that caused it.
IcmpAnswer ClassifyError(const IcmpEchoRequest& request, const uint8_t* icmp, size_t size) {
  if (size < kIcmpHeaderSize) return IcmpAnswer::kOther;
  if (icmp[0] != kDestinationUnreachable && icmp[0] != kTimeExceeded) return IcmpAnswer::kOther;
  const uint8_t* quoted = icmp + kIcmpHeaderSize;
  size_t quoted_size = size - kIcmpHeaderSize;
  size_t header = IpHeaderSize(quoted, quoted_size);
  // Only the quoted IP header plus 8 ICMP bytes are guaranteed, so the payload cannot be compared
  // here; the quoted protocol, destination, type, id and sequence must all match instead.
  if (header == 0 || quoted_size < header + kIcmpHeaderSize) return IcmpAnswer::kOther;
  if (quoted[9] != kProtocolIcmp || Read32(quoted + 16) != request.host) return IcmpAnswer::kOther;
  const uint8_t* quoted_icmp = quoted + header;
  if (quoted_icmp[0] != kEcho || Read16(quoted_icmp + 4) != request.id ||
      Read16(quoted_icmp + 6) != request.sequence) {
    return IcmpAnswer::kOther;
  }
  return IcmpAnswer::kUnreachable;
}

}  // namespace

IcmpEchoRequest NewIcmpEchoRequest(uint32_t host) {
  // Shared by every thread and wraps from 65535 to 0.
  static std::atomic<uint16_t> next_sequence{1};
  // One generator per thread, seeded once on first use, so drawing numbers needs no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  IcmpEchoRequest request;
  request.host = host;
  request.id = static_cast<uint16_t>(random());
  request.sequence = next_sequence++;
  for (auto& byte : request.payload) byte = static_cast<uint8_t>(random());
  return request;
}

std::vector<uint8_t> BuildIcmpEcho(const IcmpEchoRequest& request) {
  // The vector is zero-filled, so the code byte and the checksum field are 0 while the checksum is
  // summed over the whole message.
  std::vector<uint8_t> packet(kEchoSize, 0);
  packet[0] = kEcho;
  Write16(&packet[4], request.id);
  Write16(&packet[6], request.sequence);
  std::memcpy(&packet[kIcmpHeaderSize], request.payload.data(), request.payload.size());
  Write16(&packet[2], Checksum(packet.data(), packet.size()));
  return packet;
}

IcmpAnswer ClassifyRawIcmp(const IcmpEchoRequest& request, const uint8_t* packet, size_t size) {
  size_t header = IpHeaderSize(packet, size);
  if (header == 0 || packet[9] != kProtocolIcmp || size < header + kIcmpHeaderSize) {
    return IcmpAnswer::kOther;
  }
  const uint8_t* icmp = packet + header;
  size_t icmp_size = size - header;
  if (icmp[0] == kEchoReply || icmp[0] == kEcho) {
    // Echoes must come from the pinged host. Error messages come from routers on the way, so
    // ClassifyError checks the quoted destination instead of the source.
    if (Read32(packet + 12) != request.host) return IcmpAnswer::kOther;
    return ClassifyEcho(request, icmp, icmp_size, true);
  }
  return ClassifyError(request, icmp, icmp_size);
}

IcmpAnswer ClassifyPingSocketIcmp(const IcmpEchoRequest& request, const uint8_t* packet, size_t size) {
  // The id is not compared because the kernel has replaced it; sequence and payload still must
  // match.
  return ClassifyEcho(request, packet, size, false);
}

}  // namespace korvane
