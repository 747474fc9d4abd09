/*
 * Brings one listed element up to the server's state: it takes the element's local stamp, asks the
 * server for its stamp, and only when the two differ sends a read that DeskState merges. The
 * QPointer is checked after each await, because DeskState may be destroyed while a request waits.
 */
#include "client/core/element_refresh.h"

#include <QPointer>

#include <optional>

#include "client/core/desk_state.h"
#include "client/core/server_link.h"
#include "protocol/vocabulary.h"

namespace korvane {

QCoro::Task<bool> RefreshListedElement(ServerLink& link, DeskState& state, ElementKind kind, std::string id) {
  std::string type;
  std::string stamp;
  if (const ElementPtr known = state.Find(kind, id)) {
    type = TypeWord(*known);
    stamp = known->GetText(TElement::kLastChanged);
  } else {
    co_return false;
  }
  const std::string kind_word(KindWord(kind));
  QPointer<DeskState> alive(&state);  // the window may close meanwhile
  const std::optional<ItemList> stamp_reply = co_await link.SendRequest(
      vocab::kCmdGetTimestamp, Pairs(vocab::kKeyObject, kind_word, vocab::kKeyType, type, vocab::kKeyObjectId, id));
  if (!alive) co_return false;
  const std::string server_stamp = stamp_reply ? stamp_reply->Value(vocab::kKeyLastChanged) : std::string();
  // An empty stamp covers both no reply and a reply without a stamp; either gives false.
  if (server_stamp.empty()) co_return false;
  // Equal stamps skip the read, but the element may have left the lists during the wait, so the
  // result is whether it is still there.
  if (server_stamp == stamp) co_return alive->Find(kind, id) != nullptr;
  const std::optional<ItemList> read =
      co_await link.SendRequest(vocab::kCmdRead, Pairs(vocab::kKeyObject, kind_word, vocab::kKeyObjectId, id));
  if (!alive || !alive->Find(kind, id)) co_return false;  // deleted meanwhile
  // A read with no reply still gives true: the stamp was told and the element is still listed.
  if (read) alive->TakeRead(kind, id, *read);
  co_return true;
}

}  // namespace korvane
