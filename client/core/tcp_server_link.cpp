#include "client/core/tcp_server_link.h"

#include <QTcpSocket>

#include <algorithm>

#include "platform/cp1252.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// The codes a well-formed reply line starts with.
bool IsReplyCode(int code) {
  return code == kCodeGreeting || code == kCodeOk || code == kCodeNotification ||
         (code >= kCodeUnknownError && code <= kCodeWrongAudioChannel);
}

// Splits a reply line into its code (0 when it is not one of the reply
// codes) and its items.
Reply ParseReplyLine(const std::string& line) {
  std::string rest = line;
  std::string token;
  CutToken(rest, ' ', token);
  Reply reply;
  if (!token.empty() && token.size() <= 3 && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int code = std::stoi(token);
    if (IsReplyCode(code)) reply.code = code;
  }
  reply.items = LineToList(rest);
  return reply;
}

}  // namespace

TcpServerLink::TcpServerLink() : TcpServerLink(Options{}) {}

TcpServerLink::TcpServerLink(Options options)
    : options_(options), socket_(std::make_unique<QTcpSocket>()), splitter_(options.max_line_length) {
  connect(socket_.get(), &QTcpSocket::connected, this, &TcpServerLink::OnSocketConnected);
  timer_.setInterval(static_cast<int>(options_.tick.count()));
  connect(&timer_, &QTimer::timeout, this, &TcpServerLink::Tick);
}

TcpServerLink::~TcpServerLink() {
  closing_ = true;
  timer_.stop();
  socket_->disconnect(this);
  socket_->abort();
}

void TcpServerLink::Start(const std::string& host, uint16_t port) {
  host_ = host;
  port_ = port;
  timer_.start();
  TryConnect();
}

void TcpServerLink::Close() {
  closing_ = true;
  timer_.stop();
  if (IsConnected()) {
    SendLine(vocab::kCmdQuit);
    socket_->flush();
    socket_->waitForBytesWritten(static_cast<int>(options_.reply_timeout.count()));
  }
  socket_->disconnect(this);
  socket_->disconnectFromHost();
  socket_->abort();
  connected_ = false;
  push_queue_.clear();
}

bool TcpServerLink::IsConnected() const {
  return connected_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void TcpServerLink::SendLine(std::string_view line) {
  if (IsConnected()) WriteRaw(std::string(line));
}

bool TcpServerLink::WriteRaw(const std::string& utf8_line) {
  const std::string bytes = Utf8ToCp1252(utf8_line) + "\r\n";
  if (socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    return false;
  }
  socket_->flush();
  return true;
}

std::optional<Reply> TcpServerLink::Exchange(std::string_view command, const ItemList* items) {
  ClearRefusal();
  if (!IsConnected()) {
    ChangePendingCount(-1);
    return std::nullopt;
  }
  const std::string number = std::to_string(++command_counter_);
  busy_ = true;
  // "<command> "CommandID=<n>" <items>": with no items the line ends in one
  // blank, which the server ignores.
  const std::string line = std::string(command) + " " +
                           QuoteItem(std::string(vocab::kKeyCommandId) + "=" + number) + " " + ListToLine(items);
  std::optional<Reply> matched;
  if (WriteRaw(line)) {
    std::string received;
    while (true) {
      const ReadResult result = ReadLine(options_.reply_timeout, received);
      if (result == ReadResult::kNothing) break;  // time-out or connection gone
      if (result == ReadResult::kFailed) continue;
      Reply reply = ParseReplyLine(received);
      if (reply.code == kCodeNotification) {
        push_queue_.push_back(std::move(reply.items));
        continue;
      }
      if (reply.items.Value(vocab::kKeyAnswerId) == number) {
        matched = std::move(reply);
        break;
      }
    }
  }
  busy_ = false;
  ChangePendingCount(-1);
  if (matched && !matched->Succeeded()) NoteRefusal(*matched);
  return matched;
}

void TcpServerLink::ChangePendingCount(int delta) {
  pending_ = std::max(0, pending_ + delta);
  if (handlers_.pending_changed) handlers_.pending_changed(pending_);
}

bool TcpServerLink::InputPending(std::chrono::milliseconds timeout) {
  if (!lines_.empty()) return true;
  while (true) {
    if (socket_->bytesAvailable() > 0) {
      const QByteArray bytes = socket_->readAll();
      for (std::string& line : splitter_.Feed(std::string_view(bytes.constData(), bytes.size()))) {
        lines_.push_back(std::move(line));
      }
      if (!lines_.empty() || splitter_.DroppedLines() != dropped_seen_) return true;
      // Only part of a line so far: wait for the rest within the time-out.
    }
    if (socket_->state() != QAbstractSocket::ConnectedState) return false;
    if (timeout.count() <= 0 || !socket_->waitForReadyRead(static_cast<int>(timeout.count()))) return false;
  }
}

TcpServerLink::ReadResult TcpServerLink::ReadLine(std::chrono::milliseconds timeout, std::string& line) {
  if (!InputPending(timeout)) return ReadResult::kNothing;
  if (splitter_.DroppedLines() != dropped_seen_) {
    ++dropped_seen_;
    return ReadResult::kFailed;
  }
  line = Cp1252ToUtf8(lines_.front());
  lines_.pop_front();
  return ReadResult::kLine;
}

void TcpServerLink::TryConnect() {
  const auto state = socket_->state();
  if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
    if (std::chrono::steady_clock::now() - connect_started_ < options_.connect_timeout) return;
    socket_->abort();  // a host that drops packets: give up this attempt
  } else if (state != QAbstractSocket::UnconnectedState) {
    socket_->abort();
  }
  splitter_ = LineSplitter(options_.max_line_length);
  lines_.clear();
  dropped_seen_ = 0;
  connect_started_ = std::chrono::steady_clock::now();
  socket_->connectToHost(QString::fromStdString(host_), port_);
}

