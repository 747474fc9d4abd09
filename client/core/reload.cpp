#include "client/core/reload.h"

#include <QPointer>

#include <algorithm>
#include <unordered_set>

#include "client/core/booking_conflicts.h"
#include "client/core/desk_state.h"
#include "client/core/next_turn.h"
#include "client/core/numbered_items.h"
#include "client/core/read_reply.h"
#include "client/core/server_link.h"
#include "platform/text_util.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane {

Reload::Reload(ServerLink& link, DeskState& state) : Reload(link, state, Options{}) {}

Reload::Reload(ServerLink& link, DeskState& state, Options options)
    : link_(link), state_(state), options_(options) {
  retry_timer_.setSingleShot(true);
  connect(&retry_timer_, &QTimer::timeout, this, &Reload::Start);
}

void Reload::Start() { FullReload(); }

QCoro::Task<bool> Reload::FullReload() {
  if (running_) {
    again_ = true;
    co_return false;
  }
  running_ = true;
  retry_timer_.stop();
  QPointer<Reload> self(this);
  emit started();

  const std::vector<KindResult> results = co_await FetchAll();
  if (!self) co_return false;
  // Nothing is merged from a connection that went down meanwhile: its
  // answers may be cut short.
  bool complete = link_.IsConnected();
  if (complete) {
    for (const KindResult& result : results) {
      complete = co_await Apply(result) && complete;
      if (!self) co_return false;
    }
    const bool conflicts_read = (co_await LoadConflicts(link_, &state_)).has_value();
    if (!self) co_return false;
    complete = complete && conflicts_read;
  }

  running_ = false;
  if (!complete && link_.IsConnected()) {
    emit notice(QStringLiteral("Die Daten konnten nicht vollständig geladen werden; neuer Versuch folgt."),
                QStringLiteral("Daten unvollständig geladen"));
    ScheduleRetry();
  }
  emit finished(complete);
  if (std::exchange(again_, false) && link_.IsConnected()) Start();
  co_return complete;
}

void Reload::ScheduleRetry() { retry_timer_.start(static_cast<int>(options_.retry_delay.count())); }

// ---- fetching ----

// Like every flow here, each step after an await first makes sure the
// Reload is still there.
QCoro::Task<std::vector<Reload::KindResult>> Reload::FetchAll() {
  QPointer<Reload> self(this);
  std::vector<KindResult> results;
  std::vector<QCoro::Task<std::optional<ItemList>>> id_replies;
  for (ElementKind kind : kAllElementKinds) {
    KindResult result;
    result.kind = kind;
    results.push_back(std::move(result));
    id_replies.push_back(link_.SendRequest(vocab::kCmdGetIds, Pairs(vocab::kKeyObject, KindWord(kind))));
  }
  for (size_t k = 0; k < results.size(); ++k) {
    const std::optional<ItemList> reply = co_await id_replies[k];
    if (!self) co_return {};
    if (reply) TakeIds(*reply, results[k]);  // otherwise this kind stays as it was
  }
  FetchCursor next;
  std::vector<QCoro::Task<>> workers;
  for (size_t i = 0; i < options_.window; ++i) workers.push_back(FetchWorker(results, next));
  // Every worker is awaited, also when the Reload went meanwhile: they use
  // the results and the cursor of this frame (and stop at once then).
  for (QCoro::Task<>& worker : workers) co_await worker;
  if (!self) co_return {};
  co_return results;
}

void Reload::TakeIds(const ItemList& reply, KindResult& result) {
  std::unordered_set<std::string> seen;
  for (std::string& id : NumberedValues(reply, vocab::kKeyIdPrefix)) {
    id = AsciiLower(id);
    if (!id.empty() && seen.insert(id).second) result.ids.push_back(std::move(id));
  }
  result.fetched.resize(result.ids.size());
  result.read_whole = true;
}

// One of the requests in flight: takes the next id, of whichever kind,
// until none is left.
QCoro::Task<> Reload::FetchWorker(std::vector<KindResult>& results, FetchCursor& next) {
  QPointer<Reload> self(this);
  while (link_.IsConnected()) {
    while (next.kind < results.size() && next.index >= results[next.kind].ids.size()) {
      ++next.kind;
      next.index = 0;
    }
    if (next.kind == results.size()) co_return;
    KindResult& result = results[next.kind];
    const size_t index = next.index++;
    Fetched fetched = co_await FetchOne(result.kind, result.ids[index]);
    if (!self) co_return;
    result.fetched[index] = std::move(fetched);
  }
}

