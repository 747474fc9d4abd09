/*
 * Keeps an INI file in memory and writes every change through to disk by atomic replace. Reads
 * take the mutex and find sections by folded name and keys case-insensitively. Writes validate,
 * change the sections, bump version_, then wait on a Ticket until a replace has that version on
 * disk. WriteOnce replaces without the lock, so later changes wait for the next replace. A failed
 * replace restores the on-disk content and refuses every waiting Outcome, so those writers throw
 * IniWriteError. Batches keep the mutex and bump the version once at their end.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <filesystem>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/cp1252.h"
#include "platform/format_settings.h"
#include "platform/ini_temp_files.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

// A leading BOM marks a file saved as UTF-8; files without it are decoded as CP1252.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr int kTempNameAttempts = 100;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A text as it comes back from the disk: 1252-representable, so what is in
// memory after a write equals what a reload gives.
std::string Representable(std::string_view text) {
  // Pure ASCII reads the same in both encodings, so it skips the round trip.
  if (IsAscii(text)) return std::string(text);
  return Cp1252ToUtf8(Utf8ToCp1252(text));
}

// This is the index form of a section name: trimmed, made representable and ASCII-lowercased. "
// Tuner" and "tuner" therefore find the same section, while non-ASCII letters keep their case.
std::string FoldName(std::string_view name) { return AsciiLower(Representable(Trim(name))); }

std::string CheckedSectionName(std::string_view name) {
  std::string trimmed = Trim(name);
  // Control characters are checked on the name as given, before trimming. Brackets would start or
  // end a header when the file is read back.
  if (trimmed.empty() || HasControlChars(name) || trimmed.find_first_of("[]") != std::string::npos) {
    throw std::invalid_argument("invalid ini section name: " + ReplaceControlChars(name));
  }
  return Representable(trimmed);
}

std::string CheckedKey(std::string_view key) {
  std::string trimmed = Trim(key);
  // On reload, a '=' in the key would split it and a leading ';' would make the line a comment;
  // '[' is refused anywhere in the key.
  if (trimmed.empty() || HasControlChars(key) || trimmed.find_first_of("=[") != std::string::npos ||
      trimmed.front() == ';') {
    throw std::invalid_argument("invalid ini key: " + ReplaceControlChars(key));
  }
  return Representable(trimmed);
}

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::system_category().message(errno);
}

// Whole-text decimal integer, blanks around allowed; nullopt otherwise and on
// overflow.
std::optional<int> ParseInteger(std::string_view value) {
  // " 42 " gives 42, while "42x", "" and a value beyond int range give nullopt; from_chars takes a
  // leading '-' but not '+'.
  const std::string text = Trim(value);
  int result = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, result);
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return result;
}

// Reads the whole file; false when it does not exist.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is not an error and means empty content; any other open failure throws.
    if (errno == ENOENT) return false;
    throw std::runtime_error(ErrnoText("cannot open ini file", path));
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is built before close so that errno still belongs to the failed read.
      const std::string message = ErrnoText("cannot read ini file", path);
      ::close(fd);
      throw std::runtime_error(message);
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Writes every piece, in order, with as few system calls as the kernel
// allows.
bool WriteAll(int fd, std::vector<iovec> pieces) {
  size_t first = 0;
  while (first < pieces.size()) {
    // At most IOV_MAX pieces go to one writev call; the rest follow in later rounds.
    const int count = static_cast<int>(std::min<size_t>(pieces.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, &pieces[first], count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto done = static_cast<size_t>(n);
    while (first < pieces.size() && done >= pieces[first].iov_len) done -= pieces[first++].iov_len;
    if (first < pieces.size()) {
      pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + done;
      pieces[first].iov_len -= done;
    }
  }
  return true;
}

// A file descriptor closed with its owner.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller without closing it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes any descriptor already held before taking the new one.
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

void SyncDirectoryOf(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  // A bare file name lies in the current directory.
  if (dir.empty()) dir = std::filesystem::current_path();
  FileHandle handle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.get() >= 0) ::fsync(handle.get());  // best effort: some file systems refuse
}

// Removes what it can of `paths`; those left stay in it.
void RemoveLeftBehind(std::vector<std::string>& paths) {
  // An entry is dropped when unlink succeeds or the file is already gone; other failures keep it
  // for the next successful replace.
  std::erase_if(paths, [](const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; });
}

}  // namespace

// The value as it will be stored, so a later read returns exactly this text.
std::string IniStoredValue(std::string_view value) { return Representable(Trim(ReplaceControlChars(value))); }

// One Outcome is shared by every writer whose changes go with the same replace. It stays kWaiting
// until WriteOnce marks it written or a roll back or reload refuses it.
struct IniFile::Outcome {
  enum State { kWaiting, kWritten, kRefused };
  State state = kWaiting;  // guarded by the file's lock
};

// next_ is never null: it is the Outcome the next replace will report.
IniFile::IniFile() : next_(std::make_shared<Outcome>()) {}

IniFile::IniFile(std::string path) : path_(std::move(path)), next_(std::make_shared<Outcome>()) { Reload(); }

std::unique_ptr<IniFile> IniFile::FromBytes(std::string_view bytes) {
  // With no path, WriteOnce completes writes in memory only.
  std::unique_ptr<IniFile> ini(new IniFile());
  ini->sections_ = IniSections(Parse(bytes));
  // Roll backs restore to on_disk_, so it must start as the parsed content.
  ini->on_disk_ = ini->sections_.Share();
  return ini;
}

void IniFile::Reload() {
  Lock lock(mutex_);
  // Waits out a replace in flight so its result does not land on top of the reloaded content.
  written_.wait(lock, [this] { return !writing_; });
  std::string bytes;
  if (!path_.empty() && ReadWholeFile(path_, bytes)) {
    sections_ = IniSections(Parse(bytes));
  } else {
    sections_ = IniSections();
  }
  on_disk_ = sections_.Share();
  dirty_ = false;
  // Changes that waited for the disk are dropped with the rest.
  if (version_ > written_version_) {
    ++roll_backs_;
    next_->state = Outcome::kRefused;
    next_ = std::make_shared<Outcome>();
  }
  write_error_ = "the ini file was read again";
  written_version_ = version_;
  written_.notify_all();
}

// --- Reading the file format -------------------------------------------------

std::vector<IniFile::SectionPtr> IniFile::Parse(std::string_view bytes) {
  std::vector<SectionPtr> sections;
  std::unordered_map<std::string, size_t> index;
  std::vector<std::unordered_set<std::string>> keys;  // folded keys per section
  Section* current = nullptr;
  std::unordered_set<std::string>* current_keys = nullptr;
  const bool utf8 = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;  // saved by an editor
  if (utf8) bytes.remove_prefix(kUtf8Bom.size());

  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(start, end - start);
    start = end + 1;

    // Without a BOM the bytes are decoded as CP1252. With one, the UTF-8 text is made
    // representable, so memory matches what the next write produces.
    const std::string line = Trim(utf8 ? Representable(raw) : Cp1252ToUtf8(raw));
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // The name runs to the first ']', or to the end of the line without one, so "[Tuner] x"
      // gives "Tuner".
      const std::string name = Trim(ReplaceControlChars(line.substr(1, close == std::string::npos ? close : close - 1)));
      current = nullptr;
      if (name.empty()) continue;  // keys below it are dropped
      std::string folded = AsciiLower(name);
      // A header repeated in any letter case continues the first section with that name instead of
      // adding a new one.
      auto [it, added] = index.try_emplace(folded, sections.size());
      if (added) {
        sections.push_back(std::make_shared<Section>(Section{name, std::move(folded), {}, {}}));
        keys.emplace_back();
      }
      current = sections[it->second].get();
      current_keys = &keys[it->second];
      continue;
    }
    const size_t equals = line.find('=');
    // Lines without '=' are dropped, and so are keys before any header or under an empty header.
    if (equals == std::string::npos || current == nullptr) continue;
    std::string key = Trim(ReplaceControlChars(std::string_view(line).substr(0, equals)));
    if (key.empty()) continue;
    // Keys are compared by their lowercased form, so "Port" after "port" is dropped.
    if (!current_keys->insert(AsciiLower(key)).second) continue;  // the first wins
    current->entries.push_back(Entry{std::move(key), Trim(ReplaceControlChars(std::string_view(line).substr(equals + 1)))});
  }
  return sections;
}

std::string IniFile::Serialize() const {
  std::lock_guard lock(mutex_);
  sections_.MakeTexts();
  std::string text;
  // Produces the same pieces, in the same order, that ReplaceFile writes.
  for (std::string_view piece : sections_.Share().Pieces()) text += piece;
  return text;
}

// --- Lookup ------------------------------------------------------------------

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  // Callers must hold the mutex.
  return sections_.Find(FoldName(name));
}

namespace {

template <typename Entries>
auto FindEntry(Entries& entries, std::string_view key) {
  // The key is normalised the way stored keys were before comparing.
  const std::string wanted = Representable(Trim(key));
  return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return EqualsIgnoreCase(e.key, wanted); });
}

}  // namespace

std::optional<std::string> IniFile::ReadValue(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Section* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  auto entry = FindEntry(found->entries, key);
  if (entry == found->entries.end()) return std::nullopt;
  return entry->value;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  auto value = ReadValue(section, key);
  // The default applies only to a missing key; a stored empty value returns "".
  return value ? *value : std::string(default_value);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int default_value) const {
  auto value = ReadValue(section, key);
  // A value that is not a whole integer gives the default, as in "abc" or "1.5".
  return value ? ParseInteger(*value).value_or(default_value) : default_value;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double default_value) const {
  auto value = ReadValue(section, key);
  if (!value) return default_value;
  // Parsed with the same format settings WriteFloat uses, so written values read back.
  return DefaultFormatSettings().ParseFloat(*value).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  auto value = ReadValue(section, key);
  auto number = value ? ParseInteger(*value) : std::nullopt;
  // Any non-zero integer is true; text such as "yes" gives the default.
  return number ? *number != 0 : default_value;
}

bool IniFile::SectionExists(std::string_view section) const {
  std::lock_guard lock(mutex_);
  return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return ReadValue(section, key).has_value();
}

std::vector<std::string> IniFile::ReadSections() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(sections_.Count());
  sections_.ForEach([&](const Section& section) { names.push_back(section.name); });
  return names;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  if (const Section* found = FindSection(section)) {
    for (const Entry& entry : found->entries) keys.push_back(entry.key);
  }
  return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(std::string_view section) const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> values;
  if (const Section* found = FindSection(section)) {
    for (const Entry& entry : found->entries) values.emplace_back(entry.key, entry.value);
  }
  return values;
}

// --- Writing -----------------------------------------------------------------

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // All validation and conversion happen before the lock, so a bad name or key throws with nothing
  // changed.
  std::string name = CheckedSectionName(section);
  std::string checked_key = CheckedKey(key);
  std::string clean = IniStoredValue(value);
  const std::string folded = AsciiLower(name);
  Lock lock(mutex_);
  std::optional<size_t> at;  // the entry of the key
  if (const Section* current = sections_.Find(folded)) {
    const auto found = FindEntry(current->entries, checked_key);
    // An unchanged value returns without a version bump or a disk write.
    if (found != current->entries.end() && found->value == clean) return;  // nothing changed
    // The position is kept rather than the iterator, because Change may return a different object
    // than Find did.
    if (found != current->entries.end()) at = static_cast<size_t>(found - current->entries.begin());
  }
  Section& target = sections_.Change(name, folded);
  if (!at) {
    target.entries.push_back(Entry{std::move(checked_key), std::move(clean)});
  } else {
    target.entries[*at].value = std::move(clean);
  }
  // Outside a batch this blocks until written and may throw IniWriteError, with the change rolled
  // back.
  Changed(lock);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, DefaultFormatSettings().FloatToText(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Lock lock(mutex_);
  const Section* current = FindSection(section);
  if (!current) return;
  const auto found = FindEntry(current->entries, key);
  if (found == current->entries.end()) return;
  const auto at = found - current->entries.begin();
  const std::string name = current->name, folded = current->folded;  // `current` may be copied
  Section& target = sections_.Change(name, folded);
  target.entries.erase(target.entries.begin() + at);
  Changed(lock);
}

void IniFile::EraseSection(std::string_view section) {
  const std::string folded = FoldName(section);
  Lock lock(mutex_);
  // Erasing a missing section is a no-op and causes no write.
  if (!sections_.Find(folded)) return;
  sections_.Erase(folded);
  Changed(lock);
}

void IniFile::WriteSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string name = CheckedSectionName(section);
  std::vector<Entry> content;
  content.reserve(entries.size());
  std::unordered_set<std::string> keys;
  for (const auto& [key, value] : entries) {
    std::string checked_key = CheckedKey(key);
    // Duplicate keys in the input keep their first occurrence, compared case-insensitively.
    if (!keys.insert(AsciiLower(checked_key)).second) continue;  // the first wins
    content.push_back(Entry{std::move(checked_key), IniStoredValue(value)});
  }
  const std::string folded = AsciiLower(name);
  Lock lock(mutex_);
  if (const Section* existing = sections_.Find(folded)) {
    const auto& current = existing->entries;
    const bool same = current.size() == content.size() &&
                      std::equal(current.begin(), current.end(), content.begin(), [](const Entry& a, const Entry& b) {
                        return a.key == b.key && a.value == b.value;
                      });
    // Only an equal non-empty section is skipped; an empty one still goes through Change and a
    // write.
    if (same && !current.empty()) return;
  }
  sections_.Change(name, folded).entries = std::move(content);
  Changed(lock);
}

// --- Commit and batches ------------------------------------------------------

void IniFile::BeginBatch() {
  // The mutex stays held across calls, so other threads neither see nor change a half-made batch.
  // Nested batches take it again on the same thread. Only the outermost batch records the content
  // to abort to.
  mutex_.lock();  // held until the matching End/AbortBatch
  if (batch_depth_++ == 0) batch_base_ = sections_.Share();
}

void IniFile::EndBatch() {
  // A staged batch is written here by this thread, or by one already writing.
  const Ticket ticket = EndBatchStaged();
  if (ticket.version != 0) WaitWritten(ticket);
}

IniFile::Ticket IniFile::EndBatchStaged() { return EndBatchStaged(false); }

IniFile::Ticket IniFile::EndBatchStagedOnLatest() { return EndBatchStaged(true); }

IniFile::Ticket IniFile::EndBatchStaged(bool on_latest) {
  std::lock_guard lock(mutex_);
  // No open batch gives an empty ticket.
  if (batch_depth_ == 0) return {};
  mutex_.unlock();  // the batch's own hold; `lock` still holds it
  // Ending an inner batch stages nothing; only the outermost end counts.
  if (--batch_depth_ > 0) return {};
  batch_base_ = {};
  // A changed batch bumps the version once, however many writes it made. With on_latest, an
  // unchanged batch still returns the newest unwritten version's ticket, so the caller can wait
  // for earlier changes.
  if (std::exchange(dirty_, false)) {
    ++version_;
  } else if (!on_latest) {
    return {};
  }
  return NewestTicket();
}

void IniFile::AbortBatch() {
  std::lock_guard lock(mutex_);
  if (batch_depth_ == 0) return;
  mutex_.unlock();
  if (--batch_depth_ > 0) return;
  // Restores the content from before the outermost BeginBatch, and only when something changed.
  if (std::exchange(dirty_, false)) sections_.Restore(batch_base_);
  batch_base_ = {};
}

void IniFile::Changed(Lock& lock) {
  if (batch_depth_ > 0) {
    // Inside a batch a change only marks the batch dirty; the version is bumped at its end.
    dirty_ = true;
    return;
  }
  ++version_;
  WaitWrittenLocked(lock, NewestTicket());
}

// After a refused replace the newest version is a rolled back one: the
// content is the disk's again, and there is nothing to wait for. A version
// not on disk belongs to the replace in flight when that one holds it, else
// to the next.
IniFile::Ticket IniFile::NewestTicket() const {
  // An empty ticket (version 0, no outcome) counts as already written.
  if (version_ <= written_version_) return {};
  // For example, with version 5 in flight and version_ now 6, the ticket gets next_ and waits for
  // the following replace.
  const bool in_flight = writing_ && version_ <= in_flight_version_;
  return Ticket{version_, in_flight ? in_flight_ : next_};
}

void IniFile::WaitWritten(Ticket ticket) {
  if (ticket.version == 0) return;
  Lock lock(mutex_);
  WaitWrittenLocked(lock, ticket);
}

bool IniFile::RolledBack(Ticket ticket) const {
  std::lock_guard lock(mutex_);
  // An empty ticket is never rolled back.
  return ticket.outcome && ticket.outcome->state == Outcome::kRefused;
}

bool IniFile::Written(Ticket ticket) const {
  std::lock_guard lock(mutex_);
  return !ticket.outcome || ticket.outcome->state == Outcome::kWritten;
}

IniFile::Ticket IniFile::Latest() const {
  std::lock_guard lock(mutex_);
  return NewestTicket();
}

uint64_t IniFile::RollBacks() const {
  std::lock_guard lock(mutex_);
  return roll_backs_;
}

// The writer that finds no replace in flight makes the next one; the others
// wait for it. A replace holds every change made before it began.
void IniFile::WaitWrittenLocked(Lock& lock, const Ticket& ticket) {
  for (;;) {
    // The loop re-checks after every wake or replace: the ticket may belong to the replace after
    // the one just finished.
    if (!ticket.outcome || ticket.outcome->state == Outcome::kWritten) return;
    if (ticket.outcome->state == Outcome::kRefused) throw IniWriteError(write_error_, write_error_number_);
    if (writing_) {
      written_.wait(lock);
    } else {
      // No replace is in flight, so this writer performs it, even for other threads' changes.
      WriteOnce(lock);
    }
  }
}

// Writes the content as it is now, without holding the lock while the disk
// works: the changes that come meanwhile go with the next replace.
void IniFile::WriteOnce(Lock& lock) {
  // Captured under the lock; changes made after the unlock carry a higher version and belong to
  // next_.
  const uint64_t version = version_;
  // With no path the write succeeds at once without I/O.
  if (path_.empty()) {
    on_disk_ = sections_.Share();
    written_version_ = version;
    std::exchange(next_, std::make_shared<Outcome>())->state = Outcome::kWritten;
    return;
  }
  writing_ = true;
  in_flight_version_ = version;
  // The in-flight replace takes over the Outcome current writers wait on; later writers get a
  // fresh next_.
  in_flight_ = std::exchange(next_, std::make_shared<Outcome>());
  sections_.MakeTexts();
  IniSections::Snapshot snapshot = sections_.Share();
  // The hook and the list are copied so the unlocked part touches no member.
  const ReplaceHook hook = replace_hook_;
  std::vector<std::string> left_behind = left_behind_;
  lock.unlock();
  std::string error;
  int error_number = 0;
  std::string this_copy;
  try {
    ReplaceFile(snapshot, hook, this_copy);
    // Temp files left by earlier failures are retried only after a successful replace.
    RemoveLeftBehind(left_behind);
  } catch (const std::exception& failure) {
    error = failure.what();
    // An empty what() gets a fixed message, because an empty error means success below.
    if (error.empty()) error = "ini file not written";
    if (const auto* write_error = dynamic_cast<const IniWriteError*>(&failure)) {
      error_number = write_error->ErrorNumber();
    }
  }
  lock.lock();
  writing_ = false;
  // A temp file that could not be unlinked is kept for a later try.
  if (!this_copy.empty()) left_behind.push_back(std::move(this_copy));
  left_behind_ = std::move(left_behind);
  if (error.empty()) {
    on_disk_ = std::move(snapshot);
    written_version_ = version;
    in_flight_->state = Outcome::kWritten;
  } else {
    RollBackToDisk(error, error_number);
  }
  in_flight_.reset();
  // Wakes writers in WaitWrittenLocked and a Reload waiting for the replace to end.
  written_.notify_all();
}

// Every change that is not on disk is dropped, those made while the replace
// was in flight too: the writers that wait for one are told, and a batch
// that is staged but not written fails with them.
void IniFile::RollBackToDisk(const std::string& error, int error_number) {
  ++roll_backs_;
  // Both the replace's writers and those waiting for the next one are refused, because the content
  // they changed is gone.
  in_flight_->state = Outcome::kRefused;
  std::exchange(next_, std::make_shared<Outcome>())->state = Outcome::kRefused;
  write_error_ = error;
  write_error_number_ = error_number;
  // With the disk version current again, NewestTicket returns an empty ticket until the next
  // change.
  written_version_ = version_;
  sections_.Restore(on_disk_);
}

void IniFile::SetReplaceHookForTest(ReplaceHook hook) {
  std::lock_guard lock(mutex_);
  replace_hook_ = std::move(hook);
}

// Temp file beside the target, fsync, rename over it, fsync the directory:
// the file on disk is always either the old or the new one, whole. The
// content is shared and not changed while this runs (its texts exist).
void IniFile::ReplaceFile(const IniSections::Snapshot& content, const ReplaceHook& hook,
                          std::string& left_behind) const {
  std::vector<iovec> pieces;
  for (std::string_view piece : content.Pieces()) {
    // writev only reads, so the const_cast serves the iovec type alone.
    pieces.push_back({const_cast<char*>(piece.data()), piece.size()});
  }

  const std::string target = IniReplaceTarget(path_);
  std::string temp;
  FileHandle file(-1);
  // A name taken by a writer that crashed (an earlier process with the same
  // id) is passed over; a file that is there may be another writer's.
  for (int attempt = 0; file.get() < 0 && attempt < kTempNameAttempts; ++attempt) {
    temp = IniTempPath(target);
    // O_EXCL never reuses an existing file. On EEXIST a new name is tried, up to 100 times; any
    // other error stops the loop.
    file.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0 && errno != EEXIST) break;
  }
  if (file.get() < 0) {
    // errno is saved before ErrnoText builds the message.
    const int error = errno;
    throw IniWriteError(ErrnoText("cannot create", temp), error);
  }
  struct stat old {};
  // The new file takes the old file's permission bits. Without an old file it keeps 0666 less the
  // umask.
  if (::stat(target.c_str(), &old) == 0) ::fchmod(file.get(), old.st_mode & 07777);

  auto fail = [&](const std::string& message) {
    // When the temp file cannot be removed, its name goes back to WriteOnce for a later unlink.
    // This lambda always throws.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) left_behind = temp;
    throw IniWriteError(message);
  };
  if (!WriteAll(file.get(), std::move(pieces))) fail(ErrnoText("cannot write", temp));
  if (::fsync(file.get()) != 0) fail(ErrnoText("cannot sync", temp));
  // Held until the rename is done, so a server starting meanwhile sees a
  // writer at work and leaves the file alone (ini_temp_files.h).
  const FileHandle held(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
  // The close result is checked, and failing it fails the replace.
  if (::close(file.Release()) != 0) fail(ErrnoText("cannot close", temp));
  // A hook returning false fails the replace just as a disk error would.
  if (hook && !hook(temp)) fail("replacing " + target + " failed");
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(ErrnoText("cannot replace", target));
  // Errors here are ignored once the rename has succeeded.
  SyncDirectoryOf(target);
}

}  // namespace korvane
