/*
 * Plays the device end of a pseudo-terminal for the bus tests. The constructor creates the
 * terminal, publishes its slave side under a link in a private directory and puts it in raw mode.
 * Send and the Read family then move bytes through the non-blocking master. Read waits one byte at
 * a time until a count or a deadline is reached, and ReadFrame and ReadUntilQuiet build on it.
 * ServeQuery strings these calls into one full query exchange, and CloseMaster, also run by the
 * destructor, removes the link and closes both descriptors.
 */
#include "buscontrol/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace korvane::test {

using Clock = std::chrono::steady_clock;

PtyPeer::PtyPeer() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
  path_ = dir_.File("tty");
  if (::symlink(name, path_.c_str()) != 0) throw std::runtime_error("symlink");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The peer keeps its own slave descriptor. Raw mode set through it keeps the terminal from
  // translating or acting on control bytes inside frames.
  held_slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (held_slave_ >= 0 && ::tcgetattr(held_slave_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(held_slave_, TCSANOW, &tio);
  }
}

PtyPeer::~PtyPeer() {
  CloseMaster();
}

void PtyPeer::CloseMaster() {
  ::unlink(path_.c_str());
  if (master_ >= 0) ::close(master_);
  if (held_slave_ >= 0) ::close(held_slave_);
  master_ = held_slave_ = -1;
}

void PtyPeer::Send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pollfd out{master_, POLLOUT, 0};
      // If the buffer stays full for a second, Send returns with the rest unsent.
      if (::poll(&out, 1, 1000) <= 0) return;
    }
  }
}

Bytes PtyPeer::Read(size_t count, std::chrono::milliseconds timeout) {
  Bytes in;
  auto deadline = Clock::now() + timeout;
  while (in.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{master_, POLLIN, 0};
    // On a time-out or an error the loop runs again, so the deadline is checked once more.
    if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    uint8_t byte;
    if (::read(master_, &byte, 1) == 1) in.push_back(byte);
  }
  return in;
}

Bytes PtyPeer::ReadFrame(size_t header, std::chrono::milliseconds timeout) {
  Bytes in;
  auto deadline = Clock::now() + timeout;
  FrameBody body;
  while (Clock::now() < deadline) {
    Bytes byte = Read(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (byte.empty()) break;
    in.push_back(byte[0]);
    // Tries to parse after every byte past the header; kDone means the closing 10 03 and both
    // check bytes have arrived.
    if (in.size() > header && ParseFrameBody(in, header, 4096, body) == ParseStatus::kDone) return in;
  }
  return {};
}

Bytes PtyPeer::ReadUntilQuiet(std::chrono::milliseconds quiet) {
  Bytes in;
  for (;;) {
    // Each call waits a whole quiet period; only a period in which nothing is read ends the
    // collection.
    Bytes more = Read(4096, quiet);
    if (more.empty()) return in;
    in.insert(in.end(), more.begin(), more.end());
  }
}

QueryCapture ServeQuery(PtyPeer& peer, const Bytes& reply_frame) {
  QueryCapture capture;
  capture.address = peer.Read(6);
  // Without an address frame the rest of the capture stays empty.
  if (capture.address.size() != 6) return capture;
  // Acknowledges with the family and device bytes the bus itself sent.
  peer.Send({vek::DLE, vek::DC1, capture.address[4], capture.address[5]});
  capture.data_frame = peer.ReadFrame(2);
  peer.Send({vek::DLE, vek::DC2, capture.address[4], capture.address[5]});
  capture.reply_address = peer.Read(6);
  peer.Send(reply_frame);
  capture.reply_ack = peer.Read(2);
  // Ends the exchange without checking which acknowledge came.
  peer.Send({vek::DLE, vek::EOT});
  return capture;
}

}  // namespace korvane::test
