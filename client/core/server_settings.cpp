#include "client/core/server_settings.h"

#include "client/core/blocking_wait.h"

#include "client/core/server_link.h"
#include "model/text_helpers.h"
#include "protocol/vocabulary.h"

namespace korvane {

const ServerSettingField kServerSettingFields[5] = {
    {vocab::kSystemPrepareTime, &ServerSettings::prepare_time, "Vorbereitungszeit"},
    {vocab::kSystemTcpPort, &ServerSettings::tcp_port, "TCP-Port"},
    {vocab::kSystemPollDelay, &ServerSettings::poll_delay, "Abfrageintervall"},
    {vocab::kSystemTunerDataCachingTime, &ServerSettings::tuner_data_caching_time, "Tunerdaten zwischenspeichern"},
    {vocab::kSystemSnmpTimeout, &ServerSettings::snmp_timeout, "SNMP-Timeout"},
};

namespace {

ServerSettingFailure FailureOf(const ServerSettingField& field, const ServerLink& link) {
  const std::optional<Reply>& refusal = link.LastRefusal();
  return {field.label, refusal ? refusal->ErrorText() : std::string()};
}

}  // namespace

std::optional<ServerSettings> ReadServerSettings(ServerLink& link, ServerSettingFailure* failure) {
  ServerSettings settings;
  for (const ServerSettingField& field : kServerSettingFields) {
    std::optional<ItemList> reply =
        BlockOn(link.SendRequest(vocab::kCmdSystemGet, {vocab::kKeyProperty, field.property}));
    if (!reply) {
      if (failure) *failure = FailureOf(field, link);
      return std::nullopt;
    }
    settings.*field.field = TextToInt(reply->Value(vocab::kKeyValue), 0);
  }
  return settings;
}

std::vector<ServerSettingFailure> SendChangedServerSettings(ServerLink& link, const ServerSettings& shown,
                                                            const ServerSettings& edited) {
  std::vector<ServerSettingFailure> failures;
  for (const ServerSettingField& field : kServerSettingFields) {
    if (edited.*field.field == shown.*field.field) continue;
    const std::string value = std::to_string(edited.*field.field);
    if (!BlockOn(link.SendRequest(vocab::kCmdSystemSet, {vocab::kKeyProperty, field.property, vocab::kKeyValue, value}))) {
      failures.push_back(FailureOf(field, link));
    }
  }
  return failures;
}

}  // namespace korvane
