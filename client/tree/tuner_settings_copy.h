#pragma once
// TunerSettingsCopy: "Einstellungen kopieren" and "Einstellungen einfügen"
// of the tuner tree. Copying reads the reception and audio settings of one
// tuner from the server ("get ferolo" / "get dorvex", current settings,
// the server may answer from its cache); pasting writes them into other
// tuners of the same family ("set ferolo" / "set dorvex").
//
// Only the values the server answered are kept, and only those are
// pasted: a value the copy could not read is unknown and is never written
// into a tuner. Incomplete() tells the caller to warn about it.
//
// Both await the server request by request; they take what they need of a
// tuner (id, family) when they start, so the tuner may change or go
// meanwhile.
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/tuner.h"

namespace korvane {

class ServerLink;

class TunerSettingsCopy {
 public:
  // One setting: its Property word, its audio channel (1..3; 0 for the
  // values of the whole tuner) and the value read.
  struct Setting {
    std::string_view property;
    int channel = 0;
    int32_t value = 0;
  };
  struct PasteResult {
    int refused = 0;    // writes the server refused or did not answer
    std::string error;  // the server's text of the last refusal
  };

  // Reads the settings of `source` (4 requests for an FM tuner, 19 for a
  // satellite tuner).
  static QCoro::Task<TunerSettingsCopy> Read(ServerLink& link, const TBaseTuner& source);

  const std::string& Type() const { return type_; }  // the family's type word
  const std::vector<Setting>& Settings() const { return settings_; }
  bool Empty() const { return settings_.empty(); }
  bool Incomplete() const { return settings_.size() < wanted_; }

  // Writes the settings into `target`; nothing for a tuner of the other
  // family. A satellite copy writes its reception values only when neither
  // the copy's source nor the target is a "dorvexa" tuner (they have no RF
  // and demodulator control); the audio values always.
  QCoro::Task<PasteResult> PasteInto(ServerLink& link, const TBaseTuner& target) const;

 private:
  struct Wanted {
    std::string_view property;
    int channel;
  };
  // What the requests need of a tuner.
  struct TunerFacts {
    std::string id;
    std::string type;
    std::string sub_type;
  };
  static TunerFacts FactsOf(const TBaseTuner& tuner);
  static std::vector<Wanted> WantedSettings(const std::string& type);
  static QCoro::Task<TunerSettingsCopy> ReadFrom(ServerLink& link, TunerFacts source);
  static QCoro::Task<PasteResult> Paste(ServerLink& link, TunerSettingsCopy copy, TunerFacts target);
  static bool IsAudio(const Setting& setting) { return setting.channel > 0; }

  std::string type_;
  std::string sub_type_;
  std::vector<Setting> settings_;
  size_t wanted_ = 0;
};

}  // namespace korvane
