#pragma once
// One client connection of the line service. Lines travel as Windows-1252
// with CR LF; inside they are UTF-8 without line end.
//
// Writing never blocks: Send appends to the connection's own output buffer
// and pushes out what the socket takes at once; the connection's thread
// writes the rest when the socket is ready again. A client that stops
// reading can therefore only fill its own buffer; past the cap the
// connection is closed (CutOff tells so), and no other client waits for it.
//
// While the connection's thread handles the lines of one read from the
// socket it holds the output (OutputHold): the replies to a client that
// pipelines its requests then leave in a few large writes instead of one
// system call (and one wake-up of the client) each. A line that another
// thread sends meanwhile (a push, a worker's reply) is not held back: it
// goes out at once, with what was held before it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace korvane {

class TcpConnection {
 public:
  static constexpr size_t kDefaultOutputCap = 8 * 1024 * 1024;
  // Held output is written once it grows past this, hold or not.
  static constexpr size_t kHeldOutputLimit = 32 * 1024;

  TcpConnection(int fd, uint64_t serial, std::string peer_address, uint16_t peer_port);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Unique for the life of the process; 0 is never used.
  uint64_t Serial() const { return serial_; }
  const std::string& PeerAddress() const { return peer_address_; }
  uint16_t PeerPort() const { return peer_port_; }
  bool Connected() const { return connected_.load(); }
  // Whether the connection was closed because its output passed the cap.
  bool CutOff() const { return cut_off_.load(); }
  // False when the connection could not get its wake-up pipe (no
  // descriptor free): it cannot be served.
  bool Usable() const { return wake_read_ >= 0; }

  // Queues one line (CR LF is added; the text is converted to 1252). False
  // when the connection is gone or the output cap was exceeded (then it is
  // closed).
  bool Send(std::string_view line);
  // Marks the connection closed; the connection's thread then ends.
  void Close();

  // A reply that another thread sends later (a request handed to a worker).
  // While one is outstanding, a client that has finished sending (closed
  // its sending side, as `printf ... | nc` does) still gets it before the
  // connection closes. Use PendingReply.
  void BeginPendingReply();
  void EndPendingReply();  // wakes the connection's thread
  bool RepliesPending() const { return pending_replies_.load() > 0; }

  void SetOutputCap(size_t bytes) { output_cap_ = bytes; }
  size_t OutputCap() const { return output_cap_.load(); }

  // Used by the connection's own thread.
  // While held, the holding thread's Send only appends (up to
  // kHeldOutputLimit); the release writes what was held. Use OutputHold.
  void HoldOutput();
  void ReleaseOutput();
  int Fd() const { return fd_; }
  int WakeFd() const { return wake_read_; }
  bool HasPendingOutput();
  // Writes what the socket takes; false on a write error (connection closed).
  bool FlushPending();
  void DrainWake();

 private:
  bool FlushLocked();
  void Wake();

  const int fd_;
  const uint64_t serial_;
  const std::string peer_address_;
  const uint16_t peer_port_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::atomic<bool> connected_{true};
  std::atomic<bool> cut_off_{false};
  std::atomic<int> pending_replies_{0};
  std::atomic<size_t> output_cap_{kDefaultOutputCap};
  std::mutex output_mutex_;
  std::string output_;
  bool held_ = false;            // guarded by output_mutex_
  std::thread::id holder_;       // guarded by output_mutex_
};

using TcpConnectionPtr = std::shared_ptr<TcpConnection>;

// Holds a connection's output for as long as the object lives.
class OutputHold {
 public:
  explicit OutputHold(TcpConnection& connection) : connection_(connection) { connection_.HoldOutput(); }
  ~OutputHold() { connection_.ReleaseOutput(); }
  OutputHold(const OutputHold&) = delete;
  OutputHold& operator=(const OutputHold&) = delete;

 private:
  TcpConnection& connection_;
};

// One outstanding reply of a connection, for as long as the object lives.
class PendingReply {
 public:
  explicit PendingReply(TcpConnectionPtr connection) : connection_(std::move(connection)) {
    connection_->BeginPendingReply();
  }
  ~PendingReply() { connection_->EndPendingReply(); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

 private:
  const TcpConnectionPtr connection_;
};

}  // namespace korvane