QCoro::Task<Reload::Fetched> Reload::FetchOne(ElementKind kind, std::string id) {
  QPointer<Reload> self(this);
  Fetched fetched;
  if (const ElementPtr known = state_.Find(kind, id)) {
    const std::optional<Reply> stamp_reply = co_await link_.ExchangePairs(
        vocab::kCmdGetTimestamp,
        Pairs(vocab::kKeyObject, KindWord(kind), vocab::kKeyType, TypeWord(*known), vocab::kKeyObjectId, id));
    if (!self || !stamp_reply) co_return fetched;
    fetched.gone = stamp_reply->code == kCodeNotFound;
    if (fetched.gone || !stamp_reply->Succeeded()) co_return fetched;
    const std::string stamp = stamp_reply->items.Value(vocab::kKeyLastChanged);
    if (stamp.empty() || stamp == known->GetText(TElement::kLastChanged)) {
      fetched.answered = true;
      co_return fetched;
    }
  }
  std::optional<Reply> read =
      co_await link_.ExchangePairs(vocab::kCmdRead, Pairs(vocab::kKeyObject, KindWord(kind), vocab::kKeyObjectId, id));
  if (!self || !read) co_return fetched;
  fetched.gone = read->code == kCodeNotFound;
  if (fetched.gone || !read->Succeeded()) co_return fetched;
  fetched.read = std::move(read->items);
  fetched.answered = true;
  if (!state_.Find(kind, id)) {
    const ReadResult taken = TakeRead(kind, id, *fetched.read, nullptr);
    fetched.made = taken.element;
    // A read that names another element or does not convert is no answer
    // for this one.
    fetched.answered = taken.outcome != ReadResult::Outcome::kUnreadable;
    // Its items go now, while they are fresh in the cache: thousands of
    // lists freed at the end of a reload would hold the window up.
    fetched.read.reset();
  }
  co_return fetched;
}

// ---- merging ----

QCoro::Task<bool> Reload::Apply(const KindResult& result) {
  if (!result.read_whole) co_return false;
  QPointer<Reload> self(this);
  std::vector<std::string> unread_ids;
  std::vector<ElementPtr> merged;
  merged.reserve(result.ids.size());
  auto slice_end = std::chrono::steady_clock::now() + options_.slice;
  for (size_t i = 0; i < result.ids.size(); ++i) {
    if (i % 64 == 63 && std::chrono::steady_clock::now() > slice_end) {
      co_await NextTurn{this};
      if (!self) co_return false;
      slice_end = std::chrono::steady_clock::now() + options_.slice;
    }
    const std::string& id = result.ids[i];
    const Fetched& fetched = result.fetched[i];
    if (fetched.gone) continue;  // deleted on the server meanwhile
    ElementPtr element = state_.Find(result.kind, id);
    // Not answered: a known element keeps what it had, a new one is left out.
    bool taken = fetched.answered;
    if (fetched.made && !element) {
      element = fetched.made;
    } else if (fetched.made) {
      // A push brought the element while its read was under way.
      taken = Take(result.kind, id, fetched.made->GetPropertyList(), element);
    } else if (fetched.read) {
      taken = Take(result.kind, id, *fetched.read, element);
    }
    if (!taken) unread_ids.push_back(id);
    if (element) merged.push_back(element);
  }
  state_.ReplaceAll(result.kind, std::move(merged));
  for (const std::string& id : unread_ids) {
    emit unread(result.kind, id);
    if (!self) co_return false;
  }
  // The views take the new list in a turn of their own.
  co_await NextTurn{this};
  co_return true;
}

// A read taken into the element (known or made); a type of no family makes
// nothing. False when the read could not be taken: the element keeps what
// it had, or, new, is left out.
bool Reload::Take(ElementKind kind, const std::string& id, const ItemList& read, ElementPtr& element) {
  const ReadResult taken = TakeRead(kind, id, read, element);
  if (taken.element) element = taken.element;
  return taken.outcome != ReadResult::Outcome::kUnreadable;
}

// ---- polling ----

void Reload::PollTuners() {
  if (polling_ || !link_.IsConnected()) return;
  polling_ = true;
  QCoro::connect(link_.SendAndWait(std::string(vocab::kCmdPollTuner), {}), this,
                 [this](const std::optional<ItemList>&) { polling_ = false; });
}

}  // namespace korvane
