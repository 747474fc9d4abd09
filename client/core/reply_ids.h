#pragma once
// What an editor takes from the server's reply to its "add" or "write": the
// element's id (the server may have made it unique) and its new change
// stamp, each when the reply carries it.
#include <string>

#include "model/element.h"
#include "platform/item_list.h"
#include "protocol/vocabulary.h"

namespace korvane {

inline void TakeReplyIds(const ItemList& reply, TElement& element) {
  const std::string id = reply.Value(vocab::kKeyObjectId);
  if (!id.empty()) element.SetText(TElement::kId, id);
  const std::string stamp = reply.Value(vocab::kKeyLastChanged);
  if (!stamp.empty()) element.SetText(TElement::kLastChanged, stamp);
}

}  // namespace korvane
