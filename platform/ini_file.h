#pragma once
// The private-profile ini file of both programs.
//  - Section and key names are matched without regard to (ASCII) case; the
//    order of sections and keys is kept; values are trimmed.
//  - On disk 1252 with CR LF line ends; inside UTF-8.
//  - "Present but empty" is kept apart from "missing".
//  - Every write reaches the disk at once through an atomic replace (temp
//    file, fsync, rename), so a crash never leaves half a file. A batch
//    (IniBatch) commits several writes as one replace.
//  - Group commit: a write returns once the file on disk holds it. Writes
//    that come while a replace is in flight wait for it and are then
//    written together by the next replace, so many writers share one
//    fsync. A batch may also be staged (IniBatch::Stage): its changes are
//    visible at once and the caller waits for the disk later
//    (WaitWritten), after it let go of its own locks.
//  - Each section keeps its text as written to disk until it changes, and
//    so does each block of consecutive sections (ini_sections.h): a replace
//    re-encodes only the sections that changed and writes a few large
//    pieces.
//  - Values never carry CR, LF or other control characters: writers replace
//    them with a blank. Names are trimmed; an empty section name or one
//    holding '[', ']' or a control character, and an empty key or one holding
//    '=', '[', a control character or starting with ';', is refused with
//    std::invalid_argument (nothing written).
//  - The reader takes any bytes: comment lines (';'), lines without '=' and
//    keys before the first section are ignored; a repeated section is merged
//    into the first, and of a repeated key the first wins.
//  - Thread-safe.
// A failed replace throws IniWriteError; the file on disk is then the old one
// and the in-memory content is rolled back to it: every change that was not
// on disk yet is dropped, and each writer waiting for one of them gets the
// error.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini_sections.h"

namespace korvane {

// A value as the file keeps it, which is what a reload gives back: control
// characters as blanks, no blanks at either end, 1252-representable.
std::string IniStoredValue(std::string_view value);

class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& what, int error_number = 0)
      : std::runtime_error(what), error_number_(error_number) {}
  // The errno of the call that failed (EMFILE: no descriptor left); 0 when
  // none tells.
  int ErrorNumber() const { return error_number_; }

 private:
  int error_number_;
};

class IniFile {
 public:
  // Reads the file when it exists; a missing file is an empty ini that is
  // created by the first write. A file that exists but cannot be read
  // throws std::runtime_error (a later write would destroy it).
  explicit IniFile(std::string path);
  // An ini that lives in memory only (no path): writes are never committed
  // to disk. For tests, fuzzing and parsing received ini text.
  static std::unique_ptr<IniFile> FromBytes(std::string_view bytes);
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& Path() const { return path_; }
  void Reload();  // drops an open batch's changes

  // Reading. A missing section or key gives nullopt / the default; a key
  // present with an empty value gives "".
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // Strict whole-text decimal integer (blanks around allowed); default otherwise.
  int ReadInteger(std::string_view section, std::string_view key, int default_value) const;
  // Decimal number with ',' or '.'; default otherwise.
  double ReadFloat(std::string_view section, std::string_view key, double default_value) const;
  // "0" false, any other integer true, default otherwise.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;                          // names, in order
  std::vector<std::string> ReadSection(std::string_view section) const;   // keys, in order
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

