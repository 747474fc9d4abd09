#include "buscontrol/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "platform/com_port_path.h"
#include "buscontrol/vek_error.h"

namespace korvane {

namespace {

constexpr int kReaderWakeMs = 500;   // the reader wakes at least this often
constexpr int kWriteTimeoutMs = 2000; // a whole frame takes < 300 ms at 19200 baud
constexpr size_t kReadChunk = 512;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// After poll() reported the port and the read brought no byte: is the line
// gone? Only when poll says so (an unplugged adapter hangs the terminal up,
// a pty whose other side closed reports a hang-up too) or the read failed.
// With VMIN = VTIME = 0 a read returns 0 whenever nothing is there, and
// "readable" may be stale by then: a DrainPipe between poll and read
// discards what woke us, and the kernel's readiness check is not serialised
// with such a flush, so a flush alone can wake us to nothing.
bool LineGone(short revents, ssize_t read_result) {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  return read_result < 0 && errno != EAGAIN && errno != EINTR;
}

void SetModemLines(int fd, bool on) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  // A pseudo-terminal refuses modem-line calls; that is fine.
  (void)::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines);
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() { CloseComm(); }

bool CSerialPort::OpenComm(int16_t port) {
  if (fd_ >= 0) CloseComm();
  port_number_ = port;
  if (port < 1 || port > 8) {
    open_error_ = kVekInvalidPort;
    return false;
  }
  return OpenDevice(ComPortDevicePath(port));
}

bool CSerialPort::OpenDevice(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    open_error_ = kVekPortNotFound;
    return false;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    open_error_ = kVekPortNotFound;  // in use by another program
    ReleaseAll();
    return false;
  }
  if (::tcgetattr(fd_, &saved_) != 0) {
    open_error_ = kVekPortConfig;
    ReleaseAll();
    return false;
  }
  saved_valid_ = true;
  (void)::ioctl(fd_, TIOCEXCL);
  ConfigureLine();
  SetModemLines(fd_, true);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    open_error_ = kVekReceiveBuffer;
    ReleaseAll();
    return false;
  }
  wake_read_ = pipe_fds[0];
  wake_write_ = pipe_fds[1];
  fifo_.Reset();
  failed_.store(false, std::memory_order_release);
  try {
    reader_ = std::thread([this] { ReaderAndStatusProc(); });
  } catch (const std::system_error&) {
    open_error_ = kVekReceiveBuffer;
    ReleaseAll();
    return false;
  }
  open_ = true;
  return true;
}

void CSerialPort::ConfigureLine() {
  termios tio = saved_;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  tio.c_cc[VSTART] = 0x11;
  tio.c_cc[VSTOP] = 0x13;
  ::cfsetispeed(&tio, B19200);
  ::cfsetospeed(&tio, B19200);
  (void)::tcsetattr(fd_, TCSANOW, &tio);  // like the line settings, not reported
}

bool CSerialPort::CloseComm() {
  bool was_open = IsOpen();
  if (fd_ >= 0 || reader_.joinable()) ReleaseAll();
  return was_open;
}

void CSerialPort::ReleaseAll() {
  open_ = false;
  if (reader_.joinable()) {
    char wake = 1;
    (void)!::write(wake_write_, &wake, 1);
    fifo_.Shutdown();
    reader_.join();
  }
  if (fd_ >= 0) {
    SetModemLines(fd_, false);
    if (saved_valid_) (void)::tcsetattr(fd_, TCSANOW, &saved_);
    (void)::tcflush(fd_, TCIOFLUSH);
    (void)::ioctl(fd_, TIOCNXCL);
  }
  saved_valid_ = false;
  CloseFd(fd_);  // also releases the flock
  CloseFd(wake_read_);
  CloseFd(wake_write_);
  fifo_.Reset();
  failed_.store(false, std::memory_order_release);
}

void CSerialPort::MarkFailed() {
  failed_.store(true, std::memory_order_release);
  fifo_.MarkProducerGone();
}

void CSerialPort::ReaderAndStatusProc() {
  uint8_t buffer[kReadChunk];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    int ready = ::poll(fds, 2, kReaderWakeMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      MarkFailed();
      return;
    }
    if (fds[1].revents != 0) return;  // told to end
    if (fds[0].revents == 0) continue;
    if (reader_hook_) reader_hook_(ReaderEvent::kReadable);
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      if (!fifo_.Push(buffer, static_cast<size_t>(n))) return;  // closing
      continue;
    }
    if (LineGone(fds[0].revents, n)) {
      // The owner's thread cleans up.
      MarkFailed();
      return;
    }
    if (reader_hook_) reader_hook_(ReaderEvent::kNothingRead);
  }
}

bool CSerialPort::WriterGeneric(const uint8_t* data, size_t count) {
  if (!IsOpen()) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  while (count > 0) {
    ssize_t n = ::write(fd_, data, count);
    if (n > 0) {
      data += n;
      count -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (n < 0 && errno == EAGAIN && left.count() > 0 && !failed_.load(std::memory_order_acquire)) {
      pollfd out{fd_, POLLOUT, 0};
      (void)::poll(&out, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
      continue;
    }
    CloseComm();
    return false;
  }
  return true;
}

bool CSerialPort::ReadPipeByte(uint8_t& byte, int timeout_ms) {
  if (fd_ < 0) return false;
  return fifo_.Pop(byte, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms));
}

void CSerialPort::DrainPipe() {
  if (fd_ < 0) return;
  (void)::tcflush(fd_, TCIFLUSH);
  fifo_.Clear();
}

}  // namespace korvane
