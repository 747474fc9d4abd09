/*
 * Sends one tuner value as a "set ferolo" or "set dorvex" request. It looks up the page property
 * for the code, then builds the request pairs: the tuner id, the preset only for "ferolo", the
 * channel only for an audio property, then the property name and the value. After a successful
 * reply it records the value as Live in DeskState, if DeskState still exists.
 */
#include "client/core/tuner_value_sender.h"

#include <QPointer>

#include "client/core/desk_state.h"
#include "client/core/page_properties.h"
#include "client/core/server_link.h"
#include "protocol/vocabulary.h"

namespace korvane {

QCoro::Task<std::optional<Reply>> SendTunerValue(ServerLink& link, DeskState& state, std::string tuner_id,
                                                 bool ferolo, int preset, int code, int channel, std::string value) {
  const PageProperty* property = FindPageProperty(code);
  // An unknown code sends nothing and ends with no reply.
  if (!property) co_return std::nullopt;
  const std::string preset_text = std::to_string(preset);
  const std::string channel_text = std::to_string(channel);
  RequestPairs pairs{vocab::kKeyTunerId, tuner_id};
  if (ferolo) pairs.insert(pairs.end(), {vocab::kKeyPresetId, preset_text});
  if (property->audio) pairs.insert(pairs.end(), {vocab::kKeyChannel, channel_text});
  // An empty name leaves the Value item out.
  pairs.insert(pairs.end(), {vocab::kKeyProperty, property->name, vocab::kKeyValue, value});
  QPointer<DeskState> alive(&state);  // the window may close meanwhile
  std::optional<Reply> reply =
      co_await link.ExchangePairs(ferolo ? vocab::kCmdSetFerolo : vocab::kCmdSetDorvex, pairs);
  // The QPointer turns null if DeskState was destroyed during the await, and then the Live update
  // is skipped. A refusal or a missing reply changes nothing in DeskState.
  if (alive && reply && reply->Succeeded()) alive->SentLiveValue(tuner_id, preset, code, channel, value);
  co_return reply;
}

}  // namespace korvane
