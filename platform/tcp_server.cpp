#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/cp1252.h"
#include "platform/line_splitter.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

constexpr auto kQuitFlushTime = std::chrono::seconds(2);
// How long a client that has finished sending waits at most for the replies
// of its requests that still run.
constexpr auto kPendingReplyTime = std::chrono::seconds(30);
// Pause after an accept that failed for want of descriptors or memory.
constexpr int kAcceptRetryMs = 100;
// The kernel takes the system's maximum (net.core.somaxconn) for anything
// larger, so a burst of clients is queued instead of losing its SYNs.
constexpr int kListenBacklog = std::numeric_limits<int>::max();

// Failures that leave the client queued, so the listener stays readable.
bool IsResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Serials are unique for the life of the process, across servers and
// restarts, so a line queued for a connection that has gone never reaches
// a later one.
std::atomic<uint64_t> next_serial{1};

}  // namespace

TcpServer::TcpServer() : TcpServer(Options{}) {}

TcpServer::TcpServer(Options options)
    : options_(std::move(options)), reserve_(options_.descriptor_reserve) {}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::AddCommand(Command command) { commands_.push_back(std::move(command)); }

bool TcpServer::Listen(uint16_t port, std::string* error, const std::string& address) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + strerror(errno);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  };
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return fail("socket");
  int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    errno = EINVAL;
    return fail("address " + address);
  }
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail("bind");
  if (::listen(listen_fd_, kListenBacklog) != 0) return fail("listen");
  socklen_t length = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe");
  stop_read_ = pipe_fds[0];
  stop_write_ = pipe_fds[1];
  stopping_ = false;
  try {
    accept_thread_ = std::thread([this] { AcceptLoop(); });
  } catch (const std::system_error& failure) {
    ::close(stop_read_);
    ::close(stop_write_);
    stop_read_ = stop_write_ = -1;
    errno = failure.code().value();
    return fail("thread");
  }
  return true;
}

void TcpServer::Stop() {
  if (listen_fd_ < 0) return;
  stopping_ = true;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(stop_write_, &byte, 1);
  if (accept_thread_.joinable()) accept_thread_.join();

  std::vector<Worker> workers;
  {
    std::lock_guard guard(workers_mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.connection->Close();
  for (auto& worker : workers) {
    if (worker.thread.Joinable()) worker.thread.Join();
  }
  ::close(listen_fd_);
  ::close(stop_read_);
  ::close(stop_write_);
  listen_fd_ = stop_read_ = stop_write_ = -1;
}

std::vector<TcpConnectionPtr> TcpServer::Connections() {
  std::lock_guard guard(workers_mutex_);
  std::vector<TcpConnectionPtr> result;
  for (auto& worker : workers_) {
    if (worker.connection->Connected()) result.push_back(worker.connection);
  }
  return result;
}

const TcpServer::Command* TcpServer::Match(std::string_view line, std::string* params) const {
  for (const auto& command : commands_) {
    const std::string& text = command.text;
    if (line.size() < text.size() || !EqualsIgnoreCase(line.substr(0, text.size()), text)) continue;
    if (line.size() == text.size()) {
      if (params) params->clear();
      return &command;
    }
    if (line[text.size()] == ' ') {
      if (params) *params = std::string(line.substr(text.size() + 1));
      return &command;
    }
  }
  return nullptr;
}

void TcpServer::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    int ready = ::poll(fds, 2, 1000);
    if (ready < 0 && errno != EINTR) break;
    ReapFinished();
    if (stopping_ || ready <= 0 || !(fds[0].revents & POLLIN)) continue;

    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      AcceptFailed(errno);
      continue;
    }
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    Admit(fd, text, ntohs(peer.sin_port));
  }
}

// poll would report the queued client again at once: wait a little (or for
// the stop) instead of spinning until descriptors are free.
void TcpServer::AcceptFailed(int error) {
  if (!IsResourceShortage(error)) return;
  Refuse(ClientRefusals::Reason::kCannotAccept, "", std::system_category().message(error));
  pollfd stop{stop_read_, POLLIN, 0};
  ::poll(&stop, 1, kAcceptRetryMs);
}

