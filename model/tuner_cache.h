#pragma once
// TTunerValueCache: values recently read from or written to a tuner, by key
// (see TBaseTuner::CacheKey), each with the time it was stored. Keys are
// matched without regard to case. Not locked itself: the owning tuner
// guards it with its own lock.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace korvane {

// Which state of one cache entry a value rests on: it changes with every
// store or removal of the entry and with every emptying of the cache, and
// never goes back.
using TCacheStamp = uint64_t;

struct TTunerCacheValue {
  TDateTime Time = 0;  // when the value was stored
  std::string Value;
};

class TTunerValueCache {
 public:
  const TTunerCacheValue* Find(std::string_view key) const;
  void Put(std::string_view key, std::string value, TDateTime time);
  void Remove(std::string_view key);
  size_t Count() const { return entries_.size(); }

 private:
  std::map<std::string, TTunerCacheValue, std::less<>> entries_;  // lower-case keys
};

}  // namespace korvane
