/*
 * Compares property lists to find the operator's edits, merges later edits over earlier ones, and
 * applies edits to a new copy of a tuner. All three write through Put, which replaces a key and
 * keeps empty values.
 */
#include "client/tree/tuner_edits.h"

#include <string>

#include "protocol/vocabulary.h"

namespace korvane {
namespace {

// Other parts of the program set the change stamp and the state, so they never count as edits.
bool OperatorsKey(const std::string& key) { return key != vocab::kKeyLastChanged && key != vocab::kKeyState; }

// Sets `key` to `value` in `list`, also to an empty value (SetValue would
// drop the key).
void Put(ItemList& list, const std::string& key, const std::string& value) {
  const int at = list.IndexOfName(key);
  // Put deletes the old item and then adds the new one, which moves a replaced key to the end and
  // never leaves it in the list twice.
  if (at >= 0) list.Delete(static_cast<size_t>(at));
  list.Add(key + "=" + value);
}

}  // namespace

ItemList EditsBetween(const TBaseTuner& shown, const TBaseTuner& edited) {
  const ItemList before = shown.GetPropertyList();
  const ItemList after = edited.GetPropertyList();
  ItemList edits;
  for (size_t i = 0; i < after.Count(); ++i) {
    const std::string key = after.NameAt(i);
    if (OperatorsKey(key) && (!before.HasKey(key) || before.Value(key) != after.ValueAt(i))) {
      Put(edits, key, after.ValueAt(i));
    }
  }
  // A key that only `before` has is sent with an empty value, so the edit clears it.
  for (size_t i = 0; i < before.Count(); ++i) {
    const std::string key = before.NameAt(i);
    if (OperatorsKey(key) && !after.HasKey(key)) Put(edits, key, "");
  }
  return edits;
}

void AddEdits(ItemList& edits, const ItemList& later) {
  for (size_t i = 0; i < later.Count(); ++i) Put(edits, later.NameAt(i), later.ValueAt(i));
}

TunerPtr WithEdits(const TBaseTuner& tuner, const ItemList& edits) {
  TunerPtr copy = CreateTuner(tuner.GetTunerType());
  const ItemList properties = tuner.GetPropertyList();
  copy->SetPropertyList(&properties, true);
  ItemList list = edits;
  // The stamp is taken from `tuner` and overrides any stamp the edits hold, so the copy keeps the
  // stamp of the tuner it was made from.
  Put(list, std::string(vocab::kKeyLastChanged), tuner.GetText(TElement::kLastChanged));
  copy->SetPropertyList(&list, false);
  return copy;
}

}  // namespace korvane
