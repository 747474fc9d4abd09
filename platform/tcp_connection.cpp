/*
 * Implements a connection's non-blocking output: Send converts a line, appends it to output_ under
 * output_mutex_ and writes what the socket takes at once. The connection's thread polls the socket
 * and the read end of a wake-up pipe, and writes the rest. Other threads write a byte to the pipe
 * so that thread polls again. Close only shuts the socket down; the descriptor is closed by the
 * destructor.
 */
#include "platform/tcp_connection.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/cp1252.h"

namespace korvane {

TcpConnection::TcpConnection(int fd, uint64_t serial, std::string peer_address, uint16_t peer_port)
    : fd_(fd), serial_(serial), peer_address_(std::move(peer_address)), peer_port_(peer_port) {
  int pipe_fds[2];
  // Without the pipe both ends stay -1, which Usable reports and Wake and DrainWake skip.
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read_ = pipe_fds[0];
    wake_write_ = pipe_fds[1];
  }
}

TcpConnection::~TcpConnection() {
  // The descriptor is closed only here, when nobody can write to it any more,
  // so its number cannot be reused under a late writer.
  ::close(fd_);
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

bool TcpConnection::Send(std::string_view line) {
  if (!connected_) return false;
  std::string bytes = Utf8ToCp1252(line);
  bytes += "\r\n";
  std::lock_guard guard(output_mutex_);
  // With an 8 MiB cap, 8 MiB minus 10 bytes queued and a 12-byte line, the connection closes;
  // cut_off_ is set only if it was still open.
  if (output_.size() + bytes.size() > output_cap_) {
    if (connected_) cut_off_ = true;
    Close();
    return false;
  }
  output_ += bytes;
  const bool holder = held_ && holder_ == std::this_thread::get_id();
  // The holding thread's lines wait for ReleaseOutput until 32 KiB is queued; then they are
  // written like anyone else's.
  if (holder && output_.size() < kHeldOutputLimit) return true;  // the release writes it
  if (!FlushLocked()) return false;
  // A sender on another thread wakes the connection's thread so it polls for POLLOUT and writes
  // the remainder.
  if (!output_.empty() && !holder) Wake();
  return true;
}

void TcpConnection::HoldOutput() {
  std::lock_guard guard(output_mutex_);
  held_ = true;
  holder_ = std::this_thread::get_id();
}

// The connection's own thread: what the socket does not take now is
// written when the socket is ready again.
void TcpConnection::ReleaseOutput() {
  std::lock_guard guard(output_mutex_);
  held_ = false;
  if (connected_) FlushLocked();
}

void TcpConnection::Close() {
  if (connected_.exchange(false)) {
    ::shutdown(fd_, SHUT_RDWR);
    Wake();
  }
}

bool TcpConnection::HasPendingOutput() {
  std::lock_guard guard(output_mutex_);
  return !output_.empty();
}

bool TcpConnection::FlushPending() {
  std::lock_guard guard(output_mutex_);
  return FlushLocked();
}

bool TcpConnection::FlushLocked() {
  while (!output_.empty()) {
    ssize_t written = ::send(fd_, output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // After a partial send the loop sends the remaining bytes. On EAGAIN the rest stays queued.
    // Any other error drops the output and closes.
    if (written > 0) {
      output_.erase(0, static_cast<size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      output_.clear();
      Close();
      return false;
    }
  }
  return true;
}

void TcpConnection::Wake() {
  if (wake_write_ >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_write_, &byte, 1);
  }
}

void TcpConnection::BeginPendingReply() { ++pending_replies_; }

void TcpConnection::EndPendingReply() {
  if (--pending_replies_ == 0) Wake();
}

void TcpConnection::DrainWake() {
  char buffer[64];
  while (wake_read_ >= 0 && ::read(wake_read_, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace korvane
