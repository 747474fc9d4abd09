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
//
// A pending list is a type of its own: a check meant for the pending state
// cannot be handed a live list. It changes only through the commit path's
// Draft, which makes each step of a change in it and keeps the same step in
// the change's ListEdit; the live lists take the edit once the disk holds
// the change (TakeIntoLive), as LevelDB's VersionSet applies a VersionEdit.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/element.h"
#include "platform/item_list.h"

namespace korvane {

class PendingList;

// One change of the stored lists as a value: its steps in order, each an
// element that is added, a live element that is removed, or a live element
// that takes the values of a changed copy.
struct ListEdit {
  enum class Kind { kAdd, kRemove, kAlter };
  struct Step {
    Kind kind;
    PendingList* list;
    ElementPtr element;  // added, removed or altered; live once the change is stored
    ElementPtr copy;     // kAlter: the values `element` takes
  };
  std::vector<Step> steps;
};

class PendingList {
 public:
  PendingList(const PendingList&) = delete;
  PendingList& operator=(const PendingList&) = delete;

  const std::string& Kind() const { return kind_; }

  // The first element with the id (lower-cased), or null.
  ElementPtr Find(std::string_view id) { return elements_.Find(id); }
  bool Holds(const ElementPtr& element) { return elements_.Contains(element); }
  std::vector<ElementPtr> Snapshot() { return elements_.Snapshot(); }
  // The element a change of the pending `element` finally alters: the live
  // element it is a copy of, else `element` itself (a live one, or one an
  // add brings).
  ElementPtr LiveOf(const ElementPtr& element) const;

  // The checks of `element` against the other elements of this list:
  // why `params` cannot be applied to it (element_list_check.h), and its
  // id made unique among them (TElement::MakeIdUnique, IsIdUnique).
  std::string ListError(const TElement& element, const ItemList& params);
  bool MakeIdUnique(TElement& element) { return element.MakeIdUnique(elements_); }
  bool IsIdUnique(const TElement& element) { return element.IsIdUnique(elements_); }

 private:
  friend class PendingLists;
  friend class CommitPath;  // its Draft stages the steps

  // `kind` is the list's word in the ini file ("Tuner", "Preset",
  // "Booking"); `live` the live list it is the pending form of.
  PendingList(std::string_view kind, ElementList& live) : kind_(kind), live_(live) {}
  void Add(const ElementPtr& element, ListEdit& edit);
  void Remove(const ElementPtr& element, ListEdit& edit);
  // `copy` (from CloneStored of `element`) takes the place of `element`,
  // as the pending form of LiveOf(element).
  void Replace(const ElementPtr& element, const ElementPtr& copy, ListEdit& edit);
  // With the server's write lock held, once the disk holds the step: the
  // live list takes it, and an altered live element stands in the pending
  // list again in its copy's place, unless a later change put another copy
  // there.
  void TakeIntoLive(const ListEdit::Step& step);
  void Reset();  // the live elements, element for element
  void Clear();

  const std::string kind_;
  ElementList& live_;
  ElementList elements_;
  std::unordered_map<const TElement*, ElementPtr> live_of_;  // copy -> live element
};

// The pending lists of a commit path, handed out by its Draft only.
class PendingLists {
 public:
  PendingLists(const PendingLists&) = delete;
  PendingLists& operator=(const PendingLists&) = delete;

  PendingList& Tuners() { return tuners_; }
  PendingList& Presets() { return presets_; }
  PendingList& Bookings() { return bookings_; }
  // "tuner", "preset", "booking" (compared exactly); null for another word.
  PendingList* Of(std::string_view object_word);

 private:
  friend class CommitPath;

  PendingLists();
  // The pending lists become the live ones, element for element.
  void Reset();
  void Clear();
  // With the server's write lock held, once the disk holds the change.
  static void TakeIntoLive(const ListEdit& edit);

  PendingList tuners_, presets_, bookings_;
};

}  // namespace korvane
