#include "client/core/push_handler.h"

#include "client/core/booking_conflicts.h"
#include "client/core/desk_state.h"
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
    : link_(link), state_(state), reload_(reload), options_(options), reads_(link, state, options.reads) {
  slice_timer_.setSingleShot(true);
  connect(&slice_timer_, &QTimer::timeout, this, &PushHandler::Work);
  // Pushes held back (by a modal box) are looked at again each tick.
  tick_timer_.setInterval(100);
  connect(&tick_timer_, &QTimer::timeout, this, [this] {
    if (link_.QueuedPushes() > 0) Work();
  });
  tick_timer_.start();
  connect(&link_, &ServerLink::pushesWaiting, this, &PushHandler::ScheduleSlice);
  // The reload after the reconnect brings what the waiting reads would have.
  connect(&link_, &ServerLink::disconnected, &reads_, &ElementReads::DropWaiting);
  connect(&reload_, &Reload::started, &reads_, &ElementReads::ReloadStarted);
  connect(&reload_, &Reload::unread, &reads_, [this](ElementKind kind, const std::string& id) {
    reads_.RetryLater(kind, id);
  });
  connect(&reload_, &Reload::finished, this, [this] {
    reads_.ReloadFinished();
    ScheduleSlice();
  });
  connect(&reads_, &ElementReads::made, this, &PushHandler::Made);
  connect(&reads_, &ElementReads::lagging, this, &PushHandler::lagging);
}

void PushHandler::ScheduleSlice() {
  if (!slice_timer_.isActive()) slice_timer_.start(0);
}

void PushHandler::Work() {
  // While a reload runs, pushes wait: it brings the truth, and they follow
  // it in order.
  if (reload_.Running() || link_.PushesHeld()) return;
  if (link_.TakeOverflow()) {
    reads_.DropWaiting();
    emit notice(QStringLiteral("Zu viele Änderungen auf einmal: die Daten werden neu geladen."),
                QStringLiteral("Daten werden neu geladen"));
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
  } else if (info == vocab::kPushRecalled) {
    state_.PresetRecalled(push.Value(vocab::kKeyTunerId), false);
  }
  // The booking errors change nothing here.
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
    reads_.Cancel(*kind, id);
    state_.Remove(*kind, id);
    return;
  }
  const std::string stamp = push.Value(vocab::kKeyLastChanged);
  const ElementPtr known = state_.Find(*kind, id);
  if (known && known->GetText(TElement::kLastChanged) == stamp) return;  // the client has it already
  // A push without a Type ("changed" never has one) is read, and the reply
  // tells the family; a Type of no family is never made.
  const std::string type = LowerValue(push, vocab::kKeyType);
  if (!known && *kind != ElementKind::kBooking && !type.empty() && !IsFamilyWord(type)) return;
  reads_.Ask(*kind, id, stamp);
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
  reads_.HoldState(kind, id, state);
}

// Conflict marks pushed while a booking was being read.
void PushHandler::Made(ElementKind kind) {
  if (kind == ElementKind::kBooking && !last_conflicts_.Empty()) state_.ApplyConflicts(last_conflicts_);
}

}  // namespace korvane
