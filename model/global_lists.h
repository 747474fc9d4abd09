#pragma once
// The model's global lists. Tuners, Presets and Bookings own their
// elements through shared_ptr; a thread that uses an element keeps its own
// reference, so deleting one only unlinks it. Interfaces is a registry of
// live interfaces that never owns or frees them: the tuners and scans that
// own an interface free it, and it unregisters itself. (The server's bus
// controls are a list of the access layer, access/bus_controls.h.)
#include <memory>
#include <string_view>
#include <vector>

#include "model/element.h"
#include "platform/thread_list.h"

namespace korvane {

class TComInterface;
class TInterfaceLock;

// The lists live for the whole process (never destroyed), so an object that
// unregisters itself during process exit still finds its list.
extern ElementList& Tuners;
extern ElementList& Presets;
extern ElementList& Bookings;
extern ThreadList<TComInterface*>& Interfaces;
extern ThreadList<std::shared_ptr<TInterfaceLock>>& InterfaceLocks;

// The lists live as long as the process; CreateLists starts them empty
// (a service that restarts gets fresh lists).
void CreateLists();
// Drops every reference, in the order Tuners, Presets, Bookings, Interfaces,
// InterfaceLocks (FreeElementLists, then FreeInterfaceLists). Call it only
// after every thread that uses the lists has stopped; an element still held
// elsewhere lives on until its last holder lets go.
void FreeLists();
void FreeElementLists();    // Tuners, Presets, Bookings
void FreeInterfaceLists();  // Interfaces, InterfaceLocks

// Drops the entries of `items` first to last, then empties it. An exception
// while dropping one entry is swallowed and the clearing goes on.
template <typename T>
void ClearList(std::vector<T>& items) {
  for (T& item : items) {
    try {
      item = T{};
    } catch (...) {
    }
  }
  items.clear();
}

// Takes the entries out under the list's lock and drops them outside it, so
// an entry whose destructor touches the list (an interface unregistering
// itself) neither deadlocks nor disturbs the traversal.
template <typename T>
void ClearThreadList(ThreadList<T>& list) {
  std::vector<T> taken = list.TakeAll();
  ClearList(taken);
}
inline void ClearThreadList(ElementList& list) {
  std::vector<ElementPtr> taken = list.TakeAll();
  ClearList(taken);
}

// The first element whose id equals `id` lower-cased, or null: by the
// list's index, in constant time.
ElementPtr FindElement(std::string_view id, ElementList& list);
// The same in a plain vector of elements, by walking it.
ElementPtr FindElementInList(std::string_view id, const std::vector<ElementPtr>& list);

}  // namespace korvane
