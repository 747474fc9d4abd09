#include "server/commit_path.h"

#include <stdexcept>
#include <vector>

#include "server/server_ini.h"

namespace korvane {

// ---- Draft -------------------------------------------------------------------

IniFile& CommitPath::Draft::Ini() { return path_.ini_->Ini(); }

ListEdit& CommitPath::Draft::Edit() {
  if (!changing_) throw std::logic_error("the pending lists change only within Draft::Stage");
  return edit_;
}

void CommitPath::Draft::Add(PendingList& list, const ElementPtr& element) { list.Add(element, Edit()); }

void CommitPath::Draft::Remove(PendingList& list, const ElementPtr& element) { list.Remove(element, Edit()); }

void CommitPath::Draft::Replace(PendingList& list, const ElementPtr& element, const ElementPtr& copy) {
  list.Replace(element, copy, Edit());
}

void CommitPath::Draft::SaveList(PendingList& list) {
  Edit();  // only within the change
  path_.ini_->SaveListToIni(list.Kind(), list.elements_);
}

void CommitPath::Draft::Stage(const std::function<void()>& change, FollowUp follow_up, Outbox lines) {
  if (staged_ || again_) return;
  if (path_.before_stage_hook_) path_.before_stage_hook_();
  IniFile& ini = Ini();
  IniBatch batch(ini);  // holds the ini file's lock: no refusal lands from here on
  if (ini.RollBacks() != roll_backs_) {
    again_ = true;  // checked against changes that are gone now
    return;
  }
  if (change) {
    changing_ = true;
    try {
      change();
    } catch (...) {
      changing_ = false;
      path_.pending_broken_ = true;  // the batch is dropped; the pending lists may hold half of it
      throw;
    }
    changing_ = false;
  }
  // Without changes of its own it rests on every change staged before.
  const IniFile::Ticket ticket = batch.StageOnLatest();
  if (path_.after_stage_hook_) path_.after_stage_hook_();
  staged_ = std::make_shared<Staged>();
  staged_->ticket = ticket;
  staged_->edit = std::move(edit_);
  staged_->follow_up = std::move(follow_up);
  staged_->lines = std::move(lines);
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
  order_.Clear();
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

void CommitPath::SetAfterStageHookForTest(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  after_stage_hook_ = std::move(hook);
}

void CommitPath::SetBeforeAnnounceHookForTest(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_announce_hook_ = std::move(hook);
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
    const uint64_t number = TakeOver(*change);
    if (before_announce_hook_) before_announce_hook_();
    Announce(*change);
    order_.Announced(number);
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

// The disk holds the change whatever happens here. Live lists that took
// only part of the edit leave the pending lists unknown: they are made
// anew.
uint64_t CommitPath::TakeOver(Staged& change) {
  if (change.edit.steps.empty() && !change.follow_up) return order_.TakenOver();
  WriteGuard write(server_lock_);
  const uint64_t number = order_.TakenOver();
  try {
    PendingLists::TakeIntoLive(change.edit);
  } catch (...) {
    pending_broken_ = true;
    LogFailure("A stored change could not be taken over", std::current_exception());
  }
  try {
    if (change.follow_up) change.follow_up(change.lines);
  } catch (...) {
    LogFailure("What follows from a stored change could not be done", std::current_exception());
  }
  change.edit = {};
  change.follow_up = nullptr;
  return number;
}

void CommitPath::Announce(Staged& change) {
  try {
    change.lines.Send();
  } catch (...) {
    LogFailure("The answer to a stored change could not be sent", std::current_exception());
  }
}

void CommitPath::LogFailure(const std::string& what, const std::exception_ptr& failure) {
  if (!log_) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    log_(what + ": " + error.what());
  } catch (...) {
    log_(what);
  }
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
