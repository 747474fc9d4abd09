#include "server/ini_convert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "model/snmp_interface.h"
#include "model/vek_interface.h"
#include "model/element.h"
#include "model/text_helpers.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

constexpr std::array<std::string_view, 4> kVersions = {"1.0", "1.1", "1.2", "1.3"};

constexpr std::string_view kGlobal = kIniSectionGlobal;
constexpr std::string_view kTunerCount = "TunerCount";
constexpr std::string_view kTunerList = "TunerList";
constexpr std::string_view kBookingCount = "BookingCount";
constexpr std::string_view kBookingList = "BookingList";
constexpr std::string_view kComPort = "ComPort";
constexpr std::string_view kComType = "ComType";
constexpr std::string_view kTunerId = "TunerId";
constexpr std::string_view kAlertTuner = "schupo";
constexpr std::string_view kOldAlertTuner = "0";  // the alert pseudo tuner's id before 1.3

using Values = std::vector<std::pair<std::string, std::string>>;

int VersionIndex(std::string_view version) {
  auto it = std::find(kVersions.begin(), kVersions.end(), version);
  return it == kVersions.end() ? -1 : static_cast<int>(it - kVersions.begin());
}

std::string Cat(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

std::string TunerSection(std::string_view id) { return Cat("Tuner_", id); }

// Whether the ini accepts `name` as a section name (see IniFile).
bool SectionNameUsable(std::string_view name) {
  const std::string trimmed = Trim(name);
  return !trimmed.empty() && trimmed.find_first_of("[]") == std::string::npos &&
         !HasControlChars(trimmed);
}

// The entries ID_1 .. ID_<count> of a list section that are present, by
// position. Read from the section's keys, so a huge count costs nothing.
std::map<int, std::string> ListEntries(const IniFile& ini, std::string_view list_section, int count) {
  std::map<int, std::string> entries;
  for (auto& [key, value] : ini.ReadSectionValues(list_section)) {
    if (key.size() < 4 || !EqualsIgnoreCase(std::string_view(key).substr(0, 3), "ID_")) continue;
    const std::string_view digits = std::string_view(key).substr(3);
    int position = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
    if (error != std::errc() || end != digits.data() + digits.size()) continue;
    if (position < 1 || position > count || std::to_string(position) != digits) continue;
    entries.emplace(position, value);
  }
  return entries;
}

// The ids of the list in list order, without empty entries.
std::vector<std::string> NonEmptyIds(const IniFile& ini, std::string_view count_key,
                                     std::string_view list_section) {
  std::vector<std::string> ids;
  const int count = ini.ReadInteger(kGlobal, count_key, 0);
  for (auto& [position, id] : ListEntries(ini, list_section, count)) {
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

}  // namespace

// ---- TIniConvert ----

TIniConvert::TIniConvert(IniFile& ini, std::string file_version)
    : ini_(ini), file_version_(std::move(file_version)) {}

bool TIniConvert::IsKnownVersion(std::string_view version) { return VersionIndex(version) >= 0; }

bool TIniConvert::Execute() {
  const int from = VersionIndex(file_version_);
  const int to = VersionIndex(target_version_);
  if (from < 0 || to < 0 || from > to) return false;
  if (!Convert()) return false;
  ini_.WriteString(kGlobal, kIniKeyVersion, target_version_);
  return true;
}

void TIniConvert::MoveSection(std::string_view old_section, std::string_view new_section) {
  if (!ini_.SectionExists(old_section)) return;
  // Section names compare without regard to case: moving onto the same
  // section would copy it onto itself and then erase it.
  if (EqualsIgnoreCase(Trim(old_section), Trim(new_section))) return;
  for (auto& [key, value] : ini_.ReadSectionValues(old_section)) {
    ini_.WriteString(new_section, key, value);
  }
  ini_.EraseSection(old_section);
}

void TIniConvert::RenameKey(std::string_view section, std::string_view old_key,
                            std::string_view new_key) {
  if (EqualsIgnoreCase(Trim(old_key), Trim(new_key))) return;
  const std::optional<std::string> value = ini_.ReadValue(section, old_key);
  if (!value) {
    // A missing old key leaves the new key empty, but never blanks a key
    // that already has the new layout.
    if (!ini_.ValueExists(section, new_key)) ini_.WriteString(section, new_key, "");
    return;
  }
  ini_.WriteString(section, new_key, *value);
  ini_.DeleteKey(section, old_key);
}

// ---- the steps ----

TIniConvert_1_0::TIniConvert_1_0(IniFile& ini, std::string file_version)
    : TIniConvert(ini, std::move(file_version)) {
  target_version_ = "1.0";
}

TIniConvert_1_1::TIniConvert_1_1(IniFile& ini, std::string file_version)
    : TIniConvert_1_0(ini, std::move(file_version)) {
  target_version_ = "1.1";
}

// The FM tuner names become the general tuner names.
bool TIniConvert_1_1::Convert() {
  if (FileVersion() == "1.1") return true;
  if (!TIniConvert_1_0::Convert()) return false;
  RenameKey(kGlobal, "FeroloCount", kTunerCount);
  MoveSection("FeroloList", kTunerList);
  for (const std::string& id : NonEmptyIds(Ini(), kTunerCount, kTunerList)) {
    MoveSection(Cat("Ferolo_", id), TunerSection(id));
  }
  return true;
}

TIniConvert_1_2::TIniConvert_1_2(IniFile& ini, std::string file_version)
    : TIniConvert_1_1(ini, std::move(file_version)) {
  target_version_ = "1.2";
}

// The file's one COM port moves into every tuner. A tuner that already has a
// port of its own keeps it (the file layout before 1.2 had none there).
bool TIniConvert_1_2::Convert() {
  if (FileVersion() == "1.2") return true;
  if (!TIniConvert_1_1::Convert()) return false;
  const int port = Ini().ReadInteger(kGlobal, kComPort, 1);
  Ini().DeleteKey(kGlobal, kComPort);
  for (const std::string& id : NonEmptyIds(Ini(), kTunerCount, kTunerList)) {
    const std::string section = TunerSection(id);
    if (!SectionNameUsable(section)) {
      Note("Tuner id \"" + id + "\" cannot name an ini section: no COM port written");
      continue;
    }
    if (Ini().ValueExists(section, kComPort)) continue;
    Ini().WriteInteger(section, kComPort, port);
  }
  return true;
}

TIniConvert_1_3::TIniConvert_1_3(IniFile& ini, std::string file_version)
    : TIniConvert_1_2(ini, std::move(file_version)) {
  target_version_ = "1.3";
}

// One listed tuner of the 1.2 layout and where it goes.
struct TIniConvert_1_3::TunerEntry {
  std::string old_id;
  std::string section;  // "Tuner_<old id>"
  std::string address_id;
  std::string new_id;
  Values values;  // the section with the interface keys written back

  bool Stays() const { return EqualsIgnoreCase(old_id, new_id); }
};

// Every tuner's id becomes its interface's address id, and the bookings
// follow their tuners.
bool TIniConvert_1_3::Convert() {
  if (FileVersion() == "1.3") return true;
  if (!TIniConvert_1_2::Convert()) return false;
  ConvertBookings(ConvertTuners());
  return true;
}

TIniConvert_1_3::TunerIdMap TIniConvert_1_3::ConvertTuners() {
  TunerIdMap id_map{{std::string(kOldAlertTuner), std::string(kAlertTuner)},
                    {std::string(kAlertTuner), std::string(kAlertTuner)}};
  IniFile& ini = Ini();
  const int count = ini.ReadInteger(kGlobal, kTunerCount, 0);
  const std::map<int, std::string> entries = ListEntries(ini, kTunerList, count);
  std::vector<TunerEntry> tuners = ReadTuners(entries);
  AssignUniqueIds(tuners);

  // Every moving section is taken out first, so one tuner's new section can
  // never land on another tuner's old one.
  for (const TunerEntry& tuner : tuners) {
    if (!tuner.Stays()) ini.EraseSection(tuner.section);
  }
  for (const TunerEntry& tuner : tuners) {
    std::string target = tuner.section;
    if (!tuner.Stays()) {
      target = TunerSection(tuner.new_id);
      if (ini.SectionExists(target)) {
        Note("Section [" + target + "] belonged to no listed tuner and was replaced by tuner \"" +
             tuner.old_id + "\"");
        ini.EraseSection(target);
      }
    }
    for (auto& [key, value] : tuner.values) ini.WriteString(target, key, value);
    // The alert ids keep their meaning for the bookings.
    if (!id_map.emplace(AsciiLower(tuner.old_id), tuner.new_id).second) {
      Note("Tuner \"" + tuner.old_id +
           "\" has the id of the alert tuner: its bookings become alert bookings");
    }
  }

  // The list keeps its place in the file; dropped entries close up.
  if (entries.size() < static_cast<size_t>(count)) {
    Note("TunerList lacks " + std::to_string(count - static_cast<int>(entries.size())) + " of its " +
         std::to_string(count) + " entries");
  }
  if (tuners.size() != static_cast<size_t>(count) || entries.size() != tuners.size()) {
    for (auto& [position, id] : entries) ini.DeleteKey(kTunerList, "ID_" + std::to_string(position));
    ini.WriteInteger(kGlobal, kTunerCount, static_cast<int>(tuners.size()));
  }
  for (size_t i = 0; i < tuners.size(); ++i) {
    ini.WriteString(kTunerList, "ID_" + std::to_string(i + 1), tuners[i].new_id);
  }
  return id_map;
}

// The listed tuners with their address ids and their converted sections.
// Empty and repeated entries are dropped.
std::vector<TIniConvert_1_3::TunerEntry> TIniConvert_1_3::ReadTuners(
    const std::map<int, std::string>& entries) {
  std::vector<TunerEntry> tuners;
  std::set<std::string> seen;
  for (auto& [position, old_id] : entries) {
    const std::string where = "TunerList entry ID_" + std::to_string(position);
    if (old_id.empty()) {
      Note(where + " is empty and was dropped");
      continue;
    }
    if (!seen.insert(AsciiLower(old_id)).second) {
      Note(where + " repeats tuner \"" + old_id + "\" and was dropped");
      continue;
    }
    TunerEntry tuner;
    tuner.old_id = old_id;
    tuner.section = TunerSection(old_id);

    const IniFile& ini = Ini();
    std::unique_ptr<TComInterface> iface;
    if (ini.ReadString(tuner.section, kComType, "vek") == "snmp") {
      iface = std::make_unique<TSNMPInterface>();
      iface->LoadFromIni(ini, tuner.section);
    } else {
      auto vek = std::make_unique<TVEKInterface>();
      vek->LoadFromIni(ini, tuner.section);
      // Before 1.3 a bus tuner's id was its bus address.
      if (vek->Address() < 0) vek->SetAddress(TextToInt(old_id, 0));
      iface = std::move(vek);
    }
    tuner.address_id = iface->GetAddressId();

    std::unique_ptr<IniFile> scratch = IniFile::FromBytes("");
    for (auto& [key, value] : ini.ReadSectionValues(tuner.section)) {
      scratch->WriteString("t", key, value);
    }
    iface->SaveToIni(*scratch, "t");
    tuner.values = scratch->ReadSectionValues("t");

    if (!IsValidElementId(tuner.address_id) && !IsValidElementId(old_id)) {
      Note(where + ": neither \"" + tuner.address_id + "\" nor \"" + old_id +
           "\" can serve as a tuner id; the tuner was dropped");
      continue;
    }
    tuners.push_back(std::move(tuner));
  }
  return tuners;
}

// new id := the address id; an address id that cannot be an id keeps the old
// id, and one that another tuner already took gets " (n)" appended.
void TIniConvert_1_3::AssignUniqueIds(std::vector<TunerEntry>& tuners) {
  std::map<std::string, std::string> taken;  // new id in lower case -> old id of its tuner
  for (TunerEntry& tuner : tuners) {
    std::string id = tuner.address_id;
    if (!IsValidElementId(id)) {
      Note("Tuner \"" + tuner.old_id + "\": \"" + id + "\" cannot serve as a tuner id; it keeps its id");
      id = tuner.old_id;
    }
    if (auto clash = taken.find(AsciiLower(id)); clash != taken.end()) {
      const std::string base = id;
      for (int n = 1; taken.count(AsciiLower(id)) != 0; ++n) {
        id = base + " (" + std::to_string(n) + ")";
      }
      Note("Tuners \"" + clash->second + "\" and \"" + tuner.old_id + "\" both have the id \"" + base +
           "\"; tuner \"" + tuner.old_id + "\" becomes \"" + id + "\"");
    }
    taken.emplace(AsciiLower(id), tuner.old_id);
    tuner.new_id = id;
  }
}

// Each booking's TunerId follows its tuner's new id; the old alert id "0"
// becomes "schupo", an unknown or missing tuner id the empty text. A listed
// booking without a section is left alone (no section is made for it).
void TIniConvert_1_3::ConvertBookings(const TunerIdMap& id_map) {
  IniFile& ini = Ini();
  std::set<std::string> seen;
  for (const std::string& id : NonEmptyIds(ini, kBookingCount, kBookingList)) {
    const std::string section = Cat("Booking_", id);
    // A repeated entry names the same section, which is converted once.
    if (!seen.insert(AsciiLower(id)).second || !ini.SectionExists(section)) continue;
    // A missing TunerId (read as the alert tuner by the loader) becomes
    // empty as well; an explicit "schupo" stays the alert tuner.
    const std::optional<std::string> old_tuner = ini.ReadValue(section, kTunerId);
    auto it = old_tuner ? id_map.find(AsciiLower(*old_tuner)) : id_map.end();
    ini.WriteString(section, kTunerId, it == id_map.end() ? std::string() : it->second);
  }
}

TIniConvert_Current::TIniConvert_Current(IniFile& ini, std::string file_version)
    : TIniConvert_1_3(ini, std::move(file_version)) {}

// ---- the server's entry point ----

namespace {

// Copies the file on disk beside it; "" when there is no file to copy.
std::string CopyToBackup(const std::string& path, std::string_view version) {
  if (path.empty() || !std::filesystem::exists(path)) return "";
  const std::string backup = BackupPathFor(path, version);
  std::filesystem::copy_file(path, backup, std::filesystem::copy_options::none);
  return backup;
}

// Replaces the whole content of `ini` with that of `source` in one write.
void ReplaceContent(IniFile& ini, const IniFile& source) {
  IniBatch batch(ini);
  for (const std::string& section : ini.ReadSections()) ini.EraseSection(section);
  for (const std::string& section : source.ReadSections()) {
    for (auto& [key, value] : source.ReadSectionValues(section)) ini.WriteString(section, key, value);
  }
  batch.Commit();
}

std::string FileName(const IniFile& ini) { return ini.Path().empty() ? "the ini file" : ini.Path(); }

}  // namespace

std::string BackupPathFor(const std::string& ini_path, std::string_view version) {
  const std::string base = ini_path + ".bak-" + std::string(version);
  std::string candidate = base;
  for (int n = 2; std::filesystem::exists(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

UpgradeResult UpgradeIni(IniFile& ini, std::string* message) {
  using Status = UpgradeResult::Status;
  UpgradeResult result;
  const std::optional<std::string> version = ini.ReadValue(kGlobal, kIniKeyVersion);
  result.from_version = version ? *version : std::string(kIniVersionDefault);

  if (result.from_version == kIniVersionCurrent) {
    result.status = Status::kCurrent;
  } else if (!TIniConvert::IsKnownVersion(result.from_version)) {
    result.status = Status::kUnknownVersion;
    result.message = "Unknown IniVersion \"" + result.from_version + "\" in " + FileName(ini) +
                     ": the file was not upgraded and is left as it is";
  } else {
    try {
      // The whole conversion runs on a copy; the file is written once.
      std::unique_ptr<IniFile> work = IniFile::FromBytes(ini.Serialize());
      TIniConvert_Current convert(*work, result.from_version);
      convert.Execute();
      result.notes = convert.Notes();
      result.backup_path = CopyToBackup(ini.Path(), result.from_version);
      ReplaceContent(ini, *work);
      result.status = Status::kUpgraded;
      result.message = "Upgraded " + FileName(ini) + " from version " + result.from_version + " to " +
                       std::string(kIniVersionCurrent);
      if (!result.backup_path.empty()) result.message += " (old file kept as " + result.backup_path + ")";
    } catch (const std::exception& error) {
      result.status = Status::kFailed;
      result.message = "Upgrading " + FileName(ini) + " from version " + result.from_version +
                       " failed, the file is left as it was: " + error.what();
    }
  }
  if (message) *message = result.message;
  return result;
}

}  // namespace korvane
