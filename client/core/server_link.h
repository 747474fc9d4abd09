#pragma once
// ServerLink: the operator program's one connection to tunerhub, as the
// views see it. Every request is numbered, written as one line and awaited
// on the GUI thread; pushes (code 300) read meanwhile are queued and handed
// out later, in arrival order, by the connection timer.
//
// The views use only this interface, so their logic is tested against a
// scripted fake (tests/client) and the real link (TcpServerLink) against the
// real tunerhub.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/item_list.h"
#include "protocol/line_format.h"

namespace korvane {

class TElement;

// Name/value texts of a request: name, value, name, value, ... Build it in
// the call (the texts must outlive the call only).
using RequestPairs = std::vector<std::string_view>;

// One reply line of the server: its code and its items.
struct Reply {
  int code = 0;
  ItemList items;

  bool Succeeded() const { return code >= 200 && code <= 299; }
  // The server's "Error" text, and for a tuner request its device error
  // text when it gave one ("<Error>: <FeroloError>").
  std::string ErrorText() const;
};

class ServerLink {
 public:
  virtual ~ServerLink() = default;

  virtual bool IsConnected() const = 0;

  // Writes one bare line (no CommandID) when connected; else nothing. Used
  // for the closing "quit".
  virtual void SendLine(std::string_view line) = 0;

  // Sends `command` with a new CommandID and the items, and waits for the
  // reply that carries that number (each line waited for at most the reply
  // time-out). Returns the matching reply whatever its code; none when the
  // link is down, the time ran out or the connection broke. Lowers the
  // pending count by one in every case.
  virtual std::optional<Reply> Exchange(std::string_view command, const ItemList* items) = 0;

  // Raises or lowers the count of requests about to be sent (never below 0).
  virtual void ChangePendingCount(int delta) = 0;
  virtual int PendingCount() const = 0;

  // The last reply that matched a request but refused it (code outside
  // 200..299); cleared at the start of every request. Views show it when a
  // change was refused.
  const std::optional<Reply>& LastRefusal() const { return last_refusal_; }

  // Pushes are handed out only while no holder lives: a modal box or dialog
  // holds them back, so no element it refers to changes under it.
  class PushHold {
   public:
    explicit PushHold(ServerLink& link) : link_(&link) { ++link_->holds_; }
    ~PushHold() { --link_->holds_; }
    PushHold(const PushHold&) = delete;
    PushHold& operator=(const PushHold&) = delete;

   private:
    ServerLink* link_;
  };
  [[nodiscard]] PushHold HoldPushes() { return PushHold(*this); }
  bool PushesHeld() const { return holds_ > 0; }

  // ---- request routines built on Exchange ----

  // The reply's items when it came with a code of 200..299; else none.
  std::optional<ItemList> SendAndWait(std::string_view command, const ItemList* items);
  // Builds the items from name/value pairs (an empty value leaves its item
  // out, a repeated name keeps its place) plus `extra` appended as it
  // stands. An odd number of pair texts sends nothing (and lowers the
  // pending count like every request).
  std::optional<ItemList> SendRequest(std::string_view command, const RequestPairs& pairs,
                                      const ItemList* extra = nullptr);
  // As SendRequest; a reply's ObjectId and LastChanged (when not empty)
  // become the element's Id and LastChanged.
  std::optional<ItemList> SendElementRequest(std::string_view command, const RequestPairs& pairs,
                                             TElement& element, const ItemList* extra = nullptr);
  std::optional<ItemList> StoreReplyIds(std::string_view command, const ItemList& items, TElement& element);
  // Brings one element up to the server's state: "get timestamp", and a
  // "read" only when the stamp differs. False when the server gave no stamp.
  bool RefreshElement(TElement& element);

 protected:
  void ClearRefusal() { last_refusal_.reset(); }
  void NoteRefusal(const Reply& reply) { last_refusal_ = reply; }

 private:
  std::optional<Reply> last_refusal_;
  int holds_ = 0;
};

// The protocol's kind word of an element ("tuner", "preset", "booking") and
// its type word ("ferolo"/"dorvex"; "" for a booking).
std::string KindWord(const TElement& element);
std::string TypeWord(const TElement& element);

}  // namespace korvane
