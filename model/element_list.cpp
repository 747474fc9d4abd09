/*
 * Keeps an ordered vector of shared elements and, beside it, an id index that must follow renames
 * the elements make on their own. Each distinct element is a member counted by how often the
 * vector holds it: it joins the list on its first entry and leaves on its last, and only joined
 * elements note a rename through NoteRenamed. These notes collect under a small separate mutex,
 * and CatchUp applies them under the main mutex before each call that reads or changes the index.
 * Find and IdTakenByOther lower-case the id, as the elements do.
 */
#include "model/element_list.h"

#include <algorithm>
#include <unordered_set>

#include "model/element.h"
#include "platform/text_util.h"

namespace korvane {

ElementList::~ElementList() {
  std::lock_guard guard(mutex_);
  // Each member is unhooked, so a later rename is not noted into a destroyed list.
  for (auto& [element, member] : members_) element->LeaveList(this);
}

void ElementList::Add(ElementPtr element) {
  std::lock_guard guard(mutex_);
  // Pending renames are applied first, so the index is current before the new member's id goes in.
  CatchUp();
  Join(element);
  items_.push_back(std::move(element));
}

void ElementList::Insert(size_t position, ElementPtr element) {
  std::lock_guard guard(mutex_);
  CatchUp();
  Join(element);
  // A position past the end appends.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(position, items_.size())), std::move(element));
}

bool ElementList::Remove(const ElementPtr& element) {
  std::lock_guard guard(mutex_);
  CatchUp();
  auto it = std::find(items_.begin(), items_.end(), element);
  if (it == items_.end()) return false;
  const ElementPtr keep = std::move(*it);  // dies after the index lets go of it
  items_.erase(it);
  Leave(keep);
  return true;
}

bool ElementList::Replace(const ElementPtr& element, ElementPtr replacement) {
  std::lock_guard guard(mutex_);
  CatchUp();
  auto it = std::find(items_.begin(), items_.end(), element);
  if (it == items_.end()) return false;
  const ElementPtr keep = std::move(*it);  // dies after the index lets go of it
  // Joining before leaving keeps the count above zero when replacement and element are one object:
  // entries goes to 2, then back to 1, and the element stays indexed.
  Join(replacement);
  *it = std::move(replacement);
  Leave(keep);
  return true;
}

bool ElementList::Contains(const ElementPtr& element) {
  std::lock_guard guard(mutex_);
  CatchUp();
  // Answers from the members, not the vector, so a null pointer is never contained.
  return element && members_.contains(element.get());
}

// No CatchUp here or in Count and Snapshot: these read only the vector, which a rename does not
// touch.
std::optional<size_t> ElementList::PositionOf(const ElementPtr& element) {
  std::lock_guard guard(mutex_);
  const auto it = std::find(items_.begin(), items_.end(), element);
  if (it == items_.end()) return std::nullopt;
  return static_cast<size_t>(it - items_.begin());
}

size_t ElementList::Count() {
  std::lock_guard guard(mutex_);
  return items_.size();
}

std::vector<ElementPtr> ElementList::Snapshot() {
  std::lock_guard guard(mutex_);
  return items_;
}

std::vector<ElementPtr> ElementList::TakeAll() {
  std::lock_guard guard(mutex_);
  // Every member leaves and the pending notes are dropped, so the taken elements no longer report
  // to this list.
  for (auto& [element, member] : members_) element->LeaveList(this);
  members_.clear();
  by_id_.Clear();
  {
    std::lock_guard renamed(renamed_mutex_);
    renamed_.clear();
  }
  std::vector<ElementPtr> taken;
  taken.swap(items_);
  return taken;
}

ElementPtr ElementList::Find(std::string_view id) {
  const std::string wanted = AsciiLower(id);
  std::lock_guard guard(mutex_);
  CatchUp();
  const ElementPtr* first = nullptr;
  int found_count = 0;
  by_id_.ForEach(wanted, [&](const ElementPtr& element) {
    if (!first) first = &element;
    ++found_count;
  });
  if (found_count == 0) return nullptr;
  // One hit is used directly; with several, the one earliest in the vector wins.
  ElementPtr found = found_count == 1 ? *first : FirstInListOrder(wanted);
  // A rename under way (the id set, the list not yet told) counts as done.
  return found && found->Id() == wanted ? found : nullptr;
}

bool ElementList::IdTakenByOther(std::string_view id, const TElement* self) {
  const std::string wanted = AsciiLower(id);
  std::lock_guard guard(mutex_);
  CatchUp();
  bool taken = false;
  // Only an element other than self counts; self alone under the id leaves the id free.
  by_id_.ForEach(wanted, [&](const ElementPtr& other) { taken = taken || other.get() != self; });
  return taken;
}

void ElementList::NoteRenamed(TElement* element) {
  std::lock_guard guard(renamed_mutex_);
  renamed_.push_back(element);
}

// ---- the index ----------------------------------------------------------------

void ElementList::Join(const ElementPtr& element) {
  if (!element) return;
  // One element may stand several times in the vector; entries counts them, and only the first
  // entry joins and indexes it. Example: Add(e) twice gives entries 2; the first Remove keeps e
  // indexed, the second erases it.
  auto [it, added] = members_.try_emplace(element.get());
  ++it->second.entries;
  if (!added) return;
  element->JoinList(this);  // from now on a rename is noted
  it->second.element = element;
  // The key keeps the id the element is indexed under, so the slot can still be found and erased
  // after the element's id has changed.
  it->second.key = element->Id();
  by_id_.Insert(it->second.key, element);
}

void ElementList::Leave(const ElementPtr& element) {
  if (!element) return;
  auto it = members_.find(element.get());
  if (it == members_.end() || --it->second.entries > 0) return;
  element->LeaveList(this);
  by_id_.Erase(it->second.key, element.get());
  members_.erase(it);
}

void ElementList::Reindex(TElement* element, Member& member) {
  std::string key = element->Id();
  // A rename noted twice, or back to the indexed id, leaves the index alone.
  if (key == member.key) return;
  by_id_.Erase(member.key, element);
  member.key = std::move(key);
  by_id_.Insert(member.key, member.element);
}

void ElementList::CatchUp() {
  // The notes are swapped out under their own mutex and handled without it, so an element renaming
  // meanwhile waits only for the swap.
  std::vector<TElement*> renamed;
  {
    std::lock_guard guard(renamed_mutex_);
    renamed.swap(renamed_);
  }
  // An element that left the list meanwhile is not a member any more; a
  // member is alive, the list holds it.
  for (TElement* element : renamed) {
    if (auto it = members_.find(element); it != members_.end()) Reindex(element, it->second);
  }
}

// The vector was changed through Lock(): the members are counted again and
// every id is read anew.
void ElementList::Rebuild(std::vector<ElementPtr>& dropped) {
  {
    // Pending notes are dropped because every id is read anew below.
    std::lock_guard guard(renamed_mutex_);
    renamed_.clear();
  }
  std::unordered_map<TElement*, Member> members;
  members.reserve(items_.size());
  for (const ElementPtr& element : items_) {
    if (!element) continue;
    Member& member = members[element.get()];
    member.element = element;
    ++member.entries;
  }
  // Members no longer in the vector leave, and their pointers are handed to dropped rather than
  // released here.
  for (auto& [element, member] : members_) {
    if (members.contains(element)) continue;
    element->LeaveList(this);
    dropped.push_back(std::move(member.element));
  }
  for (auto& [element, member] : members) {
    // Only newcomers join, so an element that stayed keeps a single registration.
    if (!members_.contains(element)) element->JoinList(this);
  }
  by_id_.Clear();
  for (auto& [element, member] : members) {
    member.key = element->Id();
    by_id_.Insert(member.key, member.element);
  }
  members_ = std::move(members);
}

// Several elements with one id are rare (a tuner whose address another one
// had); then the first in the list wins.
ElementPtr ElementList::FirstInListOrder(std::string_view id) const {
  // Gathers every element under the id, then walks the vector so the earliest of them is returned;
  // null when none of them is still in the vector.
  std::vector<const TElement*> candidates;
  by_id_.ForEach(id, [&](const ElementPtr& element) { candidates.push_back(element.get()); });
  for (const ElementPtr& element : items_) {
    if (std::find(candidates.begin(), candidates.end(), element.get()) != candidates.end()) return element;
  }
  return nullptr;
}

}  // namespace korvane
