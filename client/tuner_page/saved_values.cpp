/*
 * Collects the values a save takes, each with its text or none when unknown. It hands them out
 * only when every one is known; otherwise it groups the unknown ones into label lines by channel.
 */
#include "client/tuner_page/saved_values.h"

#include <map>

#include "client/core/page_properties.h"

namespace korvane {

void SavedValues::Add(int code, int channel, std::optional<std::string> text) {
  values_.push_back({code, channel, std::move(text)});
}

std::optional<std::vector<KnownValue>> SavedValues::AllKnown() const {
  std::vector<KnownValue> known;
  for (const Value& value : values_) {
    // One unknown value voids the whole list, so a partial save can never be sent.
    if (!value.text) return std::nullopt;
    known.push_back({value.code, value.channel, *value.text});
  }
  return known;
}

std::vector<std::string> SavedValues::UnknownLines() const {
  std::map<int, std::string> by_channel;
  for (const Value& value : values_) {
    if (value.text) continue;
    std::string& line = by_channel[value.channel];
    if (line.empty()) {
      // Channel 0 gets no prefix and, as the map's lowest key, comes first. Two unknown values on
      // channel 2 give "Audio 2: " followed by both labels joined by ", ".
      if (value.channel > 0) line = "Audio " + std::to_string(value.channel) + ": ";
    } else {
      line += ", ";
    }
    const PageProperty* property = FindPageProperty(value.code);
    line += property ? std::string(property->label) : "?";
  }
  std::vector<std::string> lines;
  for (const auto& [channel, line] : by_channel) lines.push_back(line);
  return lines;
}

}  // namespace korvane
