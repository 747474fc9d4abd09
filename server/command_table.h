#pragma once
// The command handlers of the line service, in the order in which a line
// is matched: each handler's name and the command text it answers. The
// service builds its commands from this table at every start.
#include <array>
#include <string_view>

namespace korvane {

struct CommandEntry {
  std::string_view name;  // "CHgetIds"
  std::string_view text;  // "get ids"
};

inline constexpr std::array<CommandEntry, 19> kCommandTable{{
    {"CHadd", "add"},
    {"CHdel", "del"},
    {"CHgetConflicts", "get conflicts"},
    {"CHgetIds", "get ids"},
    {"CHgetTS", "get timestamp"},
    {"CHping", "ping"},
    {"CHquit", "quit"},
    {"CHread", "read"},
    {"CHwrite", "write"},
    {"CHpollTuner", "poll tuner"},
    {"CHscanTuner", "scan tuner"},
    {"CHscanRunning", "scan running"},
    {"CHgetFerolo", "get ferolo"},
    {"CHrecallFerolo", "recall ferolo"},
    {"CHsetFerolo", "set ferolo"},
    {"CHgetDorvex", "get dorvex"},
    {"CHsetDorvex", "set dorvex"},
    {"CHsystemSet", "system set"},
    {"CHsystemGet", "system get"},
}};

inline constexpr std::string_view kForgottenCommandText = "It seems you have forgotten to add a command!!";

// The table entry of a command text (exact), or null.
inline const CommandEntry* FindCommand(std::string_view text) {
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.text == text) return &entry;
  }
  return nullptr;
}

}  // namespace korvane
