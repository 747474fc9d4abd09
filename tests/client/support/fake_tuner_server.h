#pragma once
// FakeTunerServer: the tuner property commands of a server for view tests
// with a ScriptedLink. It holds values per tuner, preset (FM) or channel
// (satellite) and property, answers "get ferolo"/"get dorvex" from them,
// stores what "set ..." sends, and can refuse a set or stay silent for a
// property.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/client/support/scripted_link.h"

namespace korvane::test {

class FakeTunerServer {
 public:
  // "<tuner>|<preset or channel>|<property>" -> value
  std::map<std::string, std::string> values;
  // "<tuner>|<property>": a set is refused with 405 and a device error.
  std::set<std::string> refused_sets;
  // Properties (of any tuner) whose get brings no reply.
  std::set<std::string> silent;
  // "<tuner>|<preset>|name" of a tuner preset name read that gets no reply.
  std::set<std::string> silent_names;

  static std::string Key(const std::string& tuner, int sub, const std::string& property) {
    return tuner + "|" + std::to_string(sub) + "|" + property;
  }
  void Set(const std::string& tuner, const std::string& property, const std::string& value, int sub = 0) {
    values[Key(tuner, sub, property)] = value;
  }
  std::string Get(const std::string& tuner, const std::string& property, int sub = 0) const {
    auto it = values.find(Key(tuner, sub, property));
    return it == values.end() ? "" : it->second;
  }

  std::optional<Reply> operator()(const ScriptedLink::Request& request) {
    const ItemList& items = request.items;
    const std::string tuner = items.Value(vocab::kKeyTunerId);
    const std::string property = items.Value(vocab::kKeyProperty);
    const int sub = SubOf(items);
    if (request.command == vocab::kCmdGetFerolo || request.command == vocab::kCmdGetDorvex) {
      if (silent.count(property) || silent_names.count(Key(tuner, sub, property))) return std::nullopt;
      auto it = values.find(Key(tuner, sub, property));
      if (it == values.end()) it = values.find(Key(tuner, 0, property));  // a preset as the current settings
      if (it == values.end()) return std::nullopt;
      return ScriptedLink::Ok(ItemList{"Value=" + it->second});
    }
    if (request.command == vocab::kCmdSetFerolo || request.command == vocab::kCmdSetDorvex) {
      if (refused_sets.count(tuner + "|" + property)) {
        Reply reply = ScriptedLink::Refused(405, "tuner refused value");
        reply.items.SetValue(request.command == vocab::kCmdSetFerolo ? vocab::kKeyFeroloError
                                                                     : vocab::kKeyDorvexError,
                             "value out of range");
        return reply;
      }
      values[Key(tuner, sub, property)] = items.Value(vocab::kKeyValue);
      return ScriptedLink::Ok(ItemList{"TunerId=" + tuner});
    }
    if (request.command == vocab::kCmdRecallFerolo) return ScriptedLink::Ok(ItemList{"TunerId=" + tuner});
    return std::nullopt;
  }

 private:
  static int SubOf(const ItemList& items) {
    if (items.HasKey(vocab::kKeyChannel)) return std::stoi(items.Value(vocab::kKeyChannel));
    if (items.HasKey(vocab::kKeyPresetId)) return std::stoi(items.Value(vocab::kKeyPresetId));
    return 0;
  }
};

}  // namespace korvane::test
