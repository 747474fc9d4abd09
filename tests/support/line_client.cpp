/*
 * Bytes from the socket collect in buffer_, and ReadLine cuts one line at a time off its front.
 * Request, ReadReply and WaitPush read through ReadKeepingPushes, which copies every push into
 * pushes_ and still returns it, so replies and pushes are told apart and neither is lost. Close
 * clears the buffer, the end-of-stream flag and the kept pushes, so a reconnect starts fresh, but
 * next_command_id_ keeps counting.
 */
#include "support/line_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane::test {

LineClient::~LineClient() { Close(); }

bool LineClient::Connect(uint16_t port, const std::string& host) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Resets the descriptor to -1, so Connected reports false after a refused connect.
    Close();
    return false;
  }
  return true;
}

uint16_t LineClient::LocalPort() const {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return 0;
  return ntohs(addr.sin_port);
}

void LineClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  eof_ = false;
  pushes_.clear();
}

void LineClient::ShutdownSend() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

bool LineClient::SendRaw(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A send error or a zero return ends with false; MSG_NOSIGNAL stops a peer that closed from
    // raising SIGPIPE.
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

std::optional<std::string> LineClient::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      // Drops one trailing CR, so "\r\n" and "\n" endings give the same line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Lines already buffered are still returned after the end of the stream; only an empty buffer
    // ends the reading.
    if (eof_ || fd_ < 0) return std::nullopt;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{fd_, POLLIN, 0};
    // Time left below zero is clamped to 0, because a negative poll time-out would block with no
    // end.
    if (::poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) {
      // A poll that woke early without data loops again until the deadline.
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      continue;
    }
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      // A receive error and an orderly close both count as the end of the stream.
      eof_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

namespace {

bool IsPush(const std::string& line) { return line.rfind(std::to_string(kCodeNotification) + " ", 0) == 0; }

// The quoted item `key`=... as it starts on a line.
std::string ItemStart(std::string_view key) { return "\"" + std::string(key) + "="; }

// The value of the CommandID item of a request line, "" when it has none.
std::string CommandIdOf(const std::string& request) {
  const std::string key = ItemStart(vocab::kKeyCommandId);
  const size_t start = request.find(key);
  if (start == std::string::npos) return "";
  const size_t value = start + key.size();
  const size_t end = request.find('"', value);
  return request.substr(value, end == std::string::npos ? std::string::npos : end - value);
}

std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  // Clamped at zero so ReadLine never gets a negative time-out.
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                    deadline - std::chrono::steady_clock::now()));
}

}  // namespace

bool LineHasAll(const std::string& line, const std::vector<std::string>& parts) {
  return std::all_of(parts.begin(), parts.end(),
                     [&](const std::string& part) { return line.find(part) != std::string::npos; });
}

std::optional<std::string> LineClient::ReadKeepingPushes(std::chrono::steady_clock::time_point deadline) {
  auto line = ReadLine(Left(deadline));
  if (line && IsPush(*line)) pushes_.push_back(*line);
  return line;
}

std::optional<std::string> LineClient::Request(const std::string& request, std::chrono::milliseconds bound) {
  std::string id = CommandIdOf(request);
  std::string line = request;
  // A request without its own id gets the next counter value: the third such request of a client
  // gets CommandID 3.
  if (id.empty()) {
    id = std::to_string(++next_command_id_);
    line += " " + ItemStart(vocab::kKeyCommandId) + id + "\"";
  }
  if (!SendLine(line)) return std::nullopt;
  return ReadReply(id, bound);
}

std::optional<std::string> LineClient::ReadReply(const std::string& id, std::chrono::milliseconds bound) {
  const std::string marker = ItemStart(vocab::kKeyAnswerId) + id + "\"";
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (auto line = ReadKeepingPushes(deadline)) {
    // A push never counts as the reply, even when it carries the marker; other lines that are not
    // the reply are dropped.
    if (!IsPush(*line) && line->find(marker) != std::string::npos) return line;
  }
  return std::nullopt;
}

std::optional<std::string> LineClient::WaitPush(const std::vector<std::string>& parts,
                                                std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  size_t looked_at = 0;
  for (;;) {
    // looked_at carries over between reads, so pushes already checked are not scanned again; new
    // ones are appended at the end.
    for (; looked_at < pushes_.size(); ++looked_at) {
      if (LineHasAll(pushes_[looked_at], parts)) {
        std::string push = std::move(pushes_[looked_at]);
        pushes_.erase(pushes_.begin() + static_cast<std::ptrdiff_t>(looked_at));
        return push;
      }
    }
    // A non-push line read while waiting is not kept and is lost.
    if (!ReadKeepingPushes(deadline)) return std::nullopt;
  }
}

std::vector<std::string> LineClient::TakePushes() {
  std::vector<std::string> taken;
  taken.swap(pushes_);
  return taken;
}

std::optional<std::vector<std::string>> LineClient::PushesSoFar(std::chrono::milliseconds bound) {
  // "get ids" takes no server lock and changes nothing.
  const std::string request = std::string(vocab::kCmdGetIds) + " " + ItemStart(vocab::kKeyObject) +
                              std::string(vocab::kObjectTuner) + "\"";
  // The server writes lines in the order it queued them, so every push queued before this request
  // has been read and kept by the time its reply arrives.
  if (!Request(request, bound)) return std::nullopt;
  return TakePushes();
}

bool LineClient::WaitClosed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Lines read while waiting are dropped; only a nullopt read with the stream ended counts as
    // closed.
    if (!ReadLine(std::chrono::milliseconds(100)) && eof_) return true;
  }
  return false;
}

}  // namespace korvane::test
