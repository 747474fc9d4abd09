#pragma once
// PendingLists: the three element lists as they will be once every change
// staged for the disk is stored. Writers check their changes against them
// and stage them into them (commit_path.h); nothing else reads them.
//
// The live lists (Tuners, Presets, Bookings) hold what the disk holds and
// change only when it does. A pending list holds the live elements that no
// staged change touches, the elements that a staged "add" brings (they
// become live when it is stored), and, for an element that a staged change
// alters, a copy with the changed values in its place: the live element
// itself takes the copy's values only once the change is stored. So a
// refused change never touched a live element, and the pending lists are
// made anew from the live ones (Reset).
#include <memory>
#include <string_view>
#include <unordered_map>

#include "model/element.h"

namespace korvane {

class PendingLists {
 public:
  PendingLists() = default;
  PendingLists(const PendingLists&) = delete;
  PendingLists& operator=(const PendingLists&) = delete;

  ElementList& Tuners() { return tuners_; }
  ElementList& Presets() { return presets_; }
  ElementList& Bookings() { return bookings_; }
  // "tuner", "preset", "booking" (compared exactly); null for another word.
  ElementList* Of(std::string_view object_word);

  // The pending lists become the live ones, element for element.
  void Reset();
  void Clear();

  // The element a change of the pending `element` finally alters: the live
  // element it is a copy of, else `element` itself (a live one, or one an
  // add brings).
  ElementPtr LiveOf(const ElementPtr& element) const;
  // `copy` (from CloneStored of `element`) takes the place of `element` in
  // `list`, as the pending form of LiveOf(element).
  void Replace(ElementList& list, const ElementPtr& element, const ElementPtr& copy);
  // Once the live element took the values of `copy`: it stands in the
  // pending list again in the copy's place, unless a later change put
  // another copy there.
  void Stored(ElementList& list, const ElementPtr& copy);

 private:
  ElementList tuners_, presets_, bookings_;
  std::unordered_map<const TElement*, ElementPtr> live_of_;  // copy -> live element
};

}  // namespace korvane
