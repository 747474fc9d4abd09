#include "client/core/push_handler.h"

#include <QPointer>

#include "client/core/booking_conflicts.h"
#include "client/core/desk_state.h"
#include "client/core/read_reply.h"
#include "client/core/reload.h"
#include "client/core/server_link.h"
#include "model/text_helpers.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

std::string LowerValue(const ItemList& list, std::string_view key) { return AsciiLower(list.Value(key)); }

bool IsFamilyWord(const std::string& type) { return type == vocab::kTypeFerolo || type == vocab::kTypeDorvex; }

}  // namespace

PushHandler::PushHandler(ServerLink& link, DeskState& state, Reload& reload)
    : PushHandler(link, state, reload, Options{}) {}

PushHandler::PushHandler(ServerLink& link, DeskState& state, Reload& reload, Options options)
    : link_(link), state_(state), reload_(reload), options_(options) {
  slice_timer_.setSingleShot(true);
  connect(&slice_timer_, &QTimer::timeout, this, &PushHandler::Work);
  // Pushes held back (by a modal box) are looked at again each tick.
  tick_timer_.setInterval(100);
  connect(&tick_timer_, &QTimer::timeout, this, [this] {
    if (link_.QueuedPushes() > 0) Work();
  });
  tick_timer_.start();
  connect(&link_, &ServerLink::pushesWaiting, this, &PushHandler::ScheduleSlice);
  connect(&reload_, &Reload::finished, this, &PushHandler::ScheduleSlice);
  connect(&link_, &ServerLink::disconnected, this, &PushHandler::DropWaitingReads);
}

// Reads still in flight end with none; those that wait are never asked
// for: they go, so that a later push of their element asks again (the
// reload after the reconnect brings what they would have).
void PushHandler::DropWaitingReads() {
  std::erase_if(reads_, [](const auto& entry) { return !entry.second.in_flight; });
  read_queue_.clear();
}

void PushHandler::ScheduleSlice() {
  if (!slice_timer_.isActive()) slice_timer_.start(0);
}

void PushHandler::Work() {
  // While a reload runs, pushes wait: it brings the truth, and they follow
  // it in order.
  if (reload_.Running() || link_.PushesHeld()) return;
  if (link_.TakeOverflow()) {
    reads_.clear();
    read_queue_.clear();
    emit notice(QStringLiteral("Zu viele Änderungen auf einmal: die Daten werden neu geladen."));
    reload_.Start();
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + options_.budget;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<ItemList> push = link_.TakePush();
    if (!push) break;
    Apply(*push);
    if (reload_.Running()) return;
  }
  if (link_.QueuedPushes() > 0) ScheduleSlice();
}

// ---- one push ----

void PushHandler::Apply(const ItemList& push) {
  const std::string info = LowerValue(push, vocab::kKeyInfo);
  if (info == vocab::kPushChanged || info == vocab::kPushAdded || info == vocab::kPushDeleted) {
    ApplyElementPush(info, push);
  } else if (info == vocab::kPushConflicts) {
    last_conflicts_ = push;
    state_.ApplyConflicts(push);
  } else if (info == vocab::kPushTunerState) {
    ApplyState(ElementKind::kTuner, AsciiLower(push.Value(vocab::kKeyTunerId)),
               TextToInt(push.Value(vocab::kKeyState), 0));
  } else if (info == vocab::kPushBookingState) {
    ApplyState(ElementKind::kBooking, AsciiLower(push.Value(vocab::kKeyBookingId)),
               TextToInt(push.Value(vocab::kKeyState), 0));
  } else if (info == vocab::kPushSchupo) {
    state_.Alert(push.Value(vocab::kKeyComment));
  }
  // "recalled" and the booking errors change nothing here.
}

void PushHandler::ApplyElementPush(const std::string& info, const ItemList& push) {
  const std::string object = LowerValue(push, vocab::kKeyObject);
  if (object == vocab::kObjectTunerState) {
    if (info == vocab::kPushChanged) state_.LiveValue(push);
    return;
  }
  const std::optional<ElementKind> kind = KindOfWord(object);
  const std::string id = LowerValue(push, vocab::kKeyObjectId);
  if (!kind || id.empty()) return;

  if (info == vocab::kPushDeleted) {
    auto pending = reads_.find({*kind, id});
    if (pending != reads_.end()) {
      if (pending->second.in_flight) {
        pending->second.cancelled = true;
      } else {
        reads_.erase(pending);  // its place in the queue is skipped
      }
    }
    state_.Remove(*kind, id);
    return;
  }
  const std::string stamp = push.Value(vocab::kKeyLastChanged);
  const ElementPtr known = state_.Find(*kind, id);
  if (known && known->GetText(TElement::kLastChanged) == stamp) return;  // the client has it already
  // A tuner or preset of no family is never made.
  if (!known && *kind != ElementKind::kBooking && !IsFamilyWord(LowerValue(push, vocab::kKeyType))) return;
  AskRead(*kind, id, stamp);
}

