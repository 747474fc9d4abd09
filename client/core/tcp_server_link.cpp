#include "client/core/tcp_server_link.h"

#include <QTcpSocket>

#include <algorithm>
#include <charconv>

#include "platform/cp1252.h"
#include "protocol/line_format.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// The request number an AnswerId names: the decimal text of a number, as
// the link wrote it; 0 for anything else.
constexpr qint64 kReadBufferSize = 1024 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;

int AnsweredNumber(const std::string& text) {
  int number = 0;
  if (text.empty() || text.front() == '0') return 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace

// ---- awaiting a reply ----

// The coroutine goes on from the event loop, after what is running now
// (the socket's handler) has returned.
void TcpServerLink::ResumeLater(std::coroutine_handle<> waiter) {
  NoteReplyPosted();
  QMetaObject::invokeMethod(
      this,
      [this, waiter] {
        NoteReplyDelivered();
        waiter.resume();
      },
      Qt::QueuedConnection);
}

// ---- life ----

TcpServerLink::TcpServerLink() : TcpServerLink(Options{}) {}

TcpServerLink::TcpServerLink(Options options)
    : options_(options), socket_(std::make_unique<QTcpSocket>()), splitter_(options.max_line_length) {
  connect(socket_.get(), &QTcpSocket::connected, this, &TcpServerLink::OnSocketConnected);
  connect(socket_.get(), &QTcpSocket::readyRead, this, &TcpServerLink::OnReadyRead);
  connect(socket_.get(), &QTcpSocket::disconnected, this, &TcpServerLink::OnSocketGone);
  connect(socket_.get(), &QTcpSocket::errorOccurred, this, &TcpServerLink::OnSocketGone);
  timer_.setInterval(static_cast<int>(options_.tick.count()));
  connect(&timer_, &QTimer::timeout, this, &TcpServerLink::Tick);
  deadline_timer_.setSingleShot(true);
  connect(&deadline_timer_, &QTimer::timeout, this, &TcpServerLink::OnDeadline);
  read_timer_.setSingleShot(true);
  connect(&read_timer_, &QTimer::timeout, this, &TcpServerLink::ReadSlice);
  // Past this, Qt stops taking bytes from the system and TCP slows the peer.
  socket_->setReadBufferSize(kReadBufferSize);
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
  deadline_timer_.stop();
  if (IsConnected()) {
    SendLine(vocab::kCmdQuit);
    socket_->flush();  // a few bytes: the system takes them at once
  }
  socket_->disconnect(this);
  socket_->disconnectFromHost();
  socket_->abort();
  phase_ = Phase::kDown;
  FinishAll();
  DropPushes();
}

bool TcpServerLink::IsConnected() const {
  return phase_ == Phase::kUp && socket_->state() == QAbstractSocket::ConnectedState;
}

// ---- connecting ----

void TcpServerLink::Tick() {
  if (closing_) return;
  const bool timed_out = Clock::now() >= phase_deadline_;
  switch (phase_) {
    case Phase::kUp:
      if (socket_->state() != QAbstractSocket::ConnectedState) EnterDisconnected();
      return;
    case Phase::kConnecting:
    case Phase::kGreeting:
      // A host that drops packets, or a peer that never greets: give up
      // this attempt; the next tick makes another.
      if (timed_out) Abort();
      return;
    case Phase::kDown:
      TryConnect();
      return;
  }
}

void TcpServerLink::TryConnect() {
  if (closing_ || phase_ != Phase::kDown) return;
  if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
  splitter_ = LineSplitter(options_.max_line_length);
  lines_.clear();
  read_timer_.stop();
  phase_ = Phase::kConnecting;
  phase_deadline_ = Clock::now() + options_.connect_timeout;
  socket_->connectToHost(QString::fromStdString(host_), port_);
}

void TcpServerLink::Abort() {
  const bool was_up = phase_ == Phase::kUp;
  phase_ = Phase::kDown;
  socket_->abort();
  if (was_up) EnterDisconnected();
}

void TcpServerLink::OnSocketConnected() {
  if (closing_ || phase_ != Phase::kConnecting) return;
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  phase_ = Phase::kGreeting;
  phase_deadline_ = Clock::now() + options_.reply_timeout;
  if (socket_->bytesAvailable() > 0) ReadSlice();
}

void TcpServerLink::OnGreeting(const std::string& line) {
  if (ParseReplyLine(line).code != kCodeGreeting) {
    Abort();  // not our server: the timer tries again
    return;
  }
  phase_ = Phase::kUp;
  DropPushes();  // pushes of an earlier connection are stale
  emit connected();
}

void TcpServerLink::OnSocketGone() {
  if (closing_) return;
  if (phase_ == Phase::kUp) {
    EnterDisconnected();
  } else if (socket_->state() == QAbstractSocket::UnconnectedState) {
    phase_ = Phase::kDown;  // a refused or broken attempt: the next tick tries again
  }
}

void TcpServerLink::EnterDisconnected() {
  phase_ = Phase::kDown;
  lines_.clear();
  read_timer_.stop();
  FinishAll();
  DropPushes();
  emit disconnected();
}

// ---- lines ----

void TcpServerLink::OnReadyRead() {
  if (!read_timer_.isActive()) ReadSlice();
}

void TcpServerLink::ReadSlice() {
  const auto slice_end = Clock::now() + options_.read_slice;
  while (!closing_ && (phase_ == Phase::kGreeting || phase_ == Phase::kUp) && Clock::now() < slice_end) {
    if (lines_.empty()) {
      const QByteArray bytes = socket_->read(kReadChunk);
      if (bytes.isEmpty()) return;
      for (std::string& line : splitter_.Feed(std::string_view(bytes.constData(), bytes.size()))) {
        lines_.push_back(std::move(line));
      }
      continue;
    }
    const std::string line = Cp1252ToUtf8(lines_.front());
    lines_.pop_front();
    if (phase_ == Phase::kGreeting) {
      OnGreeting(line);
    } else {
      OnLine(line);
    }
  }
  // More than a slice arrived: the rest in a later turn.
  if (phase_ == Phase::kGreeting || phase_ == Phase::kUp) {
    if (!lines_.empty() || socket_->bytesAvailable() > 0) read_timer_.start(0);
  } else {
    lines_.clear();
  }
}

void TcpServerLink::OnLine(const std::string& line) {
  Reply reply = ParseReplyLine(line);
  if (reply.code == kCodeNotification) {
    QueuePush(std::move(reply.items));
    return;
  }
  // A reply: to an open request, or late (its request gave up) or
  // garbage, which are dropped.
  const int number = AnsweredNumber(reply.items.Value(vocab::kKeyAnswerId));
  if (number > 0) Finish(number, std::move(reply));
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

// ---- requests ----

QCoro::Task<std::optional<Reply>> TcpServerLink::Exchange(std::string command, ItemList items) {
  if (!IsConnected()) co_return std::nullopt;
  const int number = ++command_counter_;
  // "<command> "CommandID=<n>" <items>": with no items the line ends in one
  // blank, which the server ignores.
  const std::string line = command + " " + QuoteItem(std::string(vocab::kKeyCommandId) + "=" + std::to_string(number)) +
                           " " + ListToLine(&items);
  // Entered before the write: a socket that fails inside it ends the
  // connection and, with it, this request at once.
  ReplySlot slot;
  open_.emplace(number, OpenRequest{&slot, Clock::now() + options_.reply_timeout});
  ChangePending(+1);
  if (!deadline_timer_.isActive()) ArmDeadline();
  if (!WriteRaw(line)) Finish(number, std::nullopt);
  co_return co_await ReplyAwaiter{&slot};
}

void TcpServerLink::Finish(int id, std::optional<Reply> reply) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  ReplySlot* slot = it->second.slot;
  open_.erase(it);
  ChangePending(-1);
  slot->reply = std::move(reply);
  slot->done = true;
  if (slot->waiter) ResumeLater(slot->waiter);
}

void TcpServerLink::FinishAll() {
  while (!open_.empty()) Finish(open_.begin()->first, std::nullopt);
  deadline_timer_.stop();
}

void TcpServerLink::OnDeadline() {
  const auto now = Clock::now();
  while (!open_.empty() && open_.begin()->second.deadline <= now) Finish(open_.begin()->first, std::nullopt);
  ArmDeadline();
}

void TcpServerLink::ArmDeadline() {
  if (open_.empty()) {
    deadline_timer_.stop();
    return;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(open_.begin()->second.deadline - Clock::now());
  deadline_timer_.start(static_cast<int>(std::max<int64_t>(left.count(), 0)));
}

}  // namespace korvane
