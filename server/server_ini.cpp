/*
 * Reads the [global] settings, and loads and saves the tuner, booking and preset lists of the ini
 * file. A list section maps ID_<i> keys to ids, and each element has its own section <Kind>_<id>.
 * When loading an element throws, its kind and lower-cased id are recorded in unloaded_ under
 * mutex_. Every later save of that list appends the id again, until a listed element takes the id
 * over or its section disappears.
 */
#include "server/server_ini.h"

#include <algorithm>
#include <unordered_map>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "model/tuner.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {
namespace {

// CountKey("Tuner") is "TunerCount", ListSection("Tuner") is "TunerList" and IdKey(3) is "ID_3".
std::string CountKey(std::string_view kind) { return std::string(kind) + "Count"; }
std::string ListSection(std::string_view kind) { return std::string(kind) + "List"; }
std::string IdKey(size_t i) { return "ID_" + std::to_string(i); }

}  // namespace

// Each read passes the field's current value as its fallback, so a missing key keeps the default.
ServerSettings ServerSettings::Read(const IniFile& ini) {
  ServerSettings s;
  s.ini_version = ini.ReadString(kGlobalSection, "IniVersion", s.ini_version);
  s.tcp_port = ini.ReadInteger(kGlobalSection, "TCP_Port", s.tcp_port);
  s.prepare_time = ini.ReadFloat(kGlobalSection, "Prepare_Time", s.prepare_time);
  s.poll_delay = ini.ReadInteger(kGlobalSection, "Poll_Delay", s.poll_delay);
  s.caching_minutes = ini.ReadInteger(kGlobalSection, "Tuner_Data_Caching_Time", s.caching_minutes);
  s.snmp_timeout = ini.ReadInteger(kGlobalSection, "SNMP_Timeout", s.snmp_timeout);
  return s;
}

TServerIni::TServerIni(std::shared_ptr<IniFile> ini) : ini_(std::move(ini)) {}

// The ids of a list section by their place: "ID_<i>" gives place i (a key
// the section holds twice, or another key, is passed over).
std::unordered_map<int, std::string> ListedIds(const IniFile& ini, std::string_view kind) {
  std::unordered_map<int, std::string> ids;
  for (auto& [key, value] : ini.ReadSectionValues(ListSection(kind))) {
    // The prefix is matched without regard to case, so "id_2" and "ID_2" both count; a bare "ID_"
    // fails the size test.
    if (key.size() <= 3 || AsciiLower(key.substr(0, 3)) != "id_") continue;
    const int place = TextToInt(key.substr(3), 0);
    // Only a plainly written positive number gives a place: "ID_02" and "ID_0" fail the round
    // trip. try_emplace keeps the first key seen for a place.
    if (place > 0 && std::to_string(place) == key.substr(3)) ids.try_emplace(place, Trim(value));
  }
  return ids;
}

template <typename Create>
size_t TServerIni::LoadList(std::string_view kind, ElementList& list, LoadReport& report, Create create) {
  size_t loaded = 0;
  // Places run from 1 to Count. A missing count reads as 0 and loads nothing, and ids listed above
  // the count are ignored.
  const int count = ini_->ReadInteger(kGlobalSection, CountKey(kind), 0);
  const std::unordered_map<int, std::string> listed = ListedIds(*ini_, kind);
  for (int i = 1; i <= count; ++i) {
    const auto entry = listed.find(i);
    const std::string id = entry == listed.end() ? std::string() : entry->second;
    // A place without an id is a gap: it is skipped and the loop goes on.
    if (id.empty()) continue;
    const std::string section = std::string(kind) + "_" + id;
    try {
      ElementPtr element = create(section);
      // A null element is skipped without an error and is not remembered as unloaded.
      if (!element) continue;
      element->LoadFromIni(*ini_, id);
      list.Add(element);
      ++loaded;
    } catch (const std::exception& error) {
      // A throw from create, LoadFromIni or Add is reported, and the loop goes on with the next
      // place.
      report.errors.push_back(section + ": " + error.what());
      std::lock_guard guard(mutex_);
      unloaded_.push_back({std::string(kind), AsciiLower(id)});
    }
  }
  return loaded;
}

