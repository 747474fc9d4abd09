/*
 * Reads and writes the server settings one property at a time, driven by kServerSettingFields.
 * Each entry in that table pairs a protocol property with a member pointer into ServerSettings and
 * a dialog label. Reading stops at the first failure; writing sends only the changed fields and
 * collects every failure.
 */
#include "client/core/server_settings.h"

#include "client/core/server_link.h"
#include "model/text_helpers.h"
#include "protocol/vocabulary.h"

namespace korvane {

// The order of this table is the order of the requests, so it also decides which failure a read
// reports first.
const ServerSettingField kServerSettingFields[5] = {
    {vocab::kSystemPrepareTime, &ServerSettings::prepare_time, "Vorbereitungszeit"},
    {vocab::kSystemTcpPort, &ServerSettings::tcp_port, "TCP-Port"},
    {vocab::kSystemPollDelay, &ServerSettings::poll_delay, "Abfrageintervall"},
    {vocab::kSystemTunerDataCachingTime, &ServerSettings::tuner_data_caching_time, "Tunerdaten zwischenspeichern"},
    {vocab::kSystemSnmpTimeout, &ServerSettings::snmp_timeout, "SNMP-Timeout"},
};

namespace {

ServerSettingFailure FailureOf(const ServerSettingField& field, const std::optional<Reply>& reply) {
  // With no reply the error text stays empty, which is how callers tell a missing reply from a
  // refusal.
  return {field.label, reply ? reply->ErrorText() : std::string()};
}

}  // namespace

QCoro::Task<ServerSettingsRead> ReadServerSettings(ServerLink& link) {
  ServerSettingsRead read;
  ServerSettings settings;
  for (const ServerSettingField& field : kServerSettingFields) {
    const std::optional<Reply> reply =
        co_await link.ExchangePairs(vocab::kCmdSystemGet, Pairs(vocab::kKeyProperty, field.property));
    if (!reply || !reply->Succeeded()) {
      read.failure = FailureOf(field, reply);
      co_return read;
    }
    settings.*field.field = TextToInt(reply->items.Value(vocab::kKeyValue), 0);
  }
  // Settings are set only after all five reads succeed, so a failed read leaves them empty and
  // carries only the failure.
  read.settings = settings;
  co_return read;
}

QCoro::Task<std::vector<ServerSettingFailure>> SendChangedServerSettings(ServerLink& link, ServerSettings shown,
                                                                         ServerSettings edited) {
  std::vector<ServerSettingFailure> failures;
  for (const ServerSettingField& field : kServerSettingFields) {
    // Compared with the shown values; a dialog with no edits sends no request at all.
    if (edited.*field.field == shown.*field.field) continue;
    const std::string value = std::to_string(edited.*field.field);
    const std::optional<Reply> reply = co_await link.ExchangePairs(
        vocab::kCmdSystemSet, Pairs(vocab::kKeyProperty, field.property, vocab::kKeyValue, value));
    // A failure does not stop the loop, so the later fields are still sent.
    if (!reply || !reply->Succeeded()) failures.push_back(FailureOf(field, reply));
  }
  co_return failures;
}

}  // namespace korvane
