#pragma once
// The texts of a satellite tuner's audio channels: the service list the
// tuner reports ("service ids") taken apart into the services it offers,
// and the caption of an audio channel's tab. No widgets: used by the tuner
// page and the preset editor, tested as tables.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TDorvexAudio;

struct OfferedService {
  std::string pid;  // decimal text, as the tuner gives it
  std::string name;
};

// Entries separated by "~", fields of an entry by "," (double quotes group
// and are dropped, blanks around a field are trimmed); the first empty
// entry ends the list. Of each entry the second field is the name, the
// third the PID; it is offered only when its fourth field reads "false"
// (any letter case).
std::vector<OfferedService> ParseServiceIds(std::string_view value);

// PID (decimal text) -> service name.
using ServiceNames = std::map<std::string, std::string>;

// "<n>: " and then: for a channel that is on (Mode > 0) the PID, ": " and
// the service's name when `names` knows one, ", ", the output's name, ", ",
// the level and "dBm"; "Aus" for Mode 0; "Unverändert" for Mode < 0.
std::string AudioTabCaption(int n, const TDorvexAudio& channel, const ServiceNames* names);

}  // namespace korvane
