#pragma once
// What the client makes of the reply to a "read": the element it describes,
// new or brought up to date.
#include <string_view>

#include "client/core/element_kind.h"
#include "model/element.h"
#include "platform/item_list.h"

namespace korvane {

// True when the reply carries an id ("Id" or "ObjectId") that is not `id`
// (case aside): it describes another element and must not be taken for
// this one.
bool NamesOtherElement(const ItemList& reply, std::string_view id);

// The element the reply of "read" for `id` describes: `known` loaded with it
// when there is one and it is of the reply's family, else a new element of
// the reply's type. Null when the reply names another element or a tuner or
// preset type of no family.
ElementPtr ElementFromRead(ElementKind kind, std::string_view id, const ItemList& reply, const ElementPtr& known);

}  // namespace korvane
