#pragma once
// The library's six global lists. Tuners, Presets and Bookings own their
// elements through shared_ptr; a thread that uses an element keeps its own
// reference, so deleting one only unlinks it. Interfaces is a registry of
// live interfaces that never owns or frees them.
#include <memory>
#include <string_view>

#include "common/model/element.h"
#include "platform/thread_list.h"

namespace korvane {

class TComInterface;
class TVEKListEntry;
class TInterfaceLock;

extern ElementList Tuners;
extern ElementList Presets;
extern ElementList Bookings;
extern ThreadList<TComInterface*> Interfaces;
extern ThreadList<std::shared_ptr<TVEKListEntry>> BusControls;
extern ThreadList<std::shared_ptr<TInterfaceLock>> InterfaceLocks;

void CreateLists();
void FreeLists();  // drops every reference, in the order Tuners, Presets, Bookings, BusControls, Interfaces, InterfaceLocks

ElementPtr FindElement(std::string_view id, ElementList& list);
ElementPtr FindElementInList(std::string_view id, const std::vector<ElementPtr>& list);

}  // namespace korvane
