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
    UndoRefused(ini);
    throw;
  }
  Forget(ticket.id);
}

void StagedWrites::UndoRefused(IniFile& ini) {
  ListsHeld lists;
  UndoRolledBack(ini);
}

StagedWrites::Ticket StagedWrites::Unsettled() {
  std::lock_guard guard(mutex_);
  if (staged_.empty()) return {};
  return {staged_.back().id, staged_.back().ini};
}

// The ini file writes its versions in order, and a refused replace drops
// every version not on disk yet: the newest staged change is on disk only
// when every one before it is, and refused whenever the lists still show a
// refused change (a change staged later undoes those first).
bool StagedWrites::Settled(IniFile& ini, const Ticket& seen) {
  if (seen.id == 0) return true;
  try {
    ini.WaitWritten(seen.ini);
    return true;
  } catch (const IniWriteError&) {
    WriteGuard write(server_lock_);
    UndoRefused(ini);
    return false;
  }
}

// The ini file is asked outside this object's lock: a staging thread holds
// the ini file's lock while it takes this one.
void StagedWrites::UndoRolledBack(IniFile& ini) {
  std::vector<Staged> pending;
  {
    std::lock_guard guard(mutex_);
    for (const Staged& staged : staged_) pending.push_back({staged.id, staged.ini, nullptr});
  }
  std::vector<uint64_t> rolled_back;
  for (const Staged& staged : pending) {
    if (ini.RolledBack(staged.ini)) rolled_back.push_back(staged.id);
  }
  if (rolled_back.empty()) return;
  std::vector<Staged> undone;
  {
    std::lock_guard guard(mutex_);
    auto is_rolled_back = [&](const Staged& staged) {
      return std::find(rolled_back.begin(), rolled_back.end(), staged.id) != rolled_back.end();
    };
    auto first = std::stable_partition(staged_.begin(), staged_.end(),
                                       [&](const Staged& staged) { return !is_rolled_back(staged); });
    std::move(first, staged_.end(), std::back_inserter(undone));
    staged_.erase(first, staged_.end());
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
