#include "server/commit_path.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "model/global_lists.h"
#include "server/server_ini.h"

namespace korvane {

// ---- Draft -------------------------------------------------------------------

IniFile& CommitPath::Draft::Ini() { return path_.ini_->Ini(); }

void CommitPath::Draft::SaveList(ElementList& list) {
  PendingLists& lists = path_.pending_;
  const std::string_view kind = &list == &lists.Tuners() ? "Tuner" : &list == &lists.Presets() ? "Preset" : "Booking";
  path_.ini_->SaveListToIni(kind, list);
}

void CommitPath::Draft::Stage(const std::function<void()>& change, Action apply, Action announce) {
  if (staged_ || again_) return;
  if (path_.before_stage_hook_) path_.before_stage_hook_();
  IniFile& ini = Ini();
  IniBatch batch(ini);  // holds the ini file's lock: no refusal lands from here on
  if (ini.RollBacks() != roll_backs_) {
    again_ = true;  // checked against changes that are gone now
    return;
  }
  if (change) {
    try {
      change();
    } catch (...) {
      path_.pending_broken_ = true;  // the batch is dropped; the pending lists may hold half of it
      throw;
    }
  }
  const IniFile::Ticket own = batch.Stage();
  staged_ = std::make_shared<Staged>();
  // Without changes of its own it rests on every change staged before.
  staged_->ticket = own.version != 0 ? own : ini.Latest();
  staged_->apply = std::move(apply);
  staged_->announce = std::move(announce);
  staged_->hold = !change;
  path_.staged_.push_back(staged_);
}

// ---- CommitPath --------------------------------------------------------------

CommitPath::CommitPath(RwLock& server_lock, Log log) : server_lock_(server_lock), log_(std::move(log)) {}

CommitPath::~CommitPath() = default;

void CommitPath::Open(std::shared_ptr<TServerIni> ini) {
  std::lock_guard lock(mutex_);
  ini_ = std::move(ini);
  staged_.clear();
  pending_roll_backs_ = ini_->Ini().RollBacks();
  pending_broken_ = false;
  pending_.Reset();
}

void CommitPath::Close() {
  std::lock_guard lock(mutex_);
  staged_.clear();
  pending_.Clear();
  ini_.reset();
}

CommitPath::Outcome CommitPath::Commit(const Attempt& attempt) {
  for (;;) {
    std::shared_ptr<TServerIni> ini;
    std::shared_ptr<Staged> staged;
    {
      std::unique_lock lock(mutex_);
      if (!ini_) throw std::runtime_error("the service does not run");
      MendPending(lock);
      ini = ini_;
      Draft draft(*this, pending_roll_backs_);
      attempt(draft);
      if (draft.again_) continue;
      staged = draft.staged_;
    }
    if (!staged) return Outcome::kNothing;
    std::exception_ptr error;
    if (Await(*ini, staged, error) == Staged::State::kStored) {
      if (staged->ticket.version != 0) LogStored();  // a replace went through
      return Outcome::kStored;
    }
    if (staged->hold) continue;  // the answer rested on a refused change: ask again
    if (error) std::rethrow_exception(error);
    throw IniWriteError("refused with the changes staged before it");
  }
}

void CommitPath::LogStored() {
  const std::string line = refusals_.Stored();
  if (!line.empty() && log_) log_(line);
}

void CommitPath::SetBeforeStageHookForTest(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_stage_hook_ = std::move(hook);
}

// Settles what it can; an attempt that failed half way left the pending
// lists unknown: they are made anew once everything staged before is
// settled, and nothing is staged meanwhile.
void CommitPath::MendPending(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    Settle();
    if (!pending_broken_) return;
    if (staged_.empty()) {
      pending_.Reset();
      pending_broken_ = false;
      return;
    }
    const IniFile::Ticket last = staged_.back()->ticket;
    const std::shared_ptr<TServerIni> ini = ini_;
    lock.unlock();
    try {
      ini->Ini().WaitWritten(last);
    } catch (const IniWriteError&) {
      // Settled as refused.
    }
    lock.lock();
  }
}

// The ini file writes its changes in order, and a refusal drops every
// change not on disk yet: the staged changes are a run of stored ones,
// refused ones, then ones still waiting, in the order they were staged.
void CommitPath::Settle() {
  if (!ini_) return;
  IniFile& ini = ini_->Ini();
  std::vector<std::shared_ptr<Staged>> stored;
  bool refused = false;
  while (!staged_.empty()) {
    const std::shared_ptr<Staged>& first = staged_.front();
    if (ini.RolledBack(first->ticket)) {
      first->state = Staged::State::kRefused;
      refused = true;
    } else if (ini.Written(first->ticket)) {
      stored.push_back(first);
    } else {
      break;
    }
    staged_.pop_front();
  }
  for (const std::shared_ptr<Staged>& change : stored) {
    change->state = Staged::State::kStored;
    if (change->apply) {
      WriteGuard write(server_lock_);
      Run(change->apply);
    }
    Run(change->announce);
  }
  const uint64_t roll_backs = ini.RollBacks();
  if (refused || roll_backs != pending_roll_backs_) {
    pending_roll_backs_ = roll_backs;
    // Every change staged before the refusal was dropped with it.
    if (staged_.empty()) {
      pending_.Reset();
    } else {
      pending_broken_ = true;
    }
  }
}

// The disk holds the change whatever its actions do.
void CommitPath::Run(Action& action) {
  if (!action) return;
  try {
    action();
  } catch (const std::exception& error) {
    if (log_) log_(std::string("A stored change could not be taken over: ") + error.what());
  } catch (...) {
    if (log_) log_("A stored change could not be taken over");
  }
  action = nullptr;
}

CommitPath::Staged::State CommitPath::Await(TServerIni& ini, const std::shared_ptr<Staged>& staged,
                                            std::exception_ptr& error) {
  try {
    ini.Ini().WaitWritten(staged->ticket);
  } catch (const IniWriteError&) {
    error = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  Settle();
  return staged->state;
}

}  // namespace korvane
