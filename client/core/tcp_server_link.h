#pragma once
// TcpServerLink: the real server link over one QTcpSocket on the GUI
// thread. Nothing in it ever waits: every step runs from the socket's
// signals and two timers.
//  - Connecting is asynchronous with a time-out; then the greeting must
//    come within the reply time-out and carry code 100, else the link drops
//    the connection and tries again on a later tick.
//  - Each request has a deadline for its whole reply (the reply time-out,
//    5000 ms), whatever else arrives meanwhile. A reply, a deadline or a
//    lost connection ends it; the caller's coroutine resumes from the event
//    loop, never inside the socket's handler, so a caller may open a modal
//    box without stopping the link.
//  - Pushes go into the bounded queue of ServerLink; lines that answer no
//    open request (late replies, garbage) are dropped.
//  - What arrives is read and taken apart in slices of a few milliseconds,
//    each its own turn of the event loop, from a bounded read buffer: a
//    peer that floods the link slows down (TCP holds it back) instead of
//    stopping the window.
//  - The connection timer (every 100 ms) starts a connect attempt while the
//    link is down and ends attempts that take too long.
//  - Lines are CR LF, Windows-1252 on the wire, written by the project's
//    line writer (no item can break its line) and cut by its splitter; a
//    line longer than the limit is dropped whole.
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "client/core/server_link.h"
#include "platform/line_splitter.h"

class QTcpSocket;

namespace korvane {

class TcpServerLink : public ServerLink {
  Q_OBJECT

 public:
  struct Options {
    std::chrono::milliseconds reply_timeout{5000};
    std::chrono::milliseconds connect_timeout{3000};
    std::chrono::milliseconds tick{100};
    // Every reply a real server sends fits ("get ids" of 15,000 elements is
    // about 250 KB).
    size_t max_line_length = 8 * 1024 * 1024;
    // The longest one turn of the event loop spends on received lines.
    std::chrono::milliseconds read_slice{8};
  };

  TcpServerLink();
  explicit TcpServerLink(Options options);
  // Requests still open when the link goes are never resumed.
  ~TcpServerLink() override;

  // Sets the server and makes the first connect attempt; the connection
  // timer keeps trying every tick while the link is down.
  void Start(const std::string& host, uint16_t port);
  // Closing: the timer stops, "quit" goes out without waiting for its
  // answer, open requests end with none, and the connection is closed
  // without a disconnected() signal.
  void Close();

  // ---- ServerLink ----
  bool IsConnected() const override;
  void SendLine(std::string_view line) override;
  QCoro::Task<std::optional<Reply>> Exchange(std::string command, ItemList items) override;

  // For tests: the number of the last request sent; one tick now.
  int LastCommandId() const { return command_counter_; }
  void TickNow() { Tick(); }

 private:
  enum class Phase { kDown, kConnecting, kGreeting, kUp };
  using Clock = std::chrono::steady_clock;

  // Where a waiting request's reply goes: it lives in the request's
  // coroutine frame; the link fills it in and resumes the coroutine from the
  // event loop.
  struct ReplySlot {
    std::optional<Reply> reply;
    std::coroutine_handle<> waiter;
    bool done = false;
  };
  // What the coroutine awaits. The compiler may copy an awaiter, so it
  // only points at its slot.
  struct ReplyAwaiter {
    ReplySlot* slot;
    bool await_ready() const noexcept { return slot->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { slot->waiter = waiter; }
    std::optional<Reply> await_resume() { return std::move(slot->reply); }
  };

  struct OpenRequest {
    ReplySlot* slot;
    Clock::time_point deadline;
  };

  void Tick();
  void TryConnect();
  void Abort();
  void OnSocketConnected();
  void OnSocketGone();
  void OnReadyRead();
  void ReadSlice();
  void OnLine(const std::string& line);
  void OnGreeting(const std::string& line);
  void EnterDisconnected();
  // Ends the request with that number (if it is still open).
  void Finish(int id, std::optional<Reply> reply);
  void FinishAll();
  void OnDeadline();
  void ArmDeadline();
  void ResumeLater(std::coroutine_handle<> waiter);
  bool WriteRaw(const std::string& utf8_line);

  Options options_;
  std::unique_ptr<QTcpSocket> socket_;
  QTimer timer_;
  QTimer deadline_timer_;
  QTimer read_timer_;  // the next slice of what arrived
  std::string host_;
  uint16_t port_ = 0;
  Phase phase_ = Phase::kDown;
  Clock::time_point phase_deadline_;  // of a connect attempt or of the greeting
  LineSplitter splitter_;
  std::deque<std::string> lines_;  // cut, not yet handled

  // Open requests by number: numbers rise and every request has the same
  // time-out, so the first one always has the nearest deadline.
  std::map<int, OpenRequest> open_;
  int command_counter_ = 0;  // never reset, also not on reconnect
  bool closing_ = false;
};

}  // namespace korvane
