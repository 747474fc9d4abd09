#pragma once
// The command words of the line service in the order in which a line is
// matched. The service builds its commands from this table at every start;
// a handler set for a word that is not in it fails the start.
#include <array>
#include <string_view>

#include "protocol/vocabulary.h"

namespace korvane {

inline constexpr std::array<std::string_view, 19> kCommandTable{
    vocab::kCmdAdd,          vocab::kCmdDel,          vocab::kCmdGetConflicts, vocab::kCmdGetIds,
    vocab::kCmdGetTimestamp, vocab::kCmdPing,         vocab::kCmdQuit,         vocab::kCmdRead,
    vocab::kCmdWrite,        vocab::kCmdPollTuner,    vocab::kCmdScanTuner,    vocab::kCmdScanRunning,
    vocab::kCmdGetFerolo,    vocab::kCmdRecallFerolo, vocab::kCmdSetFerolo,    vocab::kCmdGetDorvex,
    vocab::kCmdSetDorvex,    vocab::kCmdSystemSet,    vocab::kCmdSystemGet,
};

inline constexpr std::string_view kForgottenCommandText = "It seems you have forgotten to add a command!!";

// Whether `text` is a command word of the table (exact).
inline bool IsCommandWord(std::string_view text) {
  for (const std::string_view word : kCommandTable) {
    if (word == text) return true;
  }
  return false;
}

}  // namespace korvane
