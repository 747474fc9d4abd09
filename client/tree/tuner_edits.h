#pragma once
// What the operator changed in the tuner properties dialog, as the keys of
// a tuner's property list: a save that another operator's change got in
// the way of puts these, and only these, onto the tuner as it is now, so
// the fields the operator left alone keep the other operator's values.
#include "model/tuner.h"
#include "platform/item_list.h"

namespace korvane {

// The items of `edited` that differ from `shown` (the tuner the dialog was
// filled from), and the keys `edited` no longer has, with an empty value;
// neither the stamp nor the state, which are not the operator's.
ItemList EditsBetween(const TBaseTuner& shown, const TBaseTuner& edited);
// Later edits over earlier ones, key by key.
void AddEdits(ItemList& edits, const ItemList& later);
// A copy of `tuner` (its stamp kept) with `edits` put onto it.
TunerPtr WithEdits(const TBaseTuner& tuner, const ItemList& edits);

}  // namespace korvane
