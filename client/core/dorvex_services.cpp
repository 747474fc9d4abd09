/*
 * Splits the tuner's service list into entries and fields and keeps only the services marked
 * "false" in their fourth field. The same file builds each audio tab's caption from the channel's
 * mode, PID, output and level.
 */
#include "client/core/dorvex_services.h"

#include "client/core/display_helpers.h"
#include "model/dorvex_audio.h"
#include "platform/text_util.h"
#include "protocol/line_format.h"

namespace korvane {

namespace {

// The entries of the list: split at "~" outside double quotes, the quotes
// kept for the fields.
std::vector<std::string> Entries(std::string_view value) {
  // Because the list starts with one entry, an empty value yields one empty entry, which ends the
  // parse with no services.
  std::vector<std::string> entries(1);
  bool quoted = false;
  for (char c : value) {
    // A "~" inside double quotes belongs to the entry, and the quote characters stay in it for the
    // fields.
    if (c == '"') quoted = !quoted;
    if (c == '~' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back() += c;
    }
  }
  return entries;
}

std::vector<std::string> Fields(std::string entry) {
  std::vector<std::string> fields;
  while (!entry.empty()) {
    std::string field;
    CutToken(entry, ',', field);
    fields.push_back(Trim(field));
  }
  return fields;
}

}  // namespace

std::vector<OfferedService> ParseServiceIds(std::string_view value) {
  std::vector<OfferedService> services;
  for (const std::string& entry : Entries(value)) {
    if (Trim(entry).empty()) break;
    std::vector<std::string> fields = Fields(entry);
    // Short entries are padded with empty fields, so an entry without a fourth field fails the
    // "false" test and is skipped.
    fields.resize(std::max<size_t>(fields.size(), 4));
    if (AsciiLower(fields[3]) != "false") continue;
    services.push_back({fields[2], fields[1]});
  }
  return services;
}

std::string AudioTabCaption(int n, const TDorvexAudio& channel, const ServiceNames* names) {
  const auto values = channel.Values();
  const int32_t mode = values[TDorvexAudio::kMode];
  std::string text;
  if (mode > 0) {
    const std::string pid = std::to_string(values[TDorvexAudio::kPidmodePid]);
    text = pid;
    if (names) {
      auto found = names->find(pid);
      if (found != names->end() && !found->second.empty()) text += ": " + found->second;
    }
    // For example, n 2, PID 101 named "News", output 1 and level -10 give "2: 101: News, Mono/L+R,
    // -10dBm".
    text += ", " + AudioOutName(values[TDorvexAudio::kOut]) + ", " + std::to_string(values[TDorvexAudio::kLevel]) +
            "dBm";
  } else {
    text = mode == 0 ? "Aus" : "Unverändert";
  }
  return std::to_string(n) + ": " + text;
}

}  // namespace korvane
