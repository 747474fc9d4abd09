#include "client/core/element_reads.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "client/core/desk_state.h"
#include "client/core/read_reply.h"
#include "client/core/server_link.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// How many ids a notice of several elements names.
constexpr size_t kNamedInNotice = 3;

}  // namespace

ElementReads::ElementReads(ServerLink& link, DeskState& state, Options options)
    : link_(link), state_(state), options_(options) {
  retry_timer_.setSingleShot(true);
  connect(&retry_timer_, &QTimer::timeout, this, &ElementReads::RetryDue);
  // The notice is worked out once per turn of the event loop, however many
  // reads ended in it.
  announce_timer_.setSingleShot(true);
  announce_timer_.setInterval(0);
  connect(&announce_timer_, &QTimer::timeout, this, [this] {
    const Notice notice = Describe();
    if (notice.text == announced_) return;
    announced_ = notice.text;
    emit lagging(notice.text, notice.brief);
  });
}

// ---- what is asked ----

void ElementReads::Ask(ElementKind kind, std::string id, std::string stamp) {
  auto [entry, inserted] = reads_.try_emplace(Key{kind, std::move(id)});
  PendingRead& read = entry->second;
  read.stamp = std::move(stamp);
  read.cancelled = false;
  switch (read.step) {
    case Step::kInFlight:
      // The read under way may be older than what this ask knows.
      read.again = true;
      return;
    case Step::kWaiting:
      // The read that waits serves this ask too.
      if (inserted) Queue(entry);
      return;
    case Step::kPaused:
    case Step::kReloading:
      Queue(entry);  // news of the element: no need to wait any longer
      return;
  }
}

void ElementReads::RetryLater(ElementKind kind, std::string id) {
  auto [entry, inserted] = reads_.try_emplace(Key{kind, std::move(id)});
  PendingRead& read = entry->second;
  if (inserted) {
    read.failures = 2;  // as a read that was tried twice
    Pause(entry);
  } else if (read.step == Step::kReloading) {
    ++read.failures;
    Pause(entry);
  }
  // Otherwise a read of it waits or is under way already.
}

void ElementReads::Cancel(ElementKind kind, const std::string& id) {
  auto entry = reads_.find(Key{kind, id});
  if (entry == reads_.end()) return;
  if (entry->second.step == Step::kInFlight) {
    entry->second.cancelled = true;
    AnnounceLater();
  } else {
    Erase(entry);  // its place in the queue is skipped
  }
}

bool ElementReads::HoldState(ElementKind kind, const std::string& id, int state) {
  auto entry = reads_.find(Key{kind, id});
  if (entry == reads_.end()) return false;
  entry->second.state = state;
  return true;
}

// ---- the link and the reload ----

// Reads under way end with none and go then.
void ElementReads::DropWaiting() {
  std::erase_if(reads_, [](const auto& entry) { return entry.second.step != Step::kInFlight; });
  queue_.clear();
  due_.clear();
  retry_timer_.stop();
  AnnounceLater();
}

void ElementReads::ReloadStarted() {
  for (auto& [key, read] : reads_) {
    if (read.step == Step::kPaused) read.step = Step::kReloading;
  }
  due_.clear();
  retry_timer_.stop();
}

void ElementReads::ReloadFinished() {
  std::erase_if(reads_, [](const auto& entry) { return entry.second.step == Step::kReloading; });
  AnnounceLater();
}

// ---- reading ----

void ElementReads::Queue(Entry entry) {
  Unpause(entry);
  entry->second.step = Step::kWaiting;
  queue_.push_back(entry->first);
  StartReads();
}

// Each worker takes a waiting key before it awaits its read, so the loop
// ends when the window is full or no key waits.
void ElementReads::StartReads() {
  while (workers_ < options_.window && !queue_.empty()) {
    ++workers_;
    ReadWorker();  // runs on by itself
  }
}

QCoro::Task<> ElementReads::ReadWorker() {
  QPointer<ElementReads> self(this);
  while (!queue_.empty()) {
    Key key = std::move(queue_.front());
    queue_.pop_front();
    auto entry = reads_.find(key);
    if (entry == reads_.end() || entry->second.step != Step::kWaiting) continue;
    entry->second.step = Step::kInFlight;
    const std::optional<Reply> reply = co_await link_.ExchangePairs(
        vocab::kCmdRead, Pairs(vocab::kKeyObject, KindWord(key.kind), vocab::kKeyObjectId, key.id));
    if (!self) co_return;
    ReadDone(key, reply);
  }
  --workers_;
}

