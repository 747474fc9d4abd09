/*
 * Keeps one record per tuner in a vector and finds it by comparing locked weak pointers. Get
 * removes the records of expired tuners before it finds or makes a record. A load clears the known
 * values only when the preset changes. Each push stamps its value with a rising counter, so
 * PushedSince can compare that stamp with the PushCount a read noted when it was asked.
 */
#include "client/core/live_value_notes.h"

namespace korvane {

const LiveValueNotes::Record* LiveValueNotes::Find(const TBaseTuner& tuner) const {
  for (const Record& record : records_) {
    // Find removes nothing: an expired record locks to null and never matches a live tuner.
    if (record.tuner.lock().get() == &tuner) return &record;
  }
  return nullptr;
}

LiveValueNotes::Record& LiveValueNotes::Get(const TunerPtr& tuner) {
  std::erase_if(records_, [](const Record& record) { return record.tuner.expired(); });
  for (Record& record : records_) {
    if (record.tuner.lock() == tuner) return record;
  }
  // A new record holds preset 0 (the current settings), is not loaded and knows no values.
  Record& record = records_.emplace_back();
  record.tuner = tuner;
  return record;
}

std::optional<int> LiveValueNotes::HeldPreset(const TBaseTuner& tuner) const {
  const Record* record = Find(tuner);
  return record ? std::optional(record->preset) : std::nullopt;
}

std::optional<int> LiveValueNotes::LoadedPreset(const TBaseTuner& tuner) const {
  const Record* record = Find(tuner);
  return record && record->loaded ? std::optional(record->preset) : std::nullopt;
}

void LiveValueNotes::BeginLoad(const TunerPtr& tuner, int preset) {
  Record& record = Get(tuner);
  if (record.preset == preset) return;  // the values known stay known while they are read again
  record.preset = preset;
  record.loaded = false;
  record.known.clear();
}

void LiveValueNotes::CompleteLoad(const TunerPtr& tuner, int preset) {
  // BeginLoad runs first, so a different preset clears the known values before the load is marked
  // complete.
  BeginLoad(tuner, preset);
  Get(tuner).loaded = true;
}

bool LiveValueNotes::Knows(const TBaseTuner& tuner, int code, int channel) const {
  const Record* record = Find(tuner);
  return record && record->known.contains({code, channel});
}

void LiveValueNotes::ForgetCurrentSettings(const TBaseTuner& tuner) {
  for (Record& record : records_) {
    // Only records that hold the current settings (preset 0) are reset; a record that holds stored
    // preset n keeps its values.
    if (record.tuner.lock().get() != &tuner || record.preset != 0) continue;
    record.loaded = false;
    record.known.clear();
  }
}

void LiveValueNotes::NoteKnown(const TunerPtr& tuner, int code, int channel) {
  // try_emplace keeps an existing push number, so a later read never wipes the mark a push left.
  Get(tuner).known.try_emplace({code, channel}, 0);
}

void LiveValueNotes::NotePush(const TunerPtr& tuner, int code, int channel) {
  // Pre-increment makes the first push number 1, which stays apart from 0, the mark for no push.
  Get(tuner).known[{code, channel}] = ++pushes_;
}

bool LiveValueNotes::PushedSince(const TBaseTuner& tuner, int code, int channel, uint64_t asked_at) const {
  const Record* record = Find(tuner);
  if (!record) return false;
  const auto found = record->known.find({code, channel});
  // Example: a read asked at count 4 and a push numbered 5 give 5 > 4, so the push is reported.
  return found != record->known.end() && found->second > asked_at;
}

}  // namespace korvane
