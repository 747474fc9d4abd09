#include "access/bus_controls.h"

#include <mutex>
#include <set>

#include "access/access_log.h"
#include "model/global_lists.h"
#include "platform/object_creation.h"

namespace korvane {
namespace {

// A control that cannot be created (library not registered, not loadable)
// is asked for again at every call; its reason is logged once per key.
void LogCreationFailure(std::string_view key, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> logged;
  {
    std::lock_guard guard(mutex);
    if (!logged.emplace(key).second) return;
  }
  AccessLog("The bus control for " + std::string(key) + " cannot be created: " + why);
}

std::shared_ptr<VekControl> CreateBusControl(std::string_view key) {
  std::shared_ptr<IDispatch> object;
  std::string why;
  HRESULT hr = CreateObjectByClassId(VekControl::ClassId(), object, &why);
  if (Failed(hr) || !object) {
    LogCreationFailure(key, why.empty() ? HResultText(hr) : why);
    return nullptr;
  }
  return std::make_shared<VekControl>(std::move(object));
}

}  // namespace

ThreadList<std::shared_ptr<TVEKListEntry>>& BusControls = *new ThreadList<std::shared_ptr<TVEKListEntry>>;

void CreateListsWithBusControls() { FreeListsWithBusControls(); }

void FreeListsWithBusControls() {
  FreeElementLists();
  ClearThreadList(BusControls);
  FreeInterfaceLists();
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
