/*
 * Defines the process-wide lists as references to heap objects that are never deleted, and the
 * calls that empty them. Each clear takes the entries out under the list's own lock through
 * TakeAll and drops them after that lock is released. CreateLists is just FreeLists, so starting
 * the lists means emptying them.
 */
#include "model/global_lists.h"

#include "platform/text_util.h"

namespace korvane {

ElementList& Tuners = *new ElementList;
ElementList& Presets = *new ElementList;
ElementList& Bookings = *new ElementList;
ThreadList<TComInterface*>& Interfaces = *new ThreadList<TComInterface*>;
ThreadList<std::shared_ptr<TInterfaceLock>>& InterfaceLocks = *new ThreadList<std::shared_ptr<TInterfaceLock>>;

void CreateLists() { FreeLists(); }

void FreeLists() {
  FreeElementLists();
  FreeInterfaceLists();
}

void FreeElementLists() {
  ClearThreadList(Tuners);
  ClearThreadList(Presets);
  ClearThreadList(Bookings);
}

void FreeInterfaceLists() {
  ClearThreadList(Interfaces);
  ClearThreadList(InterfaceLocks);
}

ElementPtr FindElement(std::string_view id, ElementList& list) { return list.Find(id); }

ElementPtr FindElementInList(std::string_view id, const std::vector<ElementPtr>& list) {
  // The wanted id is lower-cased once and compared exactly, so it matches only ids stored in lower
  // case. Null entries are skipped, and the first match in vector order wins.
  const std::string wanted = AsciiLower(id);
  for (const ElementPtr& element : list) {
    if (element && element->GetText(TElement::kId) == wanted) return element;
  }
  return nullptr;
}

}  // namespace korvane
