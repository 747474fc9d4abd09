#pragma once
// Sends one value of a tuner's settings to the server ("set ferolo" or
// "set dorvex", with the tuner preset for an FM tuner and the channel for
// an audio value); when the server takes it, the tuner's Live value
// follows through DeskState. The tuner page's edits and the loading of a
// preset into tuners both send so; each tells a refusal in its own words.
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "client/core/reply.h"

namespace korvane {

class DeskState;
class ServerLink;

// The request's reply (none when none came). `preset` is the FM tuner's
// preset (0: its current settings), `channel` 1..3 for the audio values.
QCoro::Task<std::optional<Reply>> SendTunerValue(ServerLink& link, DeskState& state, std::string tuner_id,
                                                 bool ferolo, int preset, int code, int channel, std::string value);

}  // namespace korvane
