// The service's side of the TCP line service: the connection list, the
// writer of the queued lines, the traffic trace and the log queue.
#include <iostream>

#include "protocol/result_codes.h"
#include "server/tcp_message.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "platform/text_util.h"
#include "server/service.h"

namespace korvane {

// A new client gets the greeting and joins the list in one step against the
// writer, so the greeting is its first line and no push meant for every
// client passes it by.
void TSrvMain::WireConnections(TcpServer& server) {
  server.OnConnect([this](const TcpConnectionPtr& connection) {
    std::lock_guard guard(writer_mutex_);
    connection->Send(GreetingLine());
    connections_.Add(connection);
  });
  server.OnDisconnect([this](const TcpConnectionPtr& connection) { connections_.Remove(connection); });
  server.OnLine([this](const TcpConnectionPtr& connection, const std::string& line) {
    LogTraffic(*connection, line, " > ");
  });
  server.OnLog([this](const std::string& line) { Log(line); });
}

// Any thread, right after it queued a line: the lines are written by the
// thread that queued them, so a reply costs no hand-over to another thread.
// The queue is taken and written under the writer's lock, so every client
// gets its lines in queue order whichever thread writes them: a reply
// before the pushes of its command, pushes in the order they happened.
// Every line goes to its one client (when still connected) or to all; a
// connection is named by its serial, so a reply for a client that has gone
// reaches nobody. Sending never blocks: a client that stops reading fills
// only its own bounded buffer and is dropped at the cap, while the other
// lines and clients go on; so the writer's lock is held only briefly.
void TSrvMain::WriteQueued() {
  std::lock_guard guard(writer_mutex_);
  std::vector<TTcpMessage> batch = OutQueue.TakeAll();
  if (!running_ || batch.empty()) return;
  const std::vector<TcpConnectionPtr> connections = connections_.Snapshot();
  for (const TTcpMessage& message : batch) {
    for (const TcpConnectionPtr& connection : connections) {
      if (!connection->Connected()) continue;
      if (message.Connection != kEveryConnection && message.Connection != connection->Serial()) continue;
      if (connection->Send(message.Text)) LogTraffic(*connection, message.Text, " < ");
    }
  }
}

void TSrvMain::LogTraffic(const TcpConnection& connection, std::string_view line, std::string_view direction) {
  if (!show_debug_ || connection.PeerAddress().empty()) return;
  std::string text = connection.PeerAddress() + ":" + std::to_string(connection.PeerPort());
  text += direction;
  text += line;
  Log(std::move(text));
}

void TSrvMain::Log(std::string line) {
  log_queue_.Add(std::make_shared<TString>(std::move(line)));
  WakeLog();
}

void TSrvMain::LogRefusedCommit(const IniWriteError& error, const std::string& line) {
  std::string told = commits_.Refusals().Refused(error, line);
  if (!told.empty()) Log(std::move(told));
}

void TSrvMain::WakeLog() {
  if (loop_ && !log_pending_.exchange(true)) loop_->Post([this] { DrainLog(); });
}

// Service thread: hands the queued lines to the log window, or writes them
// to stderr (headless).
void TSrvMain::DrainLog() {
  log_pending_ = false;
  std::vector<std::shared_ptr<TString>> items = log_queue_.TakeAll();
  if (items.empty()) return;
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const auto& item : items) lines.push_back(item->GetText());
  std::lock_guard guard(hooks_mutex_);
  if (log_sink_) {
    log_sink_(lines);
    return;
  }
  const std::string stamp = DefaultFormatSettings().DateTimeToText(Now());
  // Traced client lines may hold control characters: never hand them to a
  // terminal as they came.
  for (const std::string& line : lines) std::cerr << stamp << ' ' << ReplaceControlChars(line) << '\n';
  std::cerr.flush();
}

}  // namespace korvane
