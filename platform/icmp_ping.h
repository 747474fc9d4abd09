#pragma once
// ICMP echo ("ping") to one IPv4 host with a time-out: the reachability test
// of networked tuners. Uses an unprivileged ping socket (SOCK_DGRAM,
// IPPROTO_ICMP) where the system allows it, else a raw socket (root or
// CAP_NET_RAW). Packets that are not the answer to this very request (other
// hosts, other pings, other sequence numbers, errors about other traffic) are
// dropped and the wait goes on. Network conditions never throw: they are
// results.
#include <chrono>
#include <string_view>

namespace korvane {

enum class IcmpEchoStatus {
  kReply,         // the host answered (or, on the local host, our request came back)
  kTimeout,       // nothing matching arrived in time
  kUnreachable,   // destination unreachable / time exceeded, or the send failed
  kNoPermission,  // neither a ping socket nor a raw socket may be opened
  kBadHost,       // the host is no dotted-decimal IPv4 address; nothing was sent
  kFailed,        // another local failure (no file descriptors, ...)
};

struct IcmpEchoResult {
  IcmpEchoStatus status = IcmpEchoStatus::kFailed;
  int error_number = 0;  // errno of a local failure, else 0

  bool Reachable() const { return status == IcmpEchoStatus::kReply; }
};

// Sends one echo request to `host` and waits at most `timeout` for its answer.
IcmpEchoResult IcmpEcho(std::string_view host, std::chrono::milliseconds timeout);

// Whether this process may send ICMP echoes at all (opens and closes a
// socket), for a start-up check that logs a missing permission once: status
// kReply when it may, else kNoPermission or kFailed.
IcmpEchoResult IcmpEchoAvailable();

const char* IcmpEchoStatusText(IcmpEchoStatus status);

}  // namespace korvane
