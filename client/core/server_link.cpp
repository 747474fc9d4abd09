/*
 * Implements the request helpers and the push queue that ServerLink builds on its abstract
 * Exchange. The helpers turn name/value pairs into items, send them, and reduce the reply to its
 * items on a 2xx code; one variant also copies the returned id and stamp into an element. Each
 * push is queued with the number of replies posted so far. It is handed out only once those
 * replies were delivered and no hold is active. At the bound the whole queue is dropped and an
 * overflow flag is set, which TakeOverflow reports once.
 */
#include "client/core/server_link.h"

#include "model/element.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// An already-finished empty task, so the non-coroutine wrappers can refuse an odd pair list
// without sending anything.
template <typename T>
QCoro::Task<std::optional<T>> Nothing() {
  co_return std::nullopt;
}

}  // namespace

ItemList ServerLink::PairsToItems(const RequestPairs& pairs, const ItemList* extra) {
  ItemList items;
  // Each pair set in order: an empty value leaves its item out (and removes
  // one set before under that name), a repeated name keeps its place.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) items.SetValue(pairs[i], pairs[i + 1]);
  if (extra) items.AddAll(*extra);
  return items;
}

QCoro::Task<std::optional<ItemList>> ServerLink::SendAndWait(std::string command, ItemList items) {
  std::optional<Reply> reply = co_await Exchange(std::move(command), std::move(items));
  // A refusal and a missing reply both become none here; callers that need the code use Exchange
  // or ExchangePairs.
  if (!reply || !reply->Succeeded()) co_return std::nullopt;
  co_return std::move(reply->items);
}

// Not coroutines themselves: the pairs are turned into items before the
// call returns, so the texts they point at need not outlive it.
QCoro::Task<std::optional<ItemList>> ServerLink::SendRequest(std::string_view command, const RequestPairs& pairs,
                                                             const ItemList* extra) {
  // For example, the three texts {"Property", "x", "Value"} give none at once and no line is sent.
  if (pairs.size() % 2 != 0) return Nothing<ItemList>();
  return SendAndWait(std::string(command), PairsToItems(pairs, extra));
}

QCoro::Task<std::optional<Reply>> ServerLink::ExchangePairs(std::string_view command, const RequestPairs& pairs,
                                                            const ItemList* extra) {
  if (pairs.size() % 2 != 0) return Nothing<Reply>();
  return Exchange(std::string(command), PairsToItems(pairs, extra));
}

QCoro::Task<std::optional<ItemList>> ServerLink::SendElementRequest(std::string_view command, const RequestPairs& pairs,
                                                                    ElementPtr element, const ItemList* extra) {
  if (pairs.size() % 2 != 0) return Nothing<ItemList>();
  return StoreReplyIds(std::string(command), PairsToItems(pairs, extra), std::move(element));
}

QCoro::Task<std::optional<ItemList>> ServerLink::StoreReplyIds(std::string command, ItemList items,
                                                               ElementPtr element) {
  std::optional<ItemList> reply = co_await SendAndWait(std::move(command), std::move(items));
  // With no successful reply the element keeps its id and stamp.
  if (!reply) co_return reply;
  const std::string id = reply->Value(vocab::kKeyObjectId);
  if (!id.empty()) element->SetText(TElement::kId, id);
  const std::string stamp = reply->Value(vocab::kKeyLastChanged);
  if (!stamp.empty()) element->SetText(TElement::kLastChanged, stamp);
  co_return reply;
}

// ---- pending count ----

void ServerLink::ChangePending(int delta) {
  // Clamped at 0 so that a surplus decrement cannot make the pending bar negative; the signal
  // fires even when the count stays the same.
  pending_ = std::max(0, pending_ + delta);
  emit pendingChanged(pending_);
}

// ---- pushes ----

void ServerLink::QueuePush(ItemList push) {
  // At the bound the incoming push is discarded along with the queue, and pushesWaiting still
  // fires so the handler can notice the overflow.
  if (pushes_.size() >= push_bound_) {
    DropPushes();
    overflowed_ = true;
  } else {
    pushes_.push_back({std::move(push), replies_posted_});
  }
  emit pushesWaiting();
}

std::optional<ItemList> ServerLink::TakePush() {
  // A push queued when replies_posted_ was 5 waits until replies_delivered_ reaches 5, so it never
  // overtakes a reply that arrived before it.
  if (pushes_.empty() || PushesHeld() || pushes_.front().replies_before > replies_delivered_) return std::nullopt;
  ItemList push = std::move(pushes_.front().items);
  pushes_.pop_front();
  return push;
}

bool ServerLink::TakeOverflow() { return std::exchange(overflowed_, false); }

void ServerLink::DropPushes() {
  std::deque<QueuedPush> dropped;
  dropped.swap(pushes_);  // also gives the memory back
}

}  // namespace korvane
