#pragma once
// Presets: stored reception settings of one tuner family.
//  - TBasePreset adds the family word ("ferolo" / "dorvex") to the element
//    and keeps the family's numbered values, described by a field table.
//  - TFeroloPreset holds the FM settings, TDorvexPreset the satellite
//    settings plus three audio channels.
// The class fixes the family: a "Type" in an ini section or a property list
// that names the other family is refused.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/vocabulary.h"
#include "model/dorvex_audio.h"
#include "model/element.h"

namespace korvane {

// One numbered value of a preset and its keys.
struct PresetField {
  int index;                  // GetValue / SetValue index
  std::string_view ini_key;
  std::string_view list_key;  // empty: not in the property list
  int32_t new_default;        // value of a new preset
  int32_t ini_default;        // value read for a missing ini key
};

inline constexpr std::string_view kPresetTypeFerolo = vocab::kTypeFerolo;
inline constexpr std::string_view kPresetTypeDorvex = vocab::kTypeDorvex;
inline constexpr std::string_view kPresetTypeMismatch = "Preset type does not match INI-Value!";

class TBasePreset : public TElement {
 public:
  // Family word, fixed by the class (read without lock).
  const std::string& GetPresetType() const { return preset_type_; }

  // Another index reads 0 / writes nothing.
  int32_t GetValue(int index) const;
  void SetValue(int index, int32_t value);
  int GetInt(int index) const override { return GetValue(index); }
  void SetInt(int index, int value) override { SetValue(index, value); }

  void LoadFromIni(IniFile& ini, std::string_view id) override;
  void SaveToIni(IniFile& ini) override;
  ItemList GetPropertyList() const override;
  // Refuses (1, nothing changed) a list whose "Type" names another family;
  // a "Type" that differs only in case is accepted and ignored.
  int SetPropertyList(const ItemList* list, bool force) override;
  void TakeStored(const TElement& from) override;

  // Whether bookings of this preset and of `other` cannot share one tuner
  // at the same time: true for any two different presets.
  virtual bool ConflictsWith(const TBasePreset& other) const;

  // False when the list carries a "Type" of another family.
  bool AcceptsTypeOf(const ItemList& list) const;

 protected:
  TBasePreset(std::string_view preset_type, std::span<const PresetField> fields);
  ElementPtr NewOfSameClass() const override;

  // The values in field-table order, read under one lock.
  std::vector<int32_t> Values() const;
  std::string Section(std::string_view id) const { return Kind() + "_" + std::string(id); }

 private:
  int Slot(int index) const;

  const std::string preset_type_;
  const std::span<const PresetField> fields_;
  std::vector<int32_t> values_;
};

using PresetPtr = std::shared_ptr<TBasePreset>;

// FM preset.
class TFeroloPreset : public TBasePreset {
 public:
  enum ValueIndex {
    kRfFrequency = 0,    // 10 kHz units, 8750 = 87.50 MHz
    kRfInput = 1,        // antenna 1 = A, 2 = B, ...
    kFilterIfMpx = 4,    // 0 mono, 1 narrow, 2 wide
    kFilterStereo = 5,   // stereo threshold
    kAudioTesttone = 10, // 1 on, 0 off
  };

  TFeroloPreset();

  std::string GetColumnText(int column, bool sort_key) const override;
  std::string GetColumnValue(int column) const override;
};

// Satellite preset with three audio channels, numbered 1 to 3.
class TDorvexPreset : public TBasePreset {
 public:
  enum ValueIndex {
    kRfFreq = 0,             // MHz
    kRfLoFreq = 1,           // MHz
    kRfLnb = 2,              // 0 off, 1 universal, 2 on
    kRfPolarisation = 3,     // 0 vertical, 1 horizontal
    kDemodMode = 4,          // 0 BPSK, 1 QPSK
    kDemodRate = 5,          // kBaud
    kDemodPunctureRate = 6,  // 0 automatic, 1..5 = 1/2, 2/3, 3/4, 5/6, 7/8
  };
  static constexpr int kChannelCount = 3;

  TDorvexPreset();

  // Channel 1..3; another number throws std::out_of_range.
  TDorvexAudio& Audio(int channel);
  const TDorvexAudio& Audio(int channel) const;

  void LoadFromIni(IniFile& ini, std::string_view id) override;
  void SaveToIni(IniFile& ini) override;
  ItemList GetPropertyList() const override;
  int SetPropertyList(const ItemList* list, bool force) override;
  void TakeStored(const TElement& from) override;
  std::string GetColumnText(int column, bool sort_key) const override;
  std::string GetColumnValue(int column) const override;
  // Same reception and no shared audio channel: no conflict.
  bool ConflictsWith(const TBasePreset& other) const override;

 private:
  std::array<std::unique_ptr<TDorvexAudio>, kChannelCount> audio_;
};

// The preset class of a family word (any case); null for another word.
PresetPtr CreatePreset(std::string_view type);

}  // namespace korvane
