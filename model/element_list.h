#pragma once
// ElementList: a list of elements (the global lists Tuners, Presets,
// Bookings, and any list of elements) with its own recursive lock, as every
// thread-safe list of the model, and an index from id to element, so an
// element is found by its id in constant time.
//
// The index is kept where the list changes: Add, Insert, Remove, TakeAll
// and a rename of a member's id (TElement::SetText tells every list that
// holds the element; the list takes the new id at its next look-up). Code
// that changes the vector itself through Lock() has the index rebuilt when
// its guard ends; traversals that only read use LockView(), which leaves
// the index alone.
//
// Lock order: the list's lock, then the locks of its elements. A look-up
// takes the read lock of the elements renamed since the last look-up and
// of the element it returns, no other.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/element_id_index.h"

namespace korvane {

class TElement;
using ElementPtr = std::shared_ptr<TElement>;

class ElementList {
 public:
  // The vector while the guard lives, for changes of the vector itself
  // (sorting, replacing an entry); the index is rebuilt when it ends.
  class Locked {
   public:
    explicit Locked(ElementList& list) : lock_(list.mutex_), list_(list) {}
    ~Locked() { list_.Rebuild(dropped_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    std::vector<ElementPtr>& operator*() { return list_.items_; }
    std::vector<ElementPtr>* operator->() { return &list_.items_; }

   private:
    std::vector<ElementPtr> dropped_;  // let go after the lock
    std::unique_lock<std::recursive_mutex> lock_;
    ElementList& list_;
  };

  // The vector for reading while the guard lives; look-ups by id may run
  // meanwhile on the same thread.
  class View {
   public:
    explicit View(ElementList& list) : lock_(list.mutex_), items_(list.items_) {}
    const std::vector<ElementPtr>& operator*() const { return items_; }
    const std::vector<ElementPtr>* operator->() const { return &items_; }

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    const std::vector<ElementPtr>& items_;
  };

  ElementList() = default;
  ~ElementList();
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;

  Locked Lock() { return Locked(*this); }
  View LockView() { return View(*this); }

  void Add(ElementPtr element);
  // Inserts at `position` (at the end when it lies beyond).
  void Insert(size_t position, ElementPtr element);
  // Removes the first entry that is `element`; false when there is none.
  bool Remove(const ElementPtr& element);
  // Puts `replacement` where `element` stands; false when it does not.
  bool Replace(const ElementPtr& element, ElementPtr replacement);
  bool Contains(const ElementPtr& element);
  // Where `element` stands; none when it is not in the list.
  std::optional<size_t> PositionOf(const ElementPtr& element);
  size_t Count();
  std::vector<ElementPtr> Snapshot();
  std::vector<ElementPtr> TakeAll();
  void Clear() { TakeAll(); }

  // The first element (in list order) whose id is `id` lower-cased, or null.
  ElementPtr Find(std::string_view id);
  // Whether an element other than `self` carries `id` (lower-cased).
  bool IdTakenByOther(std::string_view id, const TElement* self);

 private:
  friend class TElement;
  // Called by TElement when a member's id changed; takes only a small lock
  // of its own, so it may be called with the element's lock held.
  void NoteRenamed(TElement* element);

  struct Member {
    ElementPtr element;  // held, so an entry replaced through Lock() lives until the rebuild
    std::string key;     // the id it is indexed under
    int entries = 0;     // how often it stands in the vector
  };
  void Join(const ElementPtr& element);   // the lock is held
  void Leave(const ElementPtr& element);  // the lock is held
  void Reindex(TElement* element, Member& member);
  void CatchUp();  // applies the renames noted; the lock is held
  // Indexes the vector anew; members that left it go to `dropped`.
  void Rebuild(std::vector<ElementPtr>& dropped);
  ElementPtr FirstInListOrder(std::string_view id) const;

  mutable std::recursive_mutex mutex_;
  std::vector<ElementPtr> items_;
  ElementIdIndex by_id_;
  std::unordered_map<TElement*, Member> members_;

  std::mutex renamed_mutex_;  // a leaf: nothing else is locked under it
  std::vector<TElement*> renamed_;
};

}  // namespace korvane
