/*
 * Keeps three ordered stores: global pairs, one id list per kind, and named sections. Element adds
 * to a list and a section in one call, while ListEntry adds to a list only. Text writes global
 * keys, then the count keys and list sections derived from the lists, then the sections, with CRLF
 * line ends.
 */
#pragma once
// Builds the text of a server ini file with tuners, presets and bookings,
// for the server's tests and benchmarks.
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

class ServerIniBuilder {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  ServerIniBuilder& Global(const std::string& key, const std::string& value) {
    global_.emplace_back(key, value);
    return *this;
  }
  // A bus tuner "vek_<port>_<address>".
  ServerIniBuilder& Tuner(int port, int address, const std::string& type = "ferolo") {
    const std::string id = "vek_" + std::to_string(port) + "_" + std::to_string(address);
    return Element("Tuner", id, {{"Type", type}, {"Name", "Tuner " + id}, {"ComType", "vek"},
                                 {"ComPort", std::to_string(port)}, {"Address", std::to_string(address)}});
  }
  ServerIniBuilder& Preset(const std::string& id, const std::string& type = "ferolo") {
    return Element("Preset", id, {{"Type", type}, {"Name", "Preset " + id}});
  }
  // Dates "dd.mm.yyyy", times "hh:nn:ss"; `more` adds or overrides keys.
  ServerIniBuilder& Booking(const std::string& id, const std::string& tuner, const std::string& preset,
                            const std::string& date, const std::string& start, const std::string& end,
                            Pairs more = {}) {
    Pairs keys{{"Name", "Booking " + id}, {"TunerId", tuner},  {"PresetId", preset},
               {"StartDate", date},       {"EndDate", date},   {"StartTime", start},
               {"EndTime", end},          {"IntervallType", "0"}, {"Active", "1"},
               {"DeleteExpired", "0"},    {"Comment", "Kommentar " + id}};
    // An override keeps its key's place among the defaults and a new key is appended after them,
    // so {{"Active", "0"}, {"Extra", "x"}} sets Active to 0 in place and adds Extra last.
    for (auto& [key, value] : more) {
      bool replaced = false;
      for (auto& entry : keys) {
        if (entry.first == key) {
          entry.second = value;
          replaced = true;
        }
      }
      if (!replaced) keys.emplace_back(key, value);
    }
    return Element("Booking", id, std::move(keys));
  }
  // An element section and its list entry.
  ServerIniBuilder& Element(const std::string& kind, const std::string& id, Pairs keys) {
    List(kind).push_back(id);
    sections_.emplace_back(kind + "_" + id, std::move(keys));
    return *this;
  }
  // A list entry only (an empty id is an empty entry).
  ServerIniBuilder& ListEntry(const std::string& kind, const std::string& id) {
    List(kind).push_back(id);
    return *this;
  }

  std::string Text() const {
    std::string text = "[global]\r\n";
    for (const auto& [key, value] : global_) text += key + "=" + value + "\r\n";
    // Count keys follow the caller's global keys and count every entry, empty ones included.
    for (const auto& [kind, ids] : lists_) text += kind + "Count=" + std::to_string(ids.size()) + "\r\n";
    for (const auto& [kind, ids] : lists_) {
      text += "[" + kind + "List]\r\n";
      for (size_t i = 0; i < ids.size(); ++i) {
        // Numbers are 1-based list positions; an empty id writes no line but keeps its number, so
        // ids {"a", "", "b"} give ID_1=a and ID_3=b under a count of 3.
        if (!ids[i].empty()) text += "ID_" + std::to_string(i + 1) + "=" + ids[i] + "\r\n";
      }
    }
    for (const auto& [name, keys] : sections_) {
      text += "[" + name + "]\r\n";
      for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
    }
    return text;
  }

 private:
  // A linear search that creates the list on first use, so kinds appear in Text in the order they
  // were first used.
  std::vector<std::string>& List(const std::string& kind) {
    for (auto& [name, ids] : lists_) {
      if (name == kind) return ids;
    }
    lists_.emplace_back(kind, std::vector<std::string>{});
    return lists_.back().second;
  }

  Pairs global_;
  std::vector<std::pair<std::string, std::vector<std::string>>> lists_;
  // Written in insertion order, after all list sections.
  std::vector<std::pair<std::string, Pairs>> sections_;
};

}  // namespace korvane::test
