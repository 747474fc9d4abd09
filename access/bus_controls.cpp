/*
 * Keeps one bus control per lock key in the global BusControls list and creates a missing control
 * by its class id. Each creation outcome goes to one process-wide BusControlWatch, so a failure is
 * logged once per change of its reason. FindBusControl searches and creates under the list's lock,
 * and FreeListsWithBusControls empties the lists in a fixed order and then resets the watch.
 */
#include "access/bus_controls.h"

#include "access/bus_control_watch.h"
#include "model/global_lists.h"
#include "platform/object_creation.h"

namespace korvane {
namespace {

// A control that cannot be created (library not registered, not loadable)
// is asked for again at every call; the watch logs why once per change.
BusControlWatch& CreationWatch() {
  static BusControlWatch watch;
  return watch;
}

std::shared_ptr<VekControl> CreateBusControl(std::string_view key) {
  std::shared_ptr<IDispatch> object;
  std::string why;
  HRESULT hr = CreateObjectByClassId(VekControl::ClassId(), object, &why);
  // A success code without an object counts as a failure, and an empty reason falls back to the
  // text of the result code.
  if (Failed(hr) || !object) {
    CreationWatch().CreationFailed(key, why.empty() ? HResultText(hr) : why);
    return nullptr;
  }
  CreationWatch().Created(key);
  return std::make_shared<VekControl>(std::move(object));
}

}  // namespace

ThreadList<std::shared_ptr<TVEKListEntry>>& BusControls = *new ThreadList<std::shared_ptr<TVEKListEntry>>;

// Creating starts by freeing, so whatever an earlier run left is cleared first.
void CreateListsWithBusControls() { FreeListsWithBusControls(); }

void FreeListsWithBusControls() {
  FreeElementLists();
  ClearThreadList(BusControls);
  FreeInterfaceLists();
  CreationWatch().Reset();
}

std::shared_ptr<VekControl> FindBusControl(std::string_view key, bool create) {
  auto entries = BusControls.Lock();
  for (const auto& entry : *entries) {
    if (entry && entry->Key() == key) return entry->Control();
  }
  if (!create) return nullptr;
  auto control = CreateBusControl(key);
  if (control) entries->push_back(std::make_shared<TVEKListEntry>(std::string(key), control));
  return control;
}

}  // namespace korvane
