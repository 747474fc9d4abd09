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

struct ReadResult {
  enum class Outcome {
    kTaken,       // `element` holds the reply
    kNoFamily,    // a tuner or preset of a type of no family: never made
    kUnreadable,  // the reply names another element, or a value in it does not convert
  };
  Outcome outcome = Outcome::kUnreadable;
  ElementPtr element;  // set only when taken
};

// The reply of "read" for `id` taken into `known` when there is one and it
// is of the reply's family, else into a new element of the reply's type.
// An element whose values do not convert keeps what it had (and a new one
// is dropped): it is never shown blank.
ReadResult TakeRead(ElementKind kind, std::string_view id, const ItemList& reply, const ElementPtr& known);

// TakeRead's element; null when the reply was not taken.
ElementPtr ElementFromRead(ElementKind kind, std::string_view id, const ItemList& reply, const ElementPtr& known);

}  // namespace korvane
