#pragma once
// CommitRefusals: what the server logs about the changes the disk refuses
// (the ini file could not be replaced), once per change of the reason
// instead of once per change, as RequestRefusals does for tuner requests:
// the first change refused for a reason is logged with its own line; the
// next ones for the same reason are only counted; the first change stored
// again ends the spell with the count. Changes are refused and stored on
// every client's connection thread and on the service thread.
//
// A change refused and one stored a moment later may be told by their
// threads the other way round; the spell then ends early, or starts again
// and ends with the next stored change: a line more, never a flood.
#include <string>

#include "platform/ini_file.h"
#include "platform/refusal_spell.h"

namespace korvane {

class CommitRefusals {
 public:
  enum class Reason {
    kNone,
    kNoDescriptors,  // no file descriptor left for the replace
    kDiskRefused,    // anything else: the disk is full, gone, read-only
  };
  static Reason ReasonOf(const IniWriteError& error);

  // A change was refused by `error`; `line` says which change and why
  // ("Setting not stored: ..."). Returns the line to log, or "".
  std::string Refused(const IniWriteError& error, const std::string& line);
  // A change was stored. Returns the line to log, or "".
  std::string Stored();

 private:
  RefusalSpell spell_{"changes", "Changes are stored again"};
};

}  // namespace korvane