// Gives the accepted client `fd` its connection and thread, or refuses it
// (closes it) when it cannot be served.
void TcpServer::Admit(int fd, const std::string& address, uint16_t port) {
  const std::string client = address + ":" + std::to_string(port);
  using Reason = ClientRefusals::Reason;
  // The socket is open already; its number tells how many are open at least.
  const DescriptorReserve::Check descriptors =
      reserve_.Admit(kDescriptorsPerClient - 1, HeldDescriptors() + 1, static_cast<size_t>(fd) + 1);
  if (!descriptors.admitted) {
    ::close(fd);
    Refuse(Reason::kNoDescriptors, client,
           std::to_string(descriptors.open) + " of " + std::to_string(descriptors.limit) +
               " file descriptors are open and " + std::to_string(reserve_.Size()) +
               " are kept free for the server's own work");
    return;
  }
  // Replies and pushes are single short lines: send each at once instead of
  // waiting for the client's delayed acknowledgement.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto connection = std::make_shared<TcpConnection>(fd, next_serial++, address, port);
  if (!connection->Usable()) {
    Refuse(Reason::kNoDescriptors, client, "no file descriptor is free for it");
    return;
  }
  connection->SetOutputCap(options_.output_cap);

  std::optional<std::string> failure;
  {
    std::lock_guard guard(workers_mutex_);
    Worker worker{connection, {}, std::make_shared<std::atomic<bool>>(false)};
    auto done = worker.done;
    try {
      worker.thread = StartThread(options_.thread_starter, options_.client_stack_size, [this, connection, done] {
        Serve(connection);
        *done = true;
      });
      workers_.push_back(std::move(worker));
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  if (failure) {
    connection->Close();
    Refuse(Reason::kNoThread, client, "no thread can be started for it (" + *failure + ")");
    return;
  }
  Log(refusals_.Served());
}

void TcpServer::Refuse(ClientRefusals::Reason reason, const std::string& client, const std::string& why) {
  Log(refusals_.Refused(reason, client, why));
}

size_t TcpServer::HeldDescriptors() {
  std::lock_guard guard(workers_mutex_);
  return workers_.size() * kDescriptorsPerClient;
}

void TcpServer::Log(const std::string& line) {
  if (!line.empty() && on_log_) on_log_(line);
}

std::string TcpServer::ClientName(const TcpConnection& connection) {
  return connection.PeerAddress() + ":" + std::to_string(connection.PeerPort());
}

void TcpServer::LogCutOff(const TcpConnection& connection) {
  Log("Client " + ClientName(connection) + " closed: it does not read what is sent to it, and more than " +
      std::to_string(connection.OutputCap() / 1024) + " KiB were waiting for it");
}

void TcpServer::ReapFinished() {
  std::vector<Worker> finished;
  {
    std::lock_guard guard(workers_mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (*it->done) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& worker : finished) worker.thread.Join();
}

// The connection's thread. Whatever fails in it (memory running out) ends
// this connection only.
void TcpServer::Serve(const TcpConnectionPtr& connection) {
  try {
    if (on_connect_) on_connect_(connection);
    if (!options_.greeting.empty()) connection->Send(options_.greeting);
    ServeLines(connection);
  } catch (const std::exception& error) {
    Log("Client " + ClientName(*connection) + " closed: " + error.what());
  }
  connection->Close();
  if (connection->CutOff()) LogCutOff(*connection);
  if (on_disconnect_) on_disconnect_(connection);
}

void TcpServer::ServeLines(const TcpConnectionPtr& connection) {
  LineSplitter splitter(options_.max_line);
  char buffer[16384];
  // Once the client has finished sending, the connection stays for the
  // replies still to come, within a bound.
  std::optional<std::chrono::steady_clock::time_point> input_ended;
  while (connection->Connected() && !stopping_) {
    if (input_ended) {
      const bool answered = !connection->RepliesPending() && !connection->HasPendingOutput();
      if (answered || std::chrono::steady_clock::now() > *input_ended) break;
    }
    pollfd fds[2] = {{connection->Fd(), static_cast<short>(input_ended ? 0 : POLLIN), 0},
                     {connection->WakeFd(), POLLIN, 0}};
    if (connection->HasPendingOutput()) fds[0].events |= POLLOUT;
    int ready = ::poll(fds, 2, input_ended ? 100 : 1000);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) connection->DrainWake();
    if (fds[0].revents & POLLOUT) connection->FlushPending();
    if (input_ended) {
      if (fds[0].revents & (POLLHUP | POLLERR)) break;  // the client is gone altogether
      continue;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t received = ::recv(connection->Fd(), buffer, sizeof buffer, 0);
      if (received < 0 && errno != EAGAIN && errno != EINTR) break;
      if (received == 0) {
        input_ended = std::chrono::steady_clock::now() + kPendingReplyTime;
        continue;
      }
      if (received > 0) {
        OutputHold together(*connection);  // the replies to these lines
        for (const std::string& raw : splitter.Feed(std::string_view(buffer, static_cast<size_t>(received)))) {
          if (connection->Connected()) HandleLine(connection, Cp1252ToUtf8(raw));
        }
      }
    }
  }
}

void TcpServer::HandleLine(const TcpConnectionPtr& connection, const std::string& line) {
  if (on_line_) on_line_(connection, line);
  std::string params;
  const Command* command = Match(line, &params);
  if (!command) {
    connection->Send(options_.unknown_reply);
    return;
  }
  try {
    if (command->handler) command->handler(connection, params);
  } catch (const std::exception&) {
    // A failing handler must not end the client's connection.
  }
  if (!command->fixed_reply.empty()) connection->Send(command->fixed_reply);
  if (command->close_after) {
    auto deadline = std::chrono::steady_clock::now() + kQuitFlushTime;
    while (connection->HasPendingOutput() && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{connection->Fd(), POLLOUT, 0};
      ::poll(&fd, 1, 100);
      if (!connection->FlushPending()) break;
    }
    connection->Close();
  }
}

}  // namespace korvane
