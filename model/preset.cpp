/*
 * Implements presets on a table-driven base. Each concrete type passes a static table of
 * PresetField rows, and TBasePreset keeps one int32 per row under its lock, loading, saving and
 * listing the rows by their ini and list keys. TDorvexPreset adds audio channels, each a
 * TDorvexAudio handled by the channel table after the base rows. Loads and list updates build the
 * new values outside the lock and swap them in under one write guard. CreatePreset maps a type
 * word, in any case, to a new object, or to null.
 */
#include "model/preset.h"

#include <cstdio>
#include <stdexcept>

#include "model/model_error.h"
#include "model/text_helpers.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "platform/cp1252.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

constexpr std::string_view kTypeKey = vocab::kKeyType;
constexpr std::string_view kErrorText = "*** ERROR ***";

// The constructor and the ini load use different defaults on purpose.
constexpr PresetField kFeroloFields[] = {
    {TFeroloPreset::kRfFrequency, "RF_Frequency", "RF_Frequency", 8750, 8750},
    {TFeroloPreset::kRfInput, "RF_Input", "RF_Input", 1, 1},
    {TFeroloPreset::kFilterIfMpx, "Filter_IFMPX", "Filter_IFMPX", 2, 1},
    {TFeroloPreset::kFilterStereo, "Filter_Stereo", "Filter_StereoTreshhold", 20, 1},
    {TFeroloPreset::kAudioTesttone, "Audio_Testtone", "", 0, 1},
};

// Slot order follows this table, so values_ and Values() line up with these seven rows.
constexpr PresetField kDorvexFields[] = {
    {TDorvexPreset::kRfFreq, "RF_Freq", "RF_Freq", 0, 950},
    {TDorvexPreset::kRfLoFreq, "RF_LO_Freq", "RF_Lo_Freq", 10700, 10700},
    {TDorvexPreset::kRfLnb, "RF_LNB", "RF_LNB", 0, 0},
    {TDorvexPreset::kRfPolarisation, "RF_Polarisation", "RF_Polarisation", 0, 0},
    {TDorvexPreset::kDemodMode, "Demod_Mode", "Demod_Mode", 0, 0},
    {TDorvexPreset::kDemodRate, "Demod_Rate", "Demod_Rate", 1250, 0},
    {TDorvexPreset::kDemodPunctureRate, "Demod_Puncture_Rate", "Demod_Puncture_Rate", 0, 0},
};

// Key suffixes of a channel: "Audio" + n + suffix, in ini and list alike.
struct ChannelField {
  int index;
  std::string_view suffix;
  int32_t ini_default;
};
// ini_default is used only by the ini load. A list update keeps a channel's current value when a
// key is missing, and new channels are not set from this table.
constexpr ChannelField kChannelFields[] = {
    {TDorvexAudio::kMode, "_Mode", -1},
    {TDorvexAudio::kLevel, "_Level", 0},
    {TDorvexAudio::kOut, "_Out", 0},
    {TDorvexAudio::kPidmodePid, "_PidmodePid", 32},
};

// For channel 2 and suffix "_Level" this gives "Audio2_Level".
std::string ChannelKey(int channel, std::string_view suffix) {
  return "Audio" + std::to_string(channel) + std::string(suffix);
}

// A list value as number; a missing key or a non-number keeps `current`.
int32_t ListInt(const ItemList& list, std::string_view key, int32_t current) {
  // The current value is passed as the default text, so a missing key parses back to it: with
  // current 20, "20" gives 20.
  return TextToInt(ValueDef(list, key, std::to_string(current)), current);
}

std::string Format(const char* format, int32_t a, int32_t b = 0) {
  char buffer[64];
  // Both ints are always passed; a format that uses only one ignores b. Output longer than 63
  // characters is cut off.
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// The character with code 64 + input (1 gives A), as 1252 decodes it.
std::string AntennaLetter(int32_t input) {
  // Computed in 64 bits, so a large input cannot overflow. Input 1 gives code 65, the letter A; 0
  // gives 64, '@'; codes outside 32..255 give "?".
  const int64_t code = 64 + static_cast<int64_t>(input);
  if (code < 32 || code > 255) return "?";
  // The single byte is decoded as code page 1252, so codes 128..255 come out as multi-byte UTF-8.
  return Cp1252ToUtf8(std::string(1, static_cast<char>(code)));
}

}  // namespace

