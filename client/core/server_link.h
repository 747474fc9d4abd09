#pragma once
// ServerLink: the operator program's one connection to tunerhub, as the
// rest of the program sees it.
//
// Requests are asynchronous: each is numbered, written as one line, and its
// task completes with the reply that carries its number, or with none when
// the link is down, the request's deadline passed or the connection broke.
// A caller awaits it (co_await) and the window goes on meanwhile; across
// the await it keeps ids, never elements, and finds them again.
//
// Pushes (code 300) are queued in arrival order, each behind the replies
// that came before it, and taken out by the push handler (TakePush). The
// queue is bounded: past the bound it is dropped and an overflow is noted,
// after which the lists must be reloaded in full.
//
// The views use only this interface, so their logic is tested against a
// scripted fake and the real link (TcpServerLink) against the real tunerhub
// and against misbehaving peers.
#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/element_kind.h"
#include "client/core/reply.h"
#include "platform/item_list.h"

namespace korvane {

class TElement;

// Name/value texts of a request: name, value, name, value, ... The texts
// are copied into the request before the call returns.
using RequestPairs = std::vector<std::string_view>;

// RequestPairs from texts in place. Inside a coroutine, write
// `co_await link.SendRequest(command, Pairs(...))`: GCC 12 cannot compile a
// braced list within a co_await expression.
template <typename... Texts>
RequestPairs Pairs(const Texts&... texts) {
  return RequestPairs{std::string_view(texts)...};
}

class ServerLink : public QObject {
  Q_OBJECT

 public:
  // More pushes than this waiting are an overflow: the queue is dropped and
  // a full reload brings the truth instead.
  static constexpr size_t kDefaultPushBound = 20000;

  ~ServerLink() override = default;

  virtual bool IsConnected() const = 0;

  // Writes one bare line (no CommandID) when connected; else nothing. Used
  // for the closing "quit".
  virtual void SendLine(std::string_view line) = 0;

  // Sends `command` with a new CommandID and the items; completes with the
  // reply that carries that number, whatever its code. None when the link
  // is down (nothing is sent), the deadline passed or the connection broke.
  virtual QCoro::Task<std::optional<Reply>> Exchange(std::string command, ItemList items) = 0;

  // Requests sent and not yet answered (the pending bar).
  int PendingCount() const { return pending_; }

  // ---- request routines built on Exchange ----

  // The reply's items when it came with a code of 200..299; else none.
  QCoro::Task<std::optional<ItemList>> SendAndWait(std::string command, ItemList items);
  // Builds the items from name/value pairs (an empty value leaves its item
  // out, a repeated name keeps its place) plus `extra` appended as it
  // stands. An odd number of pair texts sends nothing and gives none.
  QCoro::Task<std::optional<ItemList>> SendRequest(std::string_view command, const RequestPairs& pairs,
                                                   const ItemList* extra = nullptr);
  // As SendRequest, but whatever the reply's code.
  QCoro::Task<std::optional<Reply>> ExchangePairs(std::string_view command, const RequestPairs& pairs,
                                                  const ItemList* extra = nullptr);
  static ItemList PairsToItems(const RequestPairs& pairs, const ItemList* extra = nullptr);
  // As SendRequest; a reply's ObjectId and LastChanged (when not empty)
  // become the element's Id and LastChanged.
  QCoro::Task<std::optional<ItemList>> SendElementRequest(std::string_view command, const RequestPairs& pairs,
                                                          ElementPtr element, const ItemList* extra = nullptr);
  QCoro::Task<std::optional<ItemList>> StoreReplyIds(std::string command, ItemList items, ElementPtr element);

  // ---- pushes ----

  // The oldest push whose earlier replies have all been delivered; none
  // when there is no such push.
  std::optional<ItemList> TakePush();
  size_t QueuedPushes() const { return pushes_.size(); }
  // True once after the queue overflowed (and was dropped).
  bool TakeOverflow();
  void SetPushBound(size_t bound) { push_bound_ = bound; }

  // Pushes are handed out only while no holder lives: a modal box holds
  // them back, so no element it shows changes under it.
  class PushHold {
   public:
    explicit PushHold(ServerLink& link) : link_(&link) { ++link_->holds_; }
    ~PushHold() {
      if (--link_->holds_ == 0 && !link_->pushes_.empty()) emit link_->pushesWaiting();
    }
    PushHold(const PushHold&) = delete;
    PushHold& operator=(const PushHold&) = delete;

   private:
    ServerLink* link_;
  };
  [[nodiscard]] PushHold HoldPushes() { return PushHold(*this); }
  bool PushesHeld() const { return holds_ > 0; }

 signals:
  // The greeting was read: requests may go out (a full reload is due).
  void connected();
  // The connection went down; every open request has ended with none.
  void disconnected();
  void pendingChanged(int count);
  // Pushes wait in the queue.
  void pushesWaiting();

 protected:
  void ChangePending(int delta);
  // A push line arrived; `replies_before` counts the replies announced to
  // their callers so far (see NoteReplyDelivered).
  void QueuePush(ItemList push);
  // Replies that reached the link and were handed to the event loop for
  // their callers, and those the callers got: a push waits until every
  // reply that arrived before it was delivered.
  void NoteReplyPosted() { ++replies_posted_; }
  void NoteReplyDelivered() { ++replies_delivered_; }
  void DropPushes();

 private:
  struct QueuedPush {
    ItemList items;
    uint64_t replies_before = 0;
  };

  int pending_ = 0;
  int holds_ = 0;
  std::deque<QueuedPush> pushes_;
  size_t push_bound_ = kDefaultPushBound;
  bool overflowed_ = false;
  uint64_t replies_posted_ = 0;
  uint64_t replies_delivered_ = 0;
};

}  // namespace korvane
