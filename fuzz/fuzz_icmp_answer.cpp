// Feeds any bytes to the ICMP answer check (as a raw-socket packet and as a
// ping-socket packet) and to the IPv4 host parser: neither may read outside
// the packet, and a packet that is not about our request never counts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/icmp_echo_packet.h"
#include "platform/ipv4_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::IcmpEchoRequest request;
  request.host = 0x7F000001;
  request.id = 0x1234;
  request.sequence = 7;
  korvane::ClassifyRawIcmp(request, data, size);
  korvane::ClassifyPingSocketIcmp(request, data, size);
  // Shorter than an IP header plus an ICMP header: never about our request.
  if (size < 28 && korvane::ClassifyRawIcmp(request, data, size) != korvane::IcmpAnswer::kOther) std::abort();

  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto octets = korvane::ParseIPv4(text)) {
    auto again = korvane::ParseIPv4(korvane::FormatIPv4(*octets));
    if (!again || *again != *octets) std::abort();
  }
  return 0;
}