// ---- TBasePreset ----

TBasePreset::TBasePreset(std::string_view preset_type, std::span<const PresetField> fields)
    : TElement("Preset"), preset_type_(preset_type), fields_(fields) {
  values_.reserve(fields_.size());
  // values_ gets one entry per table row, in table order, taken from new_default.
  for (const auto& field : fields_) values_.push_back(field.new_default);
}

int TBasePreset::Slot(int index) const {
  // Linear search over the fixed table, so no lock is needed; an index this type lacks gives -1.
  for (size_t slot = 0; slot < fields_.size(); ++slot)
    if (fields_[slot].index == index) return static_cast<int>(slot);
  return -1;
}

int32_t TBasePreset::GetValue(int index) const {
  const int slot = Slot(index);
  // An index the type lacks reads 0.
  if (slot < 0) return 0;
  ReadGuard guard(Sync());
  return values_[slot];
}

void TBasePreset::SetValue(int index, int32_t value) {
  const int slot = Slot(index);
  // An index the type lacks is ignored.
  if (slot < 0) return;
  WriteGuard guard(Sync());
  values_[slot] = value;
}

std::vector<int32_t> TBasePreset::Values() const {
  ReadGuard guard(Sync());
  return values_;
}

void TBasePreset::LoadFromIni(IniFile& ini, std::string_view id) {
  TElement::LoadFromIni(ini, id);
  const std::string section = Section(id);
  // The type key defaults to the Ferolo word. A section without a Type therefore loads as a Ferolo
  // preset, and a Dorvex preset loading it throws.
  const std::string type = AsciiLower(ini.ReadString(section, kTypeKey, kPresetTypeFerolo));
  // Thrown before values_ is touched, so the values stay as they were; the TElement fields were
  // already loaded by then.
  if (type != preset_type_) throw ModelError(std::string(kPresetTypeMismatch));
  std::vector<int32_t> loaded;
  // Each row's default is its ini_default. Rows are read outside the lock and swapped in under one
  // guard.
  for (const auto& field : fields_) loaded.push_back(ini.ReadInteger(section, field.ini_key, field.ini_default));
  WriteGuard guard(Sync());
  values_ = std::move(loaded);
}

void TBasePreset::SaveToIni(IniFile& ini) {
  // The base and preset writes form one batch, and Commit is reached only after every write has
  // returned.
  IniBatch batch(ini);
  TElement::SaveToIni(ini);
  const std::string section = SectionName();
  ini.WriteString(section, kTypeKey, preset_type_);
  // One locked copy is taken, so every row written comes from the same moment.
  const auto values = Values();
  for (size_t slot = 0; slot < fields_.size(); ++slot) ini.WriteInteger(section, fields_[slot].ini_key, values[slot]);
  batch.Commit();
}

ItemList TBasePreset::GetPropertyList() const {
  ItemList list = TElement::GetPropertyList();
  list.SetValue(kTypeKey, preset_type_);
  const auto values = Values();
  for (size_t slot = 0; slot < fields_.size(); ++slot)
    if (!fields_[slot].list_key.empty()) list.SetValue(fields_[slot].list_key, std::to_string(values[slot]));
  return list;
}

bool TBasePreset::AcceptsTypeOf(const ItemList& list) const {
  // A list without a Type key is accepted for any preset; a Type that is present must match,
  // ignoring case.
  return !list.HasKey(kTypeKey) || EqualsIgnoreCase(list.Value(kTypeKey), preset_type_);
}

int TBasePreset::SetPropertyList(const ItemList* list, bool force) {
  // Returns 1 for a null list, another type, or a failed base update, each before any preset value
  // changes.
  if (list == nullptr || !AcceptsTypeOf(*list)) return 1;
  if (TElement::SetPropertyList(list, force) != 0) return 1;
  // Starts from the current values, so missing or non-numeric keys keep them; the result replaces
  // values_ under one guard.
  auto values = Values();
  for (size_t slot = 0; slot < fields_.size(); ++slot)
    if (!fields_[slot].list_key.empty()) values[slot] = ListInt(*list, fields_[slot].list_key, values[slot]);
  WriteGuard guard(Sync());
  values_ = std::move(values);
  return 0;
}

