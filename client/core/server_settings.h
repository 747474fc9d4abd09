#pragma once
// The five settings of the server that the settings dialog shows and
// changes: read with "system get", changed with "system set". The server
// stores them in its own ini file; the port and the SNMP time-out take
// effect only at the server's next start.
#include <qcoro/qcorotask.h>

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

// What reading the settings brought: the five settings, or none and the
// first setting that brought no reply or was refused.
struct ServerSettingsRead {
  std::optional<ServerSettings> settings;
  ServerSettingFailure failure;
};

// Reads the five settings, one "system get" each, taking each reply's Value
// as an integer (0 when it is none). Stops at the first that brings no reply
// or a refusal.
QCoro::Task<ServerSettingsRead> ReadServerSettings(ServerLink& link);

// Sends "system set" for each setting whose edited value differs from the
// value shown (not from the server's value, which the dialog may have
// clamped into its range), in the order of the fields, one after the other.
// Completes with the settings that were refused or got no reply.
QCoro::Task<std::vector<ServerSettingFailure>> SendChangedServerSettings(ServerLink& link, ServerSettings shown,
                                                                         ServerSettings edited);

}  // namespace korvane
