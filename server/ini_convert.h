#pragma once
// The upgrade chain of the server ini file. The layout of Korvane.ini changed
// over four versions; `IniVersion` in section `global` names a file's layout.
//  1.0 -> 1.1  the FM tuner keys and sections get the general tuner names
//  1.1 -> 1.2  the one COM port of the whole file moves into every tuner
//  1.2 -> 1.3  every tuner's id becomes its interface's address id, and the
//              bookings follow their tuners
//
// TIniConvert and its step classes change an IniFile in place, one step
// after the other (each step first runs the steps below it). The server does
// not use them directly but calls UpgradeIni, which
//  - leaves a current file (1.3) alone and refuses a version text it does
//    not know (a newer file, a hand-edited one), touching nothing;
//  - computes the whole conversion on an in-memory copy first;
//  - copies the old file to "<ini path>.bak-<version>" beside it;
//  - then replaces the file's content in one atomic write.
//
// The steps never overwrite what a file already holds in its new form: a
// missing old key renames nothing, a tuner that already has its own COM port
// keeps it, a section moved onto its own name stays, tuner ids that would
// collide are made unique, and empty or repeated list entries are dropped.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"

namespace korvane {

inline constexpr std::string_view kIniSectionGlobal = "global";
inline constexpr std::string_view kIniKeyVersion = "IniVersion";
inline constexpr std::string_view kIniVersionDefault = "1.0";  // a file without IniVersion
inline constexpr std::string_view kIniVersionCurrent = "1.3";

// Root of the chain: keeps the file and the version the chain starts from.
// Not thread-safe; it runs once at start, before anything else uses the ini.
class TIniConvert {
 public:
  TIniConvert(IniFile& ini, std::string file_version);
  virtual ~TIniConvert() = default;
  TIniConvert(const TIniConvert&) = delete;
  TIniConvert& operator=(const TIniConvert&) = delete;

  const std::string& TargetVersion() const { return target_version_; }
  const std::string& FileVersion() const { return file_version_; }

  // Runs Convert; when it succeeds, stamps TargetVersion as IniVersion.
  // A file version that is not one of the known versions up to
  // TargetVersion is refused: false, nothing changed.
  bool Execute();

  // What the conversion did beyond the plain layout change (dropped list
  // entries, renamed colliding ids): lines for the server's log.
  const std::vector<std::string>& Notes() const { return notes_; }

  // Whether `version` is one of the layouts the chain knows (1.0 to 1.3).
  static bool IsKnownVersion(std::string_view version);

 protected:
  // Each step: true at once when the file already has its layout, else the
  // parent's Convert, then its own changes. The root changes nothing.
  virtual bool Convert() { return true; }

  // Every key of `old_section` into `new_section` (replacing keys there), in
  // file order, then `old_section` is erased. Nothing happens when the old
  // section does not exist or both names are the same section.
  void MoveSection(std::string_view old_section, std::string_view new_section);
  // The old key's value under the new key, and the old key deleted. A
  // missing old key gives an empty new key unless the new key is already
  // there; nothing happens when both name the same key.
  void RenameKey(std::string_view section, std::string_view old_key, std::string_view new_key);

  IniFile& Ini() { return ini_; }
  void Note(std::string line) { notes_.push_back(std::move(line)); }

  std::string target_version_;  // set by each step's constructor

 private:
  IniFile& ini_;
  const std::string file_version_;
  std::vector<std::string> notes_;
};

class TIniConvert_1_0 : public TIniConvert {
 public:
  TIniConvert_1_0(IniFile& ini, std::string file_version);
};

class TIniConvert_1_1 : public TIniConvert_1_0 {
 public:
  TIniConvert_1_1(IniFile& ini, std::string file_version);

 protected:
  bool Convert() override;
};

class TIniConvert_1_2 : public TIniConvert_1_1 {
 public:
  TIniConvert_1_2(IniFile& ini, std::string file_version);

 protected:
  bool Convert() override;
};

class TIniConvert_1_3 : public TIniConvert_1_2 {
 public:
  TIniConvert_1_3(IniFile& ini, std::string file_version);

 protected:
  bool Convert() override;

 private:
  struct TunerEntry;
  using TunerIdMap = std::map<std::string, std::string>;  // old id in lower case -> new id

  TunerIdMap ConvertTuners();
  std::vector<TunerEntry> ReadTuners(const std::map<int, std::string>& entries);
  void AssignUniqueIds(std::vector<TunerEntry>& tuners);
  void ConvertBookings(const TunerIdMap& id_map);
};

// The step the server uses: always the newest.
class TIniConvert_Current : public TIniConvert_1_3 {
 public:
  TIniConvert_Current(IniFile& ini, std::string file_version);
};

// Outcome of UpgradeIni.
struct UpgradeResult {
  enum class Status {
    kCurrent,         // already 1.3: untouched
    kUpgraded,        // converted and written; backup_path holds the old file
    kUnknownVersion,  // a version text the chain does not know: untouched
    kFailed,          // backup or write failed: the file on disk is the old one
  };
  Status status = Status::kCurrent;
  std::string from_version;          // IniVersion as found ("1.0" when missing)
  std::string backup_path;           // empty when there was no file to copy
  std::string message;               // one line for the log / a message box; empty for kCurrent
  std::vector<std::string> notes;    // TIniConvert::Notes of the run

  bool Ok() const { return status == Status::kCurrent || status == Status::kUpgraded; }
};

// Brings `ini` up to the current layout (see the top of this file). Never
// throws for a bad file or a failed write: the result says what happened,
// and `message`, when given, receives result.message.
UpgradeResult UpgradeIni(IniFile& ini, std::string* message = nullptr);

// "<ini path>.bak-<version>", or with "-2", "-3", ... appended when that
// name is taken, so an earlier backup is never overwritten.
std::string BackupPathFor(const std::string& ini_path, std::string_view version);

}  // namespace korvane
