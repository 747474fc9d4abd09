#pragma once
// The TCP line service: listens on every local address, greets each client,
// reads its lines on a thread of its own and hands each line to the first
// command whose text it matches (without regard to case: the line equals the
// command text or begins with it followed by one blank). A line that matches
// no command is answered "401 unknown command".
//
// Commands with a fixed reply (ping, quit) are answered here; the others run
// their handler on the connection's thread with the parameter text (what
// follows the command text and its blank). The replies to the lines of one
// read from the socket are written together (OutputHold).
//
// A client that ends its sending side still gets the replies that are owed
// to it (PendingReply in tcp_connection.h) before the connection closes,
// for at most 30 seconds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/tcp_connection.h"

namespace korvane {

class TcpServer {
 public:
  using CommandHandler = std::function<void(const TcpConnectionPtr&, const std::string& params)>;
  using ConnectionEvent = std::function<void(const TcpConnectionPtr&)>;
  using LineEvent = std::function<void(const TcpConnectionPtr&, const std::string& line)>;

  struct Command {
    std::string text;         // "get ids"
    CommandHandler handler;   // may be empty for commands with a fixed reply
    std::string fixed_reply;  // "200 OK" for ping and quit, else empty
    bool close_after = false; // quit
  };

  struct Options {
    // Sent after OnConnect; empty: none (an owner that writes lines of its
    // own to every client sends the greeting from OnConnect, in order).
    std::string greeting = "100 hallo client!";
    std::string unknown_reply = "401 unknown command";
    size_t max_line = 64 * 1024;
    size_t output_cap = TcpConnection::kDefaultOutputCap;
  };

  TcpServer();
  explicit TcpServer(Options options);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Set before Listen.
  void AddCommand(Command command);
  void OnConnect(ConnectionEvent event) { on_connect_ = std::move(event); }
  void OnDisconnect(ConnectionEvent event) { on_disconnect_ = std::move(event); }
  void OnLine(LineEvent event) { on_line_ = std::move(event); }   // every received line, first

  // Port 0 takes a free port. On failure returns false with the reason.
  bool Listen(uint16_t port, std::string* error, const std::string& address = "0.0.0.0");
  uint16_t Port() const { return port_; }
  bool Listening() const { return listen_fd_ >= 0; }
  // Closes the listener and every connection and joins every thread.
  void Stop();

  std::vector<TcpConnectionPtr> Connections();

  // The command a line matches, or null; `params` receives the rest.
  const Command* Match(std::string_view line, std::string* params) const;

 private:
  void AcceptLoop();
  void Serve(TcpConnectionPtr connection);
  void HandleLine(const TcpConnectionPtr& connection, const std::string& line);
  void ReapFinished();

  Options options_;
  std::vector<Command> commands_;
  ConnectionEvent on_connect_, on_disconnect_;
  LineEvent on_line_;

  int listen_fd_ = -1;
  int stop_read_ = -1, stop_write_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;

  struct Worker {
    TcpConnectionPtr connection;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex workers_mutex_;
  std::vector<Worker> workers_;
};

}  // namespace korvane