  // Writing; each call is committed at once unless a batch is open.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteFloat(std::string_view section, std::string_view key, double value);  // German text
  void WriteBool(std::string_view section, std::string_view key, bool value);     // "1" / "0"
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  // Makes `entries` the whole content of the section, in one pass (a long
  // list of ids); of keys repeated in `entries` the first wins.
  void WriteSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);

  // What becomes of a replace (private to the file).
  struct Outcome;
  // The changes made up to a moment; version 0: none to wait for. A ticket
  // shares the outcome of the replace that is to hold its changes with
  // every other ticket of that replace; the file keeps an outcome only
  // while a ticket does.
  struct Ticket {
    uint64_t version = 0;
    std::shared_ptr<const Outcome> outcome;
  };

  // Batches nest; the outermost end commits once. Used through IniBatch.
  // An open batch holds the ini's lock, so other threads wait until it ends
  // (End/Abort must come from the thread that began it).
  void BeginBatch();
  void EndBatch();     // commits; throws IniWriteError when the replace fails
  // Ends the batch without waiting for the disk: the ticket of its changes
  // (none for an inner batch or a batch without changes).
  Ticket EndBatchStaged();
  // The same, and the ticket covers the changes not on disk that came
  // before the batch as well (for a batch without changes: those alone).
  Ticket EndBatchStagedOnLatest();
  void AbortBatch();   // drops the batch's changes (back to where it began)

  // Returns once the file on disk holds the changes of `ticket`; a writer
  // that finds no replace in flight makes it. Throws IniWriteError when the
  // replace that was to hold them failed (they are rolled back then).
  void WaitWritten(Ticket ticket);
  // Whether the changes of `ticket` were rolled back by a failed replace.
  bool RolledBack(Ticket ticket) const;
  // Whether the file on disk holds the changes of `ticket`.
  bool Written(Ticket ticket) const;
  // The newest changes that are not on disk yet (none when the disk holds
  // every change): a writer that read the content waits for these before
  // it relies on what it read.
  Ticket Latest() const;
  // How often changes were rolled back so far (a count); a writer that
  // checked the content against changes that were rolled back since sees
  // it grow.
  uint64_t RollBacks() const;

  // The whole file as it would be written (1252, CR LF) — for tests and backups.
  std::string Serialize() const;

  // Test hook: called between writing the temporary file and the rename;
  // returning false makes the replace fail as if the disk had failed.
  using ReplaceHook = std::function<bool(const std::string& temp_path)>;
  void SetReplaceHookForTest(ReplaceHook hook);

 private:
  using Section = IniSections::Section;
  using SectionPtr = IniSections::SectionPtr;
  using Entry = IniSections::Entry;
  using Lock = std::unique_lock<std::recursive_mutex>;

  IniFile();
  const Section* FindSection(std::string_view name) const;
  static std::vector<SectionPtr> Parse(std::string_view bytes);
  void Changed(Lock& lock);  // commits unless a batch is open
  Ticket EndBatchStaged(bool on_latest);
  // A ticket of the newest version (the lock is held).
  Ticket NewestTicket() const;
  void WaitWrittenLocked(Lock& lock, const Ticket& ticket);
  void WriteOnce(Lock& lock);
  // On failure `left_behind` names the temporary copy it could not remove.
  void ReplaceFile(const IniSections::Snapshot& content, const ReplaceHook& hook, std::string& left_behind) const;
  void RollBackToDisk(const std::string& error, int error_number);

  std::string path_;
  mutable std::recursive_mutex mutex_;
  std::condition_variable_any written_;
  // Mutable: the texts it keeps for the disk are made on demand.
  mutable IniSections sections_;
  IniSections::Snapshot on_disk_;     // content of the file on disk
  IniSections::Snapshot batch_base_;  // content when the outermost batch began
  int batch_depth_ = 0;
  bool dirty_ = false;
  uint64_t version_ = 0;          // counts committed batches and writes
  uint64_t written_version_ = 0;  // the file on disk holds the versions up to it
  bool writing_ = false;          // a replace is in flight
  uint64_t in_flight_version_ = 0;  // it holds the versions up to it
  // The outcomes of the replace in flight (none while none is) and of the
  // next one, which holds the versions made since the one in flight began.
  std::shared_ptr<Outcome> in_flight_, next_;
  uint64_t roll_backs_ = 0;
  std::string write_error_;       // of the last failed replace
  int write_error_number_ = 0;    // its errno
  // Temporary copies that a failed replace could not remove (the folder
  // refused); the next replace that succeeds removes them.
  std::vector<std::string> left_behind_;
  ReplaceHook replace_hook_;
};

// Collects the writes made while it lives; Commit writes them as one
// replace (the outermost batch of nested ones writes the file). A batch
// left without Commit, by an exception or an early return, drops its
// changes. The destructor never throws.
class IniBatch {
 public:
  explicit IniBatch(IniFile& ini) : ini_(ini) { ini_.BeginBatch(); }
  ~IniBatch() {
    if (open_) ini_.AbortBatch();
  }
  IniBatch(const IniBatch&) = delete;
  IniBatch& operator=(const IniBatch&) = delete;

  // Ends the batch; throws IniWriteError when the replace fails (the whole
  // batch is rolled back then). Call it once, as the scope's last step.
  void Commit() {
    open_ = false;
    ini_.EndBatch();
  }
  // Ends the batch without waiting for the disk; wait with
  // IniFile::WaitWritten once the caller's own locks are let go.
  IniFile::Ticket Stage() {
    open_ = false;
    return ini_.EndBatchStaged();
  }
  // As Stage; the ticket names the newest change not on disk, the batch's
  // own or one made before it, so a writer that read the content waits
  // for all it read. It is taken before the batch lets the lock go: no
  // refused replace comes between the reads and the ticket.
  IniFile::Ticket StageOnLatest() {
    open_ = false;
    return ini_.EndBatchStagedOnLatest();
  }

 private:
  IniFile& ini_;
  bool open_ = true;
};

}  // namespace korvane
