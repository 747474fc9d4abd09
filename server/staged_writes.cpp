#include "server/staged_writes.h"

#include <algorithm>
#include <iterator>

#include "model/global_lists.h"

namespace korvane {
namespace {

// The element lists in their one order; a file batch opened while they are
// held keeps the order list, then file.
struct ListsHeld {
  ElementList::View bookings{Bookings};
  ElementList::View tuners{Tuners};
  ElementList::View presets{Presets};
};

}  // namespace

StagedWrites::Ticket StagedWrites::Stage(IniFile& ini, const std::function<void()>& change,
                                         std::function<void()> undo) {
  ListsHeld lists;
  IniBatch batch(ini);
  UndoRolledBack(ini);  // a failed write's changes leave first
  try {
    change();
  } catch (...) {
    undo();
    throw;
  }
  Ticket ticket;
  ticket.ini = batch.Stage();
  if (ticket.ini.version == 0) return ticket;  // nothing to write
  std::lock_guard guard(mutex_);
  ticket.id = ++next_id_;
  staged_.push_back({ticket.id, ticket.ini, std::move(undo)});
  return ticket;
}

void StagedWrites::Await(IniFile& ini, const Ticket& ticket) {
  if (ticket.id == 0) return;
  try {
    ini.WaitWritten(ticket.ini);
  } catch (const IniWriteError&) {
    WriteGuard write(server_lock_);
    ListsHeld lists;
    UndoRolledBack(ini);
    throw;
  }
  Forget(ticket.id);
}

void StagedWrites::UndoRolledBack(IniFile& ini) {
  std::vector<Staged> undone;
  {
    std::lock_guard guard(mutex_);
    auto rolled_back = std::stable_partition(staged_.begin(), staged_.end(),
                                             [&](const Staged& staged) { return !ini.RolledBack(staged.ini); });
    std::move(rolled_back, staged_.end(), std::back_inserter(undone));
    staged_.erase(rolled_back, staged_.end());
  }
  for (auto it = undone.rbegin(); it != undone.rend(); ++it) {
    try {
      it->undo();
    } catch (...) {
      // The others are put back all the same.
    }
  }
}

void StagedWrites::Forget(uint64_t id) {
  std::lock_guard guard(mutex_);
  std::erase_if(staged_, [id](const Staged& staged) { return staged.id == id; });
}

}  // namespace korvane