void PushHandler::ApplyState(ElementKind kind, const std::string& id, int state) {
  if (state_.Find(kind, id)) {
    if (kind == ElementKind::kTuner) {
      state_.SetTunerState(id, state);
    } else {
      state_.SetBookingState(id, state);
    }
    return;
  }
  // An element still being read takes its state when it has come.
  auto pending = reads_.find({kind, id});
  if (pending != reads_.end()) pending->second.state = state;
}

// ---- element reads ----

void PushHandler::AskRead(ElementKind kind, std::string id, std::string stamp) {
  ReadKey key{kind, std::move(id)};
  auto [pending, inserted] = reads_.try_emplace(key);
  pending->second.stamp = std::move(stamp);
  pending->second.cancelled = false;
  if (!inserted) {
    // One read serves every push that waits for it; a push that came while
    // the read was under way may be newer than what it brings.
    if (pending->second.in_flight) pending->second.again = true;
    return;
  }
  read_queue_.push_back(std::move(key));
  StartReads();
}

// Each worker takes a waiting key before it awaits its read, so the loop
// ends when the window is full or no key waits.
void PushHandler::StartReads() {
  while (workers_ < options_.read_window && !read_queue_.empty()) {
    ++workers_;
    ReadWorker();  // runs on by itself
  }
}

QCoro::Task<> PushHandler::ReadWorker() {
  QPointer<PushHandler> self(this);
  while (!read_queue_.empty()) {
    ReadKey key = std::move(read_queue_.front());
    read_queue_.pop_front();
    auto pending = reads_.find(key);
    if (pending == reads_.end() || pending->second.in_flight) continue;
    pending->second.in_flight = true;
    ++pending->second.attempts;
    const std::optional<ItemList> reply =
        co_await link_.SendRequest(vocab::kCmdRead, Pairs(vocab::kKeyObject, KindWord(key.kind), vocab::kKeyObjectId, key.id));
    if (!self) co_return;
    ReadDone(key, reply);
  }
  --workers_;
}

void PushHandler::ReadDone(const ReadKey& key, const std::optional<ItemList>& reply) {
  auto pending = reads_.find(key);
  if (pending == reads_.end()) return;  // dropped with an overflowed queue
  pending->second.in_flight = false;
  if (pending->second.cancelled) {
    reads_.erase(pending);
    return;
  }
  const ElementPtr known = state_.Find(key.kind, key.id);
  const ElementPtr element = reply ? ElementFromRead(key.kind, key.id, *reply, known) : nullptr;
  if (!element) {
    if (pending->second.attempts < 2 && link_.IsConnected()) {
      read_queue_.push_back(key);  // once more
      StartReads();
      return;
    }
    reads_.erase(pending);
    if (!known) {
      emit notice(QStringLiteral("Das neue Element \"%1\" konnte nicht gelesen werden; es fehlt bis zum nächsten "
                                 "Laden der Daten (Umschalt+F5).")
                      .arg(QString::fromStdString(key.id)));
    } else if (reply) {
      // The server answered with something that cannot be taken.
      emit notice(QStringLiteral("Die Änderung von \"%1\" konnte nicht gelesen werden; es zeigt den vorigen Stand "
                                 "bis zum nächsten Laden der Daten (Umschalt+F5).")
                      .arg(QString::fromStdString(key.id)));
    }
    return;
  }
  const PendingRead done = pending->second;
  reads_.erase(pending);
  if (element == known) {
    state_.Changed(key.kind, element);
  } else {
    state_.Put(key.kind, element);
    // Conflict marks pushed while the booking was being read.
    if (key.kind == ElementKind::kBooking && !last_conflicts_.Empty()) {
      state_.ApplyConflicts(last_conflicts_);
    }
  }
  if (done.state) ApplyState(key.kind, key.id, *done.state);
  if (done.again && element->GetText(TElement::kLastChanged) != done.stamp) AskRead(key.kind, key.id, done.stamp);
}

}  // namespace korvane