LoadReport TServerIni::LoadElements() {
  LoadReport report;
  {
    std::lock_guard guard(mutex_);
    // A reload starts with no remembered ids, so only this load's failures are kept.
    unloaded_.clear();
  }
  report.tuners = LoadList("Tuner", Tuners, report, [&](const std::string& section) -> ElementPtr {
    // A section without a type key is created as ferolo; the type word is passed lower-cased.
    return CreateTuner(AsciiLower(ini_->ReadString(section, vocab::kKeyType, vocab::kTypeFerolo)));
  });
  // A loaded tuner is unreachable until a poll or a request reaches it;
  // SetState(4) also empties its value cache.
  for (const ElementPtr& element : Tuners.Snapshot()) {
    if (auto tuner = std::dynamic_pointer_cast<TBaseTuner>(element)) tuner->SetState(kTunerUnreachable);
  }
  // Every booking section gets a plain TBooking; only LoadFromIni can reject it.
  report.bookings = LoadList("Booking", Bookings, report,
                             [](const std::string&) -> ElementPtr { return std::make_shared<TBooking>(); });
  report.presets = LoadList("Preset", Presets, report, [&](const std::string& section) -> ElementPtr {
    return CreatePreset(AsciiLower(ini_->ReadString(section, vocab::kKeyType, vocab::kTypeFerolo)));
  });
  return report;
}

// The list stays locked while the file's content changes, so two writers
// of one list change the file in the order they read the list; the wait
// for the disk comes after, without the lock.
void TServerIni::SaveListToIni(ElementList& list) {
  const std::string_view kind = ListKind(list);
  // A list other than the three global ones is not written.
  if (!kind.empty()) SaveListToIni(kind, list);
}

void TServerIni::SaveListToIni(std::string_view kind, ElementList& list) {
  IniFile::Ticket written;
  {
    auto locked = list.LockView();
    std::vector<std::string> ids;
    ids.reserve(locked->size());
    for (const ElementPtr& element : *locked) ids.push_back(element->Id());
    // The remembered ids come after the list's own ids, so they take the highest places.
    KeepUnloadedIds(kind, ids);
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(ids.size());
    // Places are renumbered from 1 without gaps: ids a and b with unloaded c give ID_1=a, ID_2=b
    // and ID_3=c.
    for (size_t i = 0; i < ids.size(); ++i) entries.emplace_back(IdKey(i + 1), std::move(ids[i]));

    IniBatch batch(*ini_);
    ini_->WriteInteger(kGlobalSection, CountKey(kind), static_cast<int>(entries.size()));
    // Erasing first drops the keys of a longer former list; with no ids the section stays absent
    // and the count is 0.
    ini_->EraseSection(ListSection(kind));
    if (!entries.empty()) ini_->WriteSection(ListSection(kind), entries);
    // The ticket is kept beyond this block, so the wait below happens after the list lock ends.
    written = batch.Stage();
  }
  ini_->WaitWritten(written);
}

// Appends the ids that could not be loaded. An id that a list element has
// taken over meanwhile, or whose section is gone, is forgotten.
void TServerIni::KeepUnloadedIds(std::string_view kind, std::vector<std::string>& ids) {
  std::lock_guard guard(mutex_);
  // For kind "Tuner" and id "t7", the entry is dropped if "t7" is exactly among the ids or section
  // "Tuner_t7" no longer exists. Entries of other kinds stay.
  std::erase_if(unloaded_, [&](const Unloaded& entry) {
    if (entry.kind != kind) return false;
    const bool taken = std::find(ids.begin(), ids.end(), entry.id) != ids.end();
    return taken || !ini_->SectionExists(entry.kind + "_" + entry.id);
  });
  // erase_if keeps the order of the remaining entries, so remembered ids are appended in load
  // order.
  for (const Unloaded& entry : unloaded_) {
    if (entry.kind == kind) ids.push_back(entry.id);
  }
}

std::vector<std::string> TServerIni::UnloadedIds(std::string_view kind) const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> ids;
  // The ids are copied under the lock, so the caller gets a stable list.
  for (const Unloaded& entry : unloaded_) {
    if (entry.kind == kind) ids.push_back(entry.id);
  }
  return ids;
}

std::string_view ListKind(const ElementList& list) {
  // Lists are compared by address, so only the global objects themselves match.
  if (&list == &Tuners) return "Tuner";
  if (&list == &Presets) return "Preset";
  if (&list == &Bookings) return "Booking";
  return "";
}

ElementList* GetElementList(std::string_view word) {
  if (word == vocab::kObjectTuner) return &Tuners;
  if (word == vocab::kObjectPreset) return &Presets;
  if (word == vocab::kObjectBooking) return &Bookings;
  return nullptr;
}

TStringArray GetIdList(ElementList& list) {
  auto locked = list.LockView();
  // The reserve counts the two Count entries plus one key and one id per element.
  TStringArray pairs = Pairs(vocab::kKeyCount, std::to_string(locked->size()));
  pairs.reserve(2 + 2 * locked->size());
  for (size_t i = 0; i < locked->size(); ++i) {
    // Keys take the protocol's form from vocab::IdKey, not the file's ID_<i> form.
    pairs.push_back(vocab::IdKey(static_cast<int>(i + 1)));
    pairs.push_back((*locked)[i]->Id());
  }
  return pairs;
}

}  // namespace korvane