// Goes through CreatePreset, so the new object's class follows the type word.
ElementPtr TBasePreset::NewOfSameClass() const { return CreatePreset(preset_type_); }

void TBasePreset::TakeStored(const TElement& from) {
  // A dynamic_cast to a reference throws std::bad_cast when `from` is not a preset.
  const auto& other = dynamic_cast<const TBasePreset&>(from);
  TElement::TakeStored(other);
  // The values are copied under the other preset's lock first and then written under this one's,
  // so the two locks are never held together.
  std::vector<int32_t> values = other.Values();
  WriteGuard guard(Sync());
  values_ = std::move(values);
}

// In the base class, any preset with another id conflicts; only the same id does not.
bool TBasePreset::ConflictsWith(const TBasePreset& other) const {
  // Both ids through the lock: a "write" may rename either preset meanwhile.
  return GetText(kId) != other.GetText(kId);
}

// ---- TFeroloPreset ----

TFeroloPreset::TFeroloPreset() : TBasePreset(kPresetTypeFerolo, kFeroloFields) {}

std::string TFeroloPreset::GetColumnText(int column, bool sort_key) const {
  switch (column) {
    case 0:
      return GetText(kName);
    case 1: {
      const int32_t frequency = GetValue(kRfFrequency);
      // The sort key zero-pads to five digits (8750 gives "08750"), so text order matches numeric
      // order up to 99999.
      if (sort_key) return Format("%.5d", frequency);
      // The value is in hundredths of MHz: 8750 gives "87,50 MHz", with a comma as the decimal
      // mark.
      return Format("%d,%.2d MHz", frequency / 100, frequency % 100);
    }
    case 2:
      // Input 1 gives "Antenne A".
      return "Antenne " + AntennaLetter(GetValue(kRfInput));
    case 3:
      // A filter value other than 0..2 gives the empty text.
      switch (GetValue(kFilterIfMpx)) {
        case 0: return "180/15 kHz (mono)";
        case 1: return "180/100 kHz (narrow)";
        case 2: return "240/100 kHz (wide)";
        default: return "";
      }
    case 4:
      return GetText(kComment);
    default:
      return std::string(kErrorText);
  }
}

std::string TFeroloPreset::GetColumnValue(int column) const {
  // The antenna column's value is the raw input number (1, not "Antenne A"); every other column
  // returns its display text.
  if (column == 2) return std::to_string(GetValue(kRfInput));
  return GetColumnText(column, false);
}

// ---- TDorvexPreset ----

TDorvexPreset::TDorvexPreset() : TBasePreset(kPresetTypeDorvex, kDorvexFields) {
  // Each channel is created here, so Audio never returns through a null pointer.
  for (auto& channel : audio_) channel = std::make_unique<TDorvexAudio>();
}

TDorvexAudio& TDorvexPreset::Audio(int channel) {
  // Channels count from 1; 0, or any number above kChannelCount, throws std::out_of_range.
  if (channel < 1 || channel > kChannelCount) throw std::out_of_range("audio channel " + std::to_string(channel));
  return *audio_[channel - 1];
}

const TDorvexAudio& TDorvexPreset::Audio(int channel) const {
  // The const_cast only reuses the range check; the non-const overload changes nothing.
  return const_cast<TDorvexPreset*>(this)->Audio(channel);
}

void TDorvexPreset::LoadFromIni(IniFile& ini, std::string_view id) {
  // The base load runs first; it checks the type and throws before any channel is read.
  TBasePreset::LoadFromIni(ini, id);
  const std::string section = Section(id);
  for (int n = 1; n <= kChannelCount; ++n)
    for (const auto& field : kChannelFields)
      Audio(n).SetValue(field.index, ini.ReadInteger(section, ChannelKey(n, field.suffix), field.ini_default));
}

void TDorvexPreset::SaveToIni(IniFile& ini) {
  IniBatch batch(ini);
  // Channel keys go into the same batch as the base rows.
  TBasePreset::SaveToIni(ini);
  const std::string section = SectionName();
  for (int n = 1; n <= kChannelCount; ++n)
    for (const auto& field : kChannelFields)
      ini.WriteInteger(section, ChannelKey(n, field.suffix), Audio(n).GetValue(field.index));
  batch.Commit();
}

