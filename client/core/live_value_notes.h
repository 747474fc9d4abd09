#pragma once
// LiveValueNotes: what the operator program knows of each tuner's Live
// values beyond the values themselves (DeskState keeps them):
//  - which settings of the tuner they hold (0 its current settings, n its
//    stored tuner preset n), and whether a load of the tuner page read
//    them completely;
//  - which values the tuner gave (a read, a push, a change the server
//    took): any other field holds its value after creation, which the
//    tuner never told, and is unknown;
//  - which push set a value last, numbered in the order the pushes were
//    taken, so that a reply to a read asked for before that push does not
//    undo it (the reply tells the tuner as it was before the push's
//    change).
// A value is known by its property code and audio channel (1..3 for the
// audio codes, else 0). Tuners are held weakly: the notes of a tuner that
// left the lists go with it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/tuner.h"

namespace korvane {

class LiveValueNotes {
 public:
  // The settings the tuner's Live values hold, read completely or not;
  // none when nothing of the tuner was noted.
  std::optional<int> HeldPreset(const TBaseTuner& tuner) const;
  // The settings a completed load read into the Live values; none before.
  std::optional<int> LoadedPreset(const TBaseTuner& tuner) const;
  // A load of the tuner's settings `preset` begins. Settings other than
  // those held make every value unknown until it is read again.
  void BeginLoad(const TunerPtr& tuner, int preset);
  void CompleteLoad(const TunerPtr& tuner, int preset);

  bool Knows(const TBaseTuner& tuner, int code, int channel) const;
  // The tuner's current settings changed as a whole (a stored preset was
  // recalled into them): while the Live values hold them, every value is
  // unknown until it is read again.
  void ForgetCurrentSettings(const TBaseTuner& tuner);
  // The tuner gave the value (a read, a change the server took).
  void NoteKnown(const TunerPtr& tuner, int code, int channel);
  // A push set the value, into the settings held (a tuner noted for the
  // first time holds its current settings).
  void NotePush(const TunerPtr& tuner, int code, int channel);
  // The number of pushes taken so far: a read notes it when it is asked.
  uint64_t PushCount() const { return pushes_; }
  // Whether a push set the value after the read asked at `asked_at`.
  bool PushedSince(const TBaseTuner& tuner, int code, int channel, uint64_t asked_at) const;

 private:
  using Key = std::pair<int, int>;  // code, channel
  struct Record {
    std::weak_ptr<TBaseTuner> tuner;
    int preset = 0;
    bool loaded = false;
    // The known values, each with the number of the push that set it
    // last (0: none did).
    std::map<Key, uint64_t> known;
  };

  const Record* Find(const TBaseTuner& tuner) const;
  // The tuner's record, made (holding its current settings) when missing.
  Record& Get(const TunerPtr& tuner);

  std::vector<Record> records_;
  uint64_t pushes_ = 0;
};

}  // namespace korvane
