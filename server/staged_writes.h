#pragma once
// StagedWrites: how the element commands store their changes. A command
// changes the elements and the ini file under the server's write lock, but
// waits for the disk only after it let the lock go: the commands that come
// while a file write is in flight then go to disk together with the next
// one (the ini file's group commit), and each is answered only once the
// file on disk holds its change.
//
// A disk that refuses a write drops every change of the ini file that was
// not on disk yet (IniFile rolls back); the commands that made them fail,
// and their undos put the elements back, newest first, under the server's
// write lock and before any further change is staged, so the elements
// always match the file.
//
// No request answers from a change the disk may still refuse: a command
// undoes the refused changes (UndoRefused) before it checks anything
// against the lists, and an answer taken from the lists waits until the
// changes it saw are on disk (Unsettled, Settled); when one of them was
// refused, it is undone and the request runs again.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ini_file.h"
#include "platform/rw_lock.h"

namespace korvane {

class StagedWrites {
 public:
  struct Ticket {
    uint64_t id = 0;
    IniFile::Ticket ini;
  };

  explicit StagedWrites(RwLock& server_lock) : server_lock_(server_lock) {}
  StagedWrites(const StagedWrites&) = delete;
  StagedWrites& operator=(const StagedWrites&) = delete;

  // With the server's write lock held: locks Bookings, Tuners and Presets
  // (in this order, before the file, as everyone who writes the file while
  // holding a list does), then runs `change` as one batch of `ini` without
  // waiting for the disk. When `change` throws, the batch is dropped,
  // `undo` runs and the error goes on; otherwise `undo` is kept until the
  // change is on disk.
  Ticket Stage(IniFile& ini, const std::function<void()>& change, std::function<void()> undo);
  // Without the server lock: returns once the file on disk holds the
  // change. Throws IniWriteError when the disk refused it; the change is
  // undone then.
  void Await(IniFile& ini, const Ticket& ticket);

  // With the server's write lock held: undoes the staged changes the disk
  // refused, newest first, so what follows sees none of them.
  void UndoRefused(IniFile& ini);
  // With the server lock held (either side): the newest staged change that
  // is not known to be on disk; id 0 when there is none.
  Ticket Unsettled();
  // Without the server lock: returns once `seen` (from Unsettled) is on
  // disk, true; false when the disk refused it, which is undone then.
  bool Settled(IniFile& ini, const Ticket& seen);

 private:
  struct Staged {
    uint64_t id;
    IniFile::Ticket ini;
    std::function<void()> undo;
  };
  // Undoes the staged changes that the ini file rolled back, newest first.
  // The server's write lock and the lists are held.
  void UndoRolledBack(IniFile& ini);
  void Forget(uint64_t id);

  RwLock& server_lock_;
  std::mutex mutex_;  // guards what follows
  std::vector<Staged> staged_;  // in the order they were staged
  uint64_t next_id_ = 0;
};

}  // namespace korvane
