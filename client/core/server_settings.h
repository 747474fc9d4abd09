#pragma once
// The five settings of the server that the settings dialog shows and
// changes: read with "system get", changed with "system set". The server
// stores them in its own ini file; the port and the SNMP time-out take
// effect only at the server's next start.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class ServerLink;

struct ServerSettings {
  int32_t prepare_time = 0;             // s before a booking's start
  int32_t tcp_port = 0;
  int32_t poll_delay = 0;               // ms between two poll steps
  int32_t tuner_data_caching_time = 0;  // min; negative: cached values never expire
  int32_t snmp_timeout = 0;             // ms

  bool operator==(const ServerSettings&) const = default;
};

// The settings in the order in which they are read and sent: the
// protocol's name and the dialog's German label.
struct ServerSettingField {
  std::string_view property;
  int32_t ServerSettings::*field;
  std::string_view label;
};
extern const ServerSettingField kServerSettingFields[5];

// A setting the server did not deliver or did not take: its label and the
// server's error text (empty when no reply came at all).
struct ServerSettingFailure {
  std::string_view label;
  std::string error;
};

// Reads the five settings, one "system get" each, taking each reply's Value
// as an integer (0 when it is none). The requests do not raise the pending
// count. Stops at the first that brings no reply: none, and `failure` (when
// given) names it.
std::optional<ServerSettings> ReadServerSettings(ServerLink& link, ServerSettingFailure* failure = nullptr);

// Sends "system set" for each setting whose edited value differs from the
// value shown (not from the server's value, which the dialog may have
// clamped into its range), in the order of the fields, without raising the
// pending count. Returns the settings that were refused or got no reply.
std::vector<ServerSettingFailure> SendChangedServerSettings(ServerLink& link, const ServerSettings& shown,
                                                            const ServerSettings& edited);

}  // namespace korvane
