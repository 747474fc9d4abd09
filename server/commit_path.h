#pragma once
// CommitPath: the one way the stored lists and settings change. Element
// commands, the scheduler's removal of ended bookings, a scan's new tuners
// and "system set" all commit through it.
//
// Two states:
//  - committed: the live lists (Tuners, Presets, Bookings) and the settings
//    in force, which hold exactly what the disk holds. They change only
//    once the disk holds a change, under the write side of the server lock;
//    readers take the read side and answer at once, without ever waiting
//    for the disk and without ever seeing a change the disk may refuse;
//  - pending: the ini file's content and the pending lists
//    (pending_lists.h), which hold the committed state and every change
//    staged since. Writers check against it and change it, one at a time.
//
// A writer's attempt (Commit) runs under the commit lock: it checks its
// request against the pending state and stages its change (Draft::Stage):
// the change goes into the ini file and the pending lists, and what is to
// happen once it is stored (the live lists take it, the answer, the
// pushes) is kept in the order of staging. Then the writer waits for the
// disk without any lock; the ini file writes every change staged meanwhile
// with one replace (group commit). When the disk holds a change, the
// changes staged before it and it are committed in their order, by
// whichever writer gets there first, so replies and pushes go out in the
// order of the changes.
//
// When the disk refuses a replace, the ini file drops every change that
// was not on disk (ini_file.h): each of them is refused (the writer answers
// 400), and the pending lists are made anew from the live ones. No undo is
// needed: a refused change never reached the live lists. A writer whose
// checks ran while a refusal came stages nothing and runs again on the
// pending state as it is after the refusal.
//
// A writer that refuses a request (403, 404, ...) from the pending state
// holds the refusal (Draft::Hold) like a change: it goes out once what it
// rests on is stored; when that is refused instead, the request runs again.
//
// Lock order: the commit lock, then the ini file's lock, then the server
// lock, then the lists and elements. Nothing takes the commit lock or the
// ini file's lock while it holds the server lock.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ini_file.h"
#include "platform/rw_lock.h"
#include "server/commit_refusals.h"
#include "server/pending_lists.h"

namespace korvane {

class TServerIni;

class CommitPath {
  struct Staged;  // a change (or held answer) on its way to disk

 public:
  class Draft;
  using Attempt = std::function<void(Draft& draft)>;
  using Action = std::function<void()>;

  enum class Outcome {
    kNothing,  // the attempt staged nothing (it answered by itself)
    kStored,   // the disk holds the change; its committed actions ran
  };

  // One attempt of a writer, under the commit lock.
  class Draft {
   public:
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    PendingLists& Lists() { return path_.pending_; }
    IniFile& Ini();
    // Rewrites the list section of a pending list ("Tuner", "Preset" or
    // "Booking" by which one it is); within `change` only.
    void SaveList(ElementList& list);

    // Runs `change` on the pending state (the ini file and the pending
    // lists) as one batch of the ini file and keeps what is to happen when
    // the disk holds it: `apply` brings the change into the live lists,
    // with the server's write lock held; `announce` then sends the answer
    // and the pushes and does what follows from the change, without that
    // lock (the live lists change only under the commit lock, which is
    // held). A draft stages once; a later call does nothing.
    void Stage(const std::function<void()>& change, Action apply, Action announce);
    // Keeps an answer taken from the pending state (`answer`) until what
    // it rests on is stored.
    void Hold(Action answer) { Stage({}, {}, std::move(answer)); }

   private:
    friend class CommitPath;
    Draft(CommitPath& path, uint64_t roll_backs) : path_(path), roll_backs_(roll_backs) {}

    CommitPath& path_;
    const uint64_t roll_backs_;  // of the ini file when the attempt began
    bool again_ = false;         // a refusal came during the attempt: run it again
    std::shared_ptr<Staged> staged_;
  };

  // Where a committed action that failed, and the end of a spell of
  // refused changes, are told.
  using Log = std::function<void(std::string line)>;

  CommitPath(RwLock& server_lock, Log log);
  ~CommitPath();
  CommitPath(const CommitPath&) = delete;
  CommitPath& operator=(const CommitPath&) = delete;

  // The service opens it once the lists are loaded and closes it before
  // it lets them go.
  void Open(std::shared_ptr<TServerIni> ini);
  void Close();

  // Runs `attempt` until it staged on a pending state that no refusal
  // touched, then waits until its change (or held answer) is committed.
  // Throws IniWriteError when the disk refused the change: nothing of it
  // happened. A held answer whose ground was refused runs the attempt
  // again.
  Outcome Commit(const Attempt& attempt);

  // What is logged of the refused changes: whoever catches the refusal
  // tells it here; Commit ends the spell when a change is stored again.
  CommitRefusals& Refusals() { return refusals_; }

  // Test hook: runs in Draft::Stage before the change is checked against
  // refusals, with the commit lock held (a test holds a writer there).
  void SetBeforeStageHookForTest(std::function<void()> hook);

 private:
  struct Staged {
    enum class State { kWaiting, kStored, kRefused };
    IniFile::Ticket ticket;  // the ini file's content it rests on
    Action apply, announce;
    bool hold = false;  // an answer, not a change
    State state = State::kWaiting;
  };

  // Under the commit lock: commits the stored changes in order, drops the
  // refused ones and makes the pending lists anew after a refusal.
  void Settle();
  void MendPending(std::unique_lock<std::mutex>& lock);
  void Run(Action& action);
  void LogStored();
  // Without a lock: waits for the disk, then settles; the refusal's error
  // in `error` when the disk refused it.
  Staged::State Await(TServerIni& ini, const std::shared_ptr<Staged>& staged, std::exception_ptr& error);

  RwLock& server_lock_;
  const Log log_;
  CommitRefusals refusals_;
  std::mutex mutex_;  // the commit lock; guards what follows
  std::shared_ptr<TServerIni> ini_;
  PendingLists pending_;
  uint64_t pending_roll_backs_ = 0;  // the ini file's roll-backs the pending lists know of
  bool pending_broken_ = false;      // an attempt failed half way through its change
  std::deque<std::shared_ptr<Staged>> staged_;
  std::function<void()> before_stage_hook_;
};

}  // namespace korvane
