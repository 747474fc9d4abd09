#include "platform/icmp_ping.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/icmp_echo_packet.h"
#include "platform/ipv4_address.h"

namespace korvane {
namespace {

using SteadyClock = std::chrono::steady_clock;

// One ICMP socket, closed with the object.
class IcmpSocket {
 public:
  IcmpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ >= 0) return;
    if (!IsPermissionError(errno)) {
      error_ = errno;
      return;
    }
    raw_ = true;
    fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ < 0) error_ = errno;
  }
  ~IcmpSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;

  int Fd() const { return fd_; }
  bool Raw() const { return raw_; }  // delivers the IP header and every ICMP packet
  IcmpEchoResult OpenFailure() const {
    return {IsPermissionError(error_) ? IcmpEchoStatus::kNoPermission : IcmpEchoStatus::kFailed, error_};
  }

  // ping_group_range or missing CAP_NET_RAW shows as one of these.
  static bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT ||
           error == ESOCKTNOSUPPORT;
  }

 private:
  int fd_ = -1;
  bool raw_ = false;
  int error_ = 0;
};

// A raw socket receives a copy of every ICMP packet the host sees; under load
// that can fill its queue before our answer comes. This kernel filter lets
// through only echoes carrying our id and the error messages (which are
// checked fully when read).
void AcceptOnlyOurEchoes(int fd, uint16_t id) {
  sock_filter code[] = {
      BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),            // X = IP header length
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),             // A = ICMP type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 3, 5, 0),      // destination unreachable
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 11, 4, 0),     // time exceeded
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),      // echo reply
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 8, 0, 3),      // echo request (local host)
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),             // A = ICMP id
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  // Without the filter every packet is still checked when read.
  if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) return;
  // What queued up before the filter was in place goes.
  uint8_t discard[64];
  while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) >= 0) {
  }
}

IcmpEchoResult AwaitAnswer(const IcmpSocket& socket, const IcmpEchoRequest& request,
                           SteadyClock::time_point deadline) {
  uint8_t buffer[2048];
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return {IcmpEchoStatus::kTimeout, 0};
    pollfd waiting{socket.Fd(), POLLIN, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return {IcmpEchoStatus::kFailed, errno};
    if (ready <= 0) continue;  // the loop head sees the deadline
    ssize_t size = ::recv(socket.Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (size < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // A connected ping socket reports the ICMP errors about its peer here.
      return {IcmpEchoStatus::kUnreachable, 0};
    }
    auto length = static_cast<size_t>(size);
    IcmpAnswer answer = socket.Raw() ? ClassifyRawIcmp(request, buffer, length)
                                     : ClassifyPingSocketIcmp(request, buffer, length);
    if (answer == IcmpAnswer::kReply) return {IcmpEchoStatus::kReply, 0};
    if (answer == IcmpAnswer::kUnreachable) return {IcmpEchoStatus::kUnreachable, 0};
  }
}

}  // namespace

IcmpEchoResult IcmpEcho(std::string_view host, std::chrono::milliseconds timeout) {
  auto octets = ParseIPv4(host);
  if (!octets) return {IcmpEchoStatus::kBadHost, 0};
  auto deadline = SteadyClock::now() + timeout;

  IcmpSocket socket;
  if (socket.Fd() < 0) return socket.OpenFailure();

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(IPv4ToHostOrder(*octets));
  const auto* peer_address = reinterpret_cast<const sockaddr*>(&peer);
  // A ping socket is connected: the kernel hands it only the peer's packets.
  if (!socket.Raw() && ::connect(socket.Fd(), peer_address, sizeof peer) != 0) {
    return {IcmpEchoStatus::kUnreachable, 0};
  }

  IcmpEchoRequest request = NewIcmpEchoRequest(IPv4ToHostOrder(*octets));
  if (socket.Raw()) AcceptOnlyOurEchoes(socket.Fd(), request.id);
  std::vector<uint8_t> packet = BuildIcmpEcho(request);
  ssize_t sent = socket.Raw() ? ::sendto(socket.Fd(), packet.data(), packet.size(), MSG_NOSIGNAL,
                                         peer_address, sizeof peer)
                              : ::send(socket.Fd(), packet.data(), packet.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(packet.size())) return {IcmpEchoStatus::kUnreachable, 0};
  return AwaitAnswer(socket, request, deadline);
}

IcmpEchoResult IcmpEchoAvailable() {
  IcmpSocket socket;
  if (socket.Fd() < 0) return socket.OpenFailure();
  return {IcmpEchoStatus::kReply, 0};
}

const char* IcmpEchoStatusText(IcmpEchoStatus status) {
  switch (status) {
    case IcmpEchoStatus::kReply: return "reply";
    case IcmpEchoStatus::kTimeout: return "time-out";
    case IcmpEchoStatus::kUnreachable: return "unreachable";
    case IcmpEchoStatus::kNoPermission: return "no permission to send ICMP echo requests";
    case IcmpEchoStatus::kBadHost: return "not a dotted-decimal IPv4 address";
    case IcmpEchoStatus::kFailed: return "ICMP socket failure";
  }
  return "unknown";
}

}  // namespace korvane
