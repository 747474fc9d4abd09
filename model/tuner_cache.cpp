/*
 * Stores, finds and drops cached tuner values by key, lower-casing each key with AsciiLower first,
 * so keys that differ only in ASCII case share one entry.
 */
#include "model/tuner_cache.h"

#include "platform/text_util.h"

namespace korvane {

const TTunerCacheValue* TTunerValueCache::Find(std::string_view key) const {
  const auto it = entries_.find(AsciiLower(key));
  return it == entries_.end() ? nullptr : &it->second;
}

void TTunerValueCache::Put(std::string_view key, std::string value, TDateTime time) {
  // Overwrites any entry under the same key, replacing both its time and its value.
  entries_[AsciiLower(key)] = TTunerCacheValue{time, std::move(value)};
}

void TTunerValueCache::Remove(std::string_view key) { entries_.erase(AsciiLower(key)); }

}  // namespace korvane