void ElementReads::ReadDone(const Key& key, const std::optional<Reply>& reply) {
  auto entry = reads_.find(key);
  if (entry == reads_.end()) return;
  entry->second.step = Step::kWaiting;  // no longer under way; not queued either
  if (entry->second.cancelled) {
    Erase(entry);
    return;
  }
  if (reply && reply->code == kCodeNotFound) {
    // The server has no such element (any more): its "deleted" push may
    // still be on the way.
    Erase(entry);
    state_.Remove(key.kind, key.id);
    return;
  }
  const ElementPtr known = state_.Find(key.kind, key.id);
  const ReadResult taken =
      reply && reply->Succeeded() ? TakeRead(key.kind, key.id, reply->items, known) : ReadResult{};
  if (taken.outcome == ReadResult::Outcome::kNoFamily) {
    Erase(entry);  // a tuner or preset of no family is never made
    return;
  }
  if (!taken.element) {
    Failed(entry);
    return;
  }
  const PendingRead done = std::move(entry->second);
  Erase(entry);
  if (taken.element == known) {
    state_.Changed(key.kind, taken.element);
  } else {
    state_.Put(key.kind, taken.element);
    emit made(key.kind, taken.element);
  }
  if (done.state) {
    if (key.kind == ElementKind::kTuner) state_.SetTunerState(key.id, *done.state);
    if (key.kind == ElementKind::kBooking) state_.SetBookingState(key.id, *done.state);
  }
  if (done.again && taken.element->GetText(TElement::kLastChanged) != done.stamp) Ask(key.kind, key.id, done.stamp);
}

// Once more at once (a reply lost by chance), then after growing pauses.
// Without a connection the read goes: the reload after the reconnect
// brings the element.
void ElementReads::Failed(Entry entry) {
  if (!link_.IsConnected()) {
    Erase(entry);
    return;
  }
  if (++entry->second.failures == 1) {
    Queue(entry);
  } else {
    Pause(entry);
  }
}

// ---- pauses ----

std::chrono::milliseconds ElementReads::PauseAfter(int failures) const {
  std::chrono::milliseconds pause = options_.first_pause;
  for (int n = 2; n < failures && pause < options_.longest_pause; ++n) pause *= 2;
  return std::min(pause, options_.longest_pause);
}

void ElementReads::Pause(Entry entry) {
  PendingRead& read = entry->second;
  Unpause(entry);
  read.step = Step::kPaused;
  read.due = Clock::now() + PauseAfter(read.failures);
  due_.emplace(read.due, entry->first);
  ArmRetryTimer();
  AnnounceLater();
}

void ElementReads::Unpause(Entry entry) {
  if (entry->second.step == Step::kPaused) due_.erase({entry->second.due, entry->first});
}

void ElementReads::RetryDue() {
  const Clock::time_point now = Clock::now();
  while (!due_.empty() && due_.begin()->first <= now) {
    const Key key = due_.begin()->second;
    Queue(reads_.find(key));  // takes it out of due_
  }
  ArmRetryTimer();
}

// The timer may fire early; RetryDue then only sets it again.
void ElementReads::ArmRetryTimer() {
  if (due_.empty()) {
    retry_timer_.stop();
    return;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_.begin()->first - Clock::now());
  retry_timer_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
}

void ElementReads::Erase(Entry entry) {
  Unpause(entry);
  const bool was_lagging = entry->second.failures >= 2;
  reads_.erase(entry);
  if (was_lagging) AnnounceLater();
}

// ---- counts and the notice ----

size_t ElementReads::Outstanding() const {
  return static_cast<size_t>(std::count_if(reads_.begin(), reads_.end(), [](const auto& entry) {
    return entry.second.step == Step::kWaiting || entry.second.step == Step::kInFlight;
  }));
}

size_t ElementReads::Retrying() const {
  return static_cast<size_t>(
      std::count_if(reads_.begin(), reads_.end(), [](const auto& entry) { return Lagging(entry.second); }));
}

void ElementReads::AnnounceLater() {
  if (!announce_timer_.isActive()) announce_timer_.start();
}

ElementReads::Notice ElementReads::Describe() const {
  std::vector<const Key*> lagging;
  for (const auto& [key, read] : reads_) {
    if (Lagging(read)) lagging.push_back(&key);
  }
  if (lagging.empty()) return {};
  if (lagging.size() == 1) {
    const Key& key = *lagging.front();
    const QString id = QString::fromStdString(key.id);
    if (state_.Find(key.kind, key.id)) {
      return {QStringLiteral("Die Änderung von \"%1\" konnte nicht gelesen werden; es zeigt den vorigen Stand, "
                             "bis sie gelesen ist. Neuer Versuch folgt.")
                  .arg(id),
              QStringLiteral("Änderung nicht gelesen")};
    }
    return {QStringLiteral("Das neue Element \"%1\" konnte nicht gelesen werden; es fehlt, bis es gelesen ist. "
                           "Neuer Versuch folgt.")
                .arg(id),
            QStringLiteral("Neues Element nicht gelesen")};
  }
  QStringList named;
  for (size_t i = 0; i < lagging.size() && i < kNamedInNotice; ++i) {
    named << QStringLiteral("\"%1\"").arg(QString::fromStdString(lagging[i]->id));
  }
  if (lagging.size() > kNamedInNotice) named << QStringLiteral("…");
  return {QStringLiteral("%1 Elemente konnten nicht gelesen werden (%2); sie fehlen oder zeigen den vorigen Stand, "
                         "bis sie gelesen sind. Neuer Versuch folgt.")
              .arg(lagging.size())
              .arg(named.join(QStringLiteral(", "))),
          QStringLiteral("%1 Elemente nicht gelesen").arg(lagging.size())};
}

}  // namespace korvane
