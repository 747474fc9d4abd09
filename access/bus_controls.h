#pragma once
// The bus controls of the server: one control object per COM port, shared by
// every interface that names the port (tuners, scan cursors, clones) and
// kept in the global list BusControls, one TVEKListEntry per lock key
// ("VEK <port>"). A control is created by its class id through the class
// registry file (the library is loaded with dlopen) on the thread that first
// needs it, under the list's lock; nothing waits on another thread for it.
// Entries leave the list only when the lists are freed at service stop;
// releasing the last reference to a control closes its port.
#include <memory>
#include <string>
#include <string_view>

#include "access/vek_control.h"
#include "model/thread_save.h"
#include "platform/thread_list.h"

namespace korvane {

// TVEKListEntry: the control of one COM port under its lock key.
class TVEKListEntry : public TThreadSave {
 public:
  TVEKListEntry(std::string key, std::shared_ptr<VekControl> control)
      : key_(std::move(key)), control_(std::move(control)) {}

  const std::string& Key() const { return key_; }  // fixed at construction
  const std::shared_ptr<VekControl>& Control() const { return control_; }

 private:
  const std::string key_;
  const std::shared_ptr<VekControl> control_;
};

// Lives for the whole process, like the model's lists (model/global_lists.h).
extern ThreadList<std::shared_ptr<TVEKListEntry>>& BusControls;

// The model's lists together with the bus controls, as the service starts
// and stops: the elements go first, then the controls (which closes their
// ports), then the interface registries. Call the free only after every
// thread that uses the lists has stopped.
void CreateListsWithBusControls();
void FreeListsWithBusControls();

// The control of the entry whose key equals `key` exactly. When there is
// none and `create` is set, a control is created and entered under `key`;
// when creation fails the result is null, and the reason is logged with the
// command that registers the control, once per change of a key's reason
// (bus_control_watch.h). The list stays locked for the search and the creation, so two
// threads asking for one key get the same control.
std::shared_ptr<VekControl> FindBusControl(std::string_view key, bool create);

}  // namespace korvane
