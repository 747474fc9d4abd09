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
//
// A client the server cannot serve is refused (closed at once) while the
// others are served on: when no thread can be started for it, or when the
// descriptors it takes would eat into the reserve kept for the process's
// own work (descriptor_reserve.h). The log hook is told once per change of
// that condition (client_refusals.h), and of every client cut off at the
// output cap, by name.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/client_refusals.h"
#include "platform/descriptor_reserve.h"
#include "platform/tcp_connection.h"
#include "platform/thread_starter.h"

namespace korvane {

class TcpServer {
 public:
  using CommandHandler = std::function<void(const TcpConnectionPtr&, const std::string& params)>;
  using ConnectionEvent = std::function<void(const TcpConnectionPtr&)>;
  using LineEvent = std::function<void(const TcpConnectionPtr&, const std::string& line)>;
  using LogEvent = std::function<void(const std::string& line)>;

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
    // Descriptors kept free for the process's own work.
    size_t descriptor_reserve = DescriptorReserve::kDefaultSize;
    // The stack of each client's thread, which runs the command handlers.
    size_t client_stack_size = kClientStackSize;
    // Starts each client's thread (tests make it fail); empty: a SizedThread.
    ThreadStarter thread_starter;
  };

  // A client takes its socket and the two ends of its wake-up pipe.
  static constexpr size_t kDescriptorsPerClient = 3;
  // A client's thread takes this much address space instead of the
  // system's 8 MiB. The command handlers run on it; the heaviest, a request
  // that creates a bus control on it (class registry, library, port), use
  // about 100 KiB.
  static constexpr size_t kClientStackSize = 256 * 1024;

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
  // Lines for the server's log about refused and cut-off clients; called on
  // the accept thread and on connection threads.
  void OnLog(LogEvent event) { on_log_ = std::move(event); }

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
  void AcceptFailed(int error);
  void Admit(int fd, const std::string& address, uint16_t port);
  void Refuse(ClientRefusals::Reason reason, const std::string& client, const std::string& why);
  size_t HeldDescriptors();
  void Serve(const TcpConnectionPtr& connection);
  void ServeLines(const TcpConnectionPtr& connection);
  static std::string ClientName(const TcpConnection& connection);
  void LogCutOff(const TcpConnection& connection);
  void Log(const std::string& line);
  void HandleLine(const TcpConnectionPtr& connection, const std::string& line);
  void ReapFinished();

  Options options_;
  std::vector<Command> commands_;
  ConnectionEvent on_connect_, on_disconnect_;
  LineEvent on_line_;
  LogEvent on_log_;

  int listen_fd_ = -1;
  int stop_read_ = -1, stop_write_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  DescriptorReserve reserve_;   // accept thread
  ClientRefusals refusals_;     // accept thread

  struct Worker {
    TcpConnectionPtr connection;
    SizedThread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex workers_mutex_;
  std::vector<Worker> workers_;
};

}  // namespace korvane
