#pragma once
// The check of a client's element list before the server applies it to an
// element. The model applies a list whole or refuses it; this check tells
// a list the element can never take (answered 400, nothing changed) apart
// from one that is only out of date (the LastChanged check, answered 403).
#include <string>

#include "model/element.h"
#include "platform/item_list.h"

namespace korvane {

// Why `list` cannot be applied to `element`, a member (or, for "add", a
// future member) of `siblings`; empty when it can. Refused are: an "Id" item
// that is no valid element id; for a tuner a "Type" of the other family, an
// unknown "ComType", an address that can never be reached, and an id that
// would still collide after the tuner took its address id; for a preset a
// "Type" of the other family; for a booking a list the booking refuses
// (a mask that is no binary number, a rule that can never run).
std::string ElementListError(const TElement& element, const ItemList& list, ElementList& siblings);

}  // namespace korvane
