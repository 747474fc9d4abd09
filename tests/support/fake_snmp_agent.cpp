/*
 * Binds two loopback UDP sockets on ports the system picks and starts a thread that polls the
 * first. The thread decodes each datagram, records it as the last request and sends what the
 * handler returns back to the sender, from either socket. The destructor sets the stop flag and
 * joins the thread before it closes the sockets, so the thread never uses a closed descriptor.
 */
#include "support/fake_snmp_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace korvane::test {
namespace {

int BoundLoopbackSocket(int& port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("fake agent: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binding with port 0 lets the kernel choose a port, and getsockname reads the chosen one back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("fake agent: bind failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

FakeSnmpAgent::FakeSnmpAgent(Handler handler) : handler_(std::move(handler)) {
  socket_ = BoundLoopbackSocket(port_);
  int other_port = 0;
  other_socket_ = BoundLoopbackSocket(other_port);
  thread_ = std::thread([this] { Run(); });
}

FakeSnmpAgent::~FakeSnmpAgent() {
  stop_ = true;
  thread_.join();
  ::close(socket_);
  ::close(other_socket_);
}

std::optional<SnmpMessage> FakeSnmpAgent::LastRequest() const {
  std::lock_guard lock(last_mutex_);
  return last_;
}

SnmpMessage FakeSnmpAgent::ResponseTo(const SnmpMessage& request) {
  SnmpMessage response = request;
  response.pdu_type = asn::kGetResponse;
  response.error_status = 0;
  response.error_index = 0;
  return response;
}

void FakeSnmpAgent::Run() {
  char buffer[65536];
  while (!stop_) {
    pollfd waiting{socket_, POLLIN, 0};
    // The 20 ms poll bounds how long the destructor waits before the thread sees the stop flag.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    ssize_t size = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (size < 0) continue;
    auto request = DecodeSnmp(std::string_view(buffer, static_cast<size_t>(size)));
    {
      std::lock_guard lock(last_mutex_);
      // A datagram that did not decode stores nullopt here and replaces an earlier good request.
      last_ = request;
    }
    // Counted after last_ is set, so a test that sees the count rise also finds that request in
    // LastRequest.
    ++requests_;
    for (const Reply& reply : handler_(request)) {
      // Either socket sends to the address the request came from.
      int fd = reply.from_other_port ? other_socket_ : socket_;
      ::sendto(fd, reply.datagram.data(), reply.datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
    }
  }
}

}  // namespace korvane::test
