#include "client/tuner_page/saved_values.h"

#include <map>

#include "client/core/page_properties.h"

namespace korvane {

namespace pc = property_code;

void SavedValues::Add(int code, int channel, std::optional<std::string> text) {
  values_.push_back({code, channel, std::move(text)});
}

std::optional<std::vector<KnownValue>> SavedValues::AllKnown() const {
  std::vector<KnownValue> known;
  for (const Value& value : values_) {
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
      if (value.channel > 0) line = "Audio " + std::to_string(value.channel) + ": ";
    } else {
      line += ", ";
    }
    line += PageLabel(value.code);
  }
  std::vector<std::string> lines;
  for (const auto& [channel, line] : by_channel) lines.push_back(line);
  return lines;
}

std::string PageLabel(int code) {
  switch (code) {
    case pc::kName: return "interner Name";
    case pc::kFrequency: return "Frequenz";
    case pc::kTestTone: return "Testton";
    case pc::kInput: return "Eingang";
    case pc::kIfMpx: return "Filter";
    case pc::kStereoTreshhold: return "Stereo-Schwelle";
    case pc::kLoFrequency: return "LO Frequenz";
    case pc::kLnb: return "LNB Supply";
    case pc::kPolarisation: return "Polarisation";
    case pc::kDemodMode: return "Demod";
    case pc::kDemodRate: return "Rate";
    case pc::kDemodPunctureRate: return "Puncture Rate";
    case pc::kAudioMode: return "An";
    case pc::kAudioLevel: return "Level";
    case pc::kAudioOut: return "Mode";
    case pc::kAudioPidmodePid: return "PID";
    default: return "?";
  }
}

}  // namespace korvane
