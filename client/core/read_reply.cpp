#include "client/core/read_reply.h"

#include <string>

#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

bool NamesOtherElement(const ItemList& reply, std::string_view id) {
  for (std::string_view key : {vocab::kKeyId, vocab::kKeyObjectId}) {
    const std::string named = reply.Value(key);
    if (!named.empty() && !EqualsIgnoreCase(named, id)) return true;
  }
  return false;
}

ReadResult TakeRead(ElementKind kind, std::string_view id, const ItemList& reply, const ElementPtr& known) {
  using Outcome = ReadResult::Outcome;
  if (NamesOtherElement(reply, id)) return {Outcome::kUnreadable, nullptr};
  const std::string type = AsciiLower(reply.Value(vocab::kKeyType));
  ElementPtr element = known;
  // A tuner or preset whose id now names an element of the other family
  // (an address that changed family) becomes a new object.
  if (!element || (kind != ElementKind::kBooking && !type.empty() && type != TypeWord(*element))) {
    element = MakeElement(kind, type);
    if (!element) return {Outcome::kNoFamily, nullptr};
    element->SetText(TElement::kId, std::string(AsciiLower(id)));
  }
  // A list that does not convert changes nothing of the element.
  if (element->SetPropertyList(&reply, true) != 0) return {Outcome::kUnreadable, nullptr};
  return {Outcome::kTaken, std::move(element)};
}

ElementPtr ElementFromRead(ElementKind kind, std::string_view id, const ItemList& reply, const ElementPtr& known) {
  return TakeRead(kind, id, reply, known).element;
}

}  // namespace korvane
