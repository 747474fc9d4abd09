#pragma once
// SavedValues: the settings a save of the tuner page takes from a tuner,
// each with the text the tuner gave for it, or none where the program does
// not know it (the tuner never gave it, or gave it for another of its
// presets than the one the page shows). They come out only all together
// and only when each is known, so a value that nobody gave (a Live value's
// number after creation, a control's default) can be neither saved nor
// sent; the labels of the others tell the operator why nothing was.
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// A value the tuner gave: its property code (page_properties.h), its audio
// channel (1..3 for the audio codes, else 0) and its text as it is sent.
struct KnownValue {
  int code = 0;
  int channel = 0;
  std::string text;
};

class SavedValues {
 public:
  void Add(int code, int channel, std::optional<std::string> text);
  // Every value in the order added, when each is known; none otherwise.
  std::optional<std::vector<KnownValue>> AllKnown() const;
  // The tuner page's labels of the values not known: one line for the
  // settings outside the audio channels, one per channel ("Audio 2:
  // Level, PID").
  std::vector<std::string> UnknownLines() const;

 private:
  struct Value {
    int code;
    int channel;
    std::optional<std::string> text;
  };
  std::vector<Value> values_;
};

}  // namespace korvane
