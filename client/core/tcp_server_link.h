#pragma once
// TcpServerLink: the real server link over one QTcpSocket, used on the GUI
// thread.
//  - A request waits for its reply with waitForReadyRead, each line at most
//    the reply time-out (5000 ms), never in a nested event loop, so nothing
//    else runs meanwhile; pushes read during the wait are queued.
//  - Connecting is asynchronous with a time-out; the greeting is read with
//    the reply time-out and must carry code 100, else the link drops the
//    connection and tries again.
//  - The connection timer (every 100 ms) reconnects while the link is down,
//    otherwise reads the lines that arrived, runs the full reload once after
//    each connect and hands the queued pushes out in arrival order, but
//    only while no request waits and no modal box holds them back
//    (ServerLink::HoldPushes).
//  - Lines are CR LF, Windows-1252 on the wire, written by the project's
//    line writer (no item can break its line) and cut by its splitter; a
//    line longer than the limit is consumed through its LF and counts as a
//    failed read.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/server_link.h"
#include "platform/line_splitter.h"

class QTcpSocket;

namespace korvane {

class TcpServerLink : public QObject, public ServerLink {
  Q_OBJECT

 public:
  struct Options {
    std::chrono::milliseconds reply_timeout{5000};
    std::chrono::milliseconds connect_timeout{3000};
    std::chrono::milliseconds tick{100};
    // Every reply a real server sends fits ("get ids" of 10,000 elements is
    // about 150 KB).
    size_t max_line_length = 8 * 1024 * 1024;
  };

  // What the main window does when the link changes; every handler runs on
  // the GUI thread from the connection timer, never inside a request.
  struct Handlers {
    std::function<void()> connected;                   // greeting read: full reload
    std::function<void()> disconnected;                // controls off
    std::function<void(const ItemList&)> push;         // one push, oldest first
    std::function<void(int)> pending_changed;          // progress bar
  };

  TcpServerLink();
  explicit TcpServerLink(Options options);
  ~TcpServerLink() override;

  void SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
  // Sets the server and makes the first connect attempt; the connection
  // timer keeps trying every tick while the link is down.
  void Start(const std::string& host, uint16_t port);
  // Closing: the timer stops, disconnect events are ignored, "quit" goes
  // out without waiting for its answer, and the connection is closed.
  void Close();

  // ---- ServerLink ----
  bool IsConnected() const override;
  void SendLine(std::string_view line) override;
  std::optional<Reply> Exchange(std::string_view command, const ItemList* items) override;
  void ChangePendingCount(int delta) override;
  int PendingCount() const override { return pending_; }


  // For tests: the number of the last request sent, the pushes waiting, one
  // tick of the connection timer now.
  int LastCommandId() const { return command_counter_; }
  size_t QueuedPushes() const { return push_queue_.size(); }
  void TickNow() { Tick(); }

 private:
  enum class ReadResult { kLine, kFailed, kNothing };

  void Tick();
  void TryConnect();
  void OnSocketConnected();
  void EnterDisconnected();
  void ReadPendingLines();
  void HandOutPushes();
  // The next line within `timeout` (0: only what is there already).
  ReadResult ReadLine(std::chrono::milliseconds timeout, std::string& line);
  bool InputPending(std::chrono::milliseconds timeout);
  bool WriteRaw(const std::string& utf8_line);

  Options options_;
  Handlers handlers_;
  std::unique_ptr<QTcpSocket> socket_;
  QTimer timer_;
  std::string host_;
  uint16_t port_ = 0;

  LineSplitter splitter_;
  std::deque<std::string> lines_;  // complete lines not yet read
  size_t dropped_seen_ = 0;        // overlong lines already counted as failed reads
  std::deque<ItemList> push_queue_;

  int command_counter_ = 0;  // never reset, also not on reconnect
  int pending_ = 0;
  bool busy_ = false;        // a request waits for its reply
  bool in_tick_ = false;
  bool closing_ = false;
  bool connected_ = false;   // greeting read; requests may go out
  bool reload_due_ = false;  // connected, the full reload has not run yet
  std::chrono::steady_clock::time_point connect_started_;
};

}  // namespace korvane