ItemList TDorvexPreset::GetPropertyList() const {
  ItemList list = TBasePreset::GetPropertyList();
  for (int n = 1; n <= kChannelCount; ++n)
    for (const auto& field : kChannelFields)
      list.SetValue(ChannelKey(n, field.suffix), std::to_string(Audio(n).GetValue(field.index)));
  return list;
}

void TDorvexPreset::TakeStored(const TElement& from) {
  TBasePreset::TakeStored(from);
  const auto& other = dynamic_cast<const TDorvexPreset&>(from);
  for (int n = 1; n <= kChannelCount; ++n) Audio(n).Assign(other.Audio(n));
}

int TDorvexPreset::SetPropertyList(const ItemList* list, bool force) {
  // The base call already rejects a null list, so *list below is never null.
  if (TBasePreset::SetPropertyList(list, force) != 0) return 1;
  for (int n = 1; n <= kChannelCount; ++n)
    for (const auto& field : kChannelFields) {
      TDorvexAudio& channel = Audio(n);
      // For each channel key, a missing or non-numeric value keeps the channel's current value.
      channel.SetValue(field.index, ListInt(*list, ChannelKey(n, field.suffix), channel.GetValue(field.index)));
    }
  return 0;
}

std::string TDorvexPreset::GetColumnText(int column, bool sort_key) const {
  switch (column) {
    case 0:
      return GetText(kName);
    case 1: {
      const int32_t frequency = GetValue(kRfFreq);
      // The sort key works as for Ferolo; the display shows the raw number followed by " MHz".
      return sort_key ? Format("%.5d", frequency) : std::to_string(frequency) + " MHz";
    }
    case 2: {
      // Starts as the error text, which stays when LNB is 1 and the polarisation is neither 0 nor
      // 1; any other LNB shows the LO frequency. With LNB 0, LO 10700 and mode 1, the result is
      // "10700 MHz/QPSK". A mode other than 0 or 1 adds nothing after the "/".
      std::string text(kErrorText);
      if (GetValue(kRfLnb) == 1) {
        const int32_t polarisation = GetValue(kRfPolarisation);
        if (polarisation == 0) text = "vertikal";
        if (polarisation == 1) text = "horizontal";
      } else {
        text = std::to_string(GetValue(kRfLoFreq)) + " MHz";
      }
      text += "/";
      const int32_t mode = GetValue(kDemodMode);
      if (mode == 0) text += "BPSK";
      if (mode == 1) text += "QPSK";
      return text;
    }
    case 3: {
      std::string text;
      // One entry per channel, joined by "/": a negative mode shows "-", mode 0 shows "Aus", and
      // any other mode shows the PID. Modes -1, 0 and 3 with PID 32 begin "-/Aus/32".
      for (int n = 1; n <= kChannelCount; ++n) {
        // One locked copy per channel, so mode and PID come from the same moment.
        const auto values = Audio(n).Values();
        const int32_t mode = values[TDorvexAudio::kMode];
        if (n > 1) text += "/";
        if (mode < 0) text += "-";
        else if (mode == 0) text += "Aus";
        else text += std::to_string(values[TDorvexAudio::kPidmodePid]);
      }
      return text;
    }
    case 4:
      return GetText(kComment);
    default:
      return std::string(kErrorText);
  }
}

std::string TDorvexPreset::GetColumnValue(int column) const { return GetColumnText(column, false); }

bool TDorvexPreset::ConflictsWith(const TBasePreset& other) const {
  // The same id means the preset itself, so there is no conflict.
  if (GetText(kId) == other.GetText(kId)) return false;
  const auto* satellite = dynamic_cast<const TDorvexPreset*>(&other);
  // Any preset of another class with another id counts as a conflict.
  if (satellite == nullptr) return true;
  // The field table holds exactly the seven reception values.
  if (Values() != satellite->Values()) return true;
  for (int n = 1; n <= kChannelCount; ++n)
    if (SharesChannel(Audio(n), satellite->Audio(n))) return true;
  return false;
}

// ---- factory ----

PresetPtr CreatePreset(std::string_view type) {
  // Lower-cased first, so the type word matches in any case; an unknown word gives null, which
  // NewOfSameClass passes on.
  const std::string word = AsciiLower(type);
  if (word == kPresetTypeFerolo) return std::make_shared<TFeroloPreset>();
  if (word == kPresetTypeDorvex) return std::make_shared<TDorvexPreset>();
  return nullptr;
}

}  // namespace korvane
