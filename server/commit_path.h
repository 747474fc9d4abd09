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
// the change goes into the ini file and, step by step, into the pending
// lists, and the same steps are kept as a value (ListEdit) in the order of
// staging, with what follows from the change and the lines it sends. Then
// the writer waits for the disk without any lock; the ini file writes every
// change staged meanwhile with one replace (group commit). When the disk
// holds a change, the changes staged before it and it are committed in
// their order, by whichever writer gets there first, so replies and pushes
// go out in the order of the changes. Committing a change has two steps:
//  - take-over, under the server's write lock: the live lists take the
//    edit, and the change's follow-up brings the server's own state in
//    line with it (next runs, booking states, tuner links, the settings in
//    force) and writes the answer and the pushes into its outbox. A reader
//    sees all of a change or nothing of it;
//  - announce, without that lock: the outbox is sent (outbox.h).
// The changes are numbered as they are taken over, and the lines that a
// take-in of a tuner exchange decides under the read side of the server
// lock follow the announcement of every change taken over before them
// (line_order.h).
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
#include "server/line_order.h"
#include "server/outbox.h"
#include "server/commit_refusals.h"
#include "server/pending_lists.h"

namespace korvane {

class TServerIni;

class CommitPath {
  struct Staged;  // a change (or held answer) on its way to disk

 public:
  class Draft;
  using Attempt = std::function<void(Draft& draft)>;
  // What follows from a stored change in the server's own state, once the
  // live lists took it, with the server's write lock held: next runs,
  // booking states, tuner links, the settings in force. It writes the
  // answer and the pushes into the outbox.
  using FollowUp = std::function<void(Outbox& lines)>;

  enum class Outcome {
    kNothing,  // the attempt staged nothing (it answered by itself)
    kStored,   // the disk holds the change; it was taken over and announced
  };

  // One attempt of a writer, under the commit lock.
  class Draft {
   public:
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    PendingLists& Lists() { return path_.pending_; }
    IniFile& Ini();

    // The steps of a change of the pending lists, within Stage's `change`
    // only: each is made in the pending list at once and kept in the
    // change, for the live lists to take once it is stored.
    void Add(PendingList& list, const ElementPtr& element);
    void Remove(PendingList& list, const ElementPtr& element);
    // `copy` (from CloneStored of `element`) takes the place of `element`;
    // the live element list.LiveOf(element) takes its values when stored.
    void Replace(PendingList& list, const ElementPtr& element, const ElementPtr& copy);
    // Rewrites the list section of a pending list; within `change` only.
    void SaveList(PendingList& list);

    // Runs `change` on the pending state (the ini file and the pending
    // lists) as one batch of the ini file and keeps it until the disk holds
    // it; then the live lists take its steps, `follow_up` runs, and the
    // lines of `lines` and those the follow-up added go out. A draft stages
    // once; a later call does nothing.
    void Stage(const std::function<void()>& change, FollowUp follow_up = {}, Outbox lines = {});
    // Keeps an answer taken from the pending state until what it rests on
    // is stored.
    void Hold(Outbox answer) { Stage({}, {}, std::move(answer)); }

   private:
    friend class CommitPath;
    Draft(CommitPath& path, uint64_t roll_backs) : path_(path), roll_backs_(roll_backs) {}
    ListEdit& Edit();  // the change's steps; within `change` only

    CommitPath& path_;
    const uint64_t roll_backs_;  // of the ini file when the attempt began
    bool again_ = false;         // a refusal came during the attempt: run it again
    bool changing_ = false;      // within Stage's `change`
    ListEdit edit_;
    std::shared_ptr<Staged> staged_;
  };

  // Where a committed change that could not be taken over or announced,
  // and the end of a spell of refused changes, are told.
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
  // The order of the lines that tell of the live lists' changes.
  LineOrder& Order() { return order_; }

  // Test hooks, with the commit lock held (a test holds a writer there):
  // in Draft::Stage before the change is checked against refusals, and
  // once the change (or held answer) is staged with its ticket, before the
  // path keeps it; once a stored change is taken over, before its answer
  // and pushes go out (the server lock is let go then).
  void SetBeforeStageHookForTest(std::function<void()> hook);
  void SetAfterStageHookForTest(std::function<void()> hook);
  void SetBeforeAnnounceHookForTest(std::function<void()> hook);

 private:
  struct Staged {
    enum class State { kWaiting, kStored, kRefused };
    IniFile::Ticket ticket;  // the ini file's content it rests on
    ListEdit edit;
    FollowUp follow_up;
    Outbox lines;
    bool hold = false;  // an answer, not a change
    State state = State::kWaiting;
  };

  // Under the commit lock: commits the stored changes in order, drops the
  // refused ones and makes the pending lists anew after a refusal.
  void Settle();
  // Its number in the order of the lines.
  uint64_t TakeOver(Staged& change);
  void Announce(Staged& change);
  void LogFailure(const std::string& what, const std::exception_ptr& failure);
  void MendPending(std::unique_lock<std::mutex>& lock);
  void LogStored();
  // Without a lock: waits for the disk, then settles; the refusal's error
  // in `error` when the disk refused it.
  Staged::State Await(TServerIni& ini, const std::shared_ptr<Staged>& staged, std::exception_ptr& error);

  RwLock& server_lock_;
  const Log log_;
  LineOrder order_;
  CommitRefusals refusals_;
  std::mutex mutex_;  // the commit lock; guards what follows
  std::shared_ptr<TServerIni> ini_;
  PendingLists pending_;
  uint64_t pending_roll_backs_ = 0;  // the ini file's roll-backs the pending lists know of
  bool pending_broken_ = false;      // the pending lists may not be what the live ones and the staged changes make
  std::deque<std::shared_ptr<Staged>> staged_;
  std::function<void()> before_stage_hook_, after_stage_hook_, before_announce_hook_;
};

}  // namespace korvane