void TcpServerLink::OnSocketConnected() {
  if (closing_) return;
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  std::string greeting;
  ReadResult result;
  do {
    result = ReadLine(options_.reply_timeout, greeting);
  } while (result == ReadResult::kFailed);
  if (result != ReadResult::kLine || ParseReplyLine(greeting).code != kCodeGreeting) {
    socket_->abort();  // not our server, or a stuck one: the timer tries again
    return;
  }
  connected_ = true;
  busy_ = false;
  push_queue_.clear();  // pushes of an earlier connection are stale
  reload_due_ = true;
}

void TcpServerLink::EnterDisconnected() {
  connected_ = false;
  reload_due_ = false;
  busy_ = false;
  push_queue_.clear();
  lines_.clear();
  pending_ = 0;
  if (handlers_.pending_changed) handlers_.pending_changed(pending_);
  if (handlers_.disconnected) handlers_.disconnected();
}

void TcpServerLink::ReadPendingLines() {
  std::string line;
  while (!busy_) {
    const ReadResult result = ReadLine(std::chrono::milliseconds(0), line);
    if (result == ReadResult::kNothing) return;
    if (result == ReadResult::kFailed) continue;
    Reply reply = ParseReplyLine(line);
    // Anything but a push is a late reply to a request that gave up.
    if (reply.code == kCodeNotification) push_queue_.push_back(std::move(reply.items));
  }
}

void TcpServerLink::HandOutPushes() {
  while (!busy_ && !PushesHeld() && !push_queue_.empty() && IsConnected()) {
    ItemList push = std::move(push_queue_.front());
    push_queue_.pop_front();
    if (handlers_.push) handlers_.push(push);
  }
}

void TcpServerLink::Tick() {
  if (closing_ || in_tick_) return;
  in_tick_ = true;
  if (connected_ && socket_->state() != QAbstractSocket::ConnectedState) EnterDisconnected();
  if (IsConnected()) {
    ReadPendingLines();
    if (!IsConnected()) {
      EnterDisconnected();
    } else if (!busy_ && !PushesHeld()) {
      if (reload_due_) {
        reload_due_ = false;
        pending_ = 0;
        if (handlers_.connected) handlers_.connected();
        pending_ = 0;
        if (handlers_.pending_changed) handlers_.pending_changed(pending_);
      }
      HandOutPushes();
    }
  } else if (!connected_) {
    TryConnect();
  }
  in_tick_ = false;
}

}  // namespace korvane
