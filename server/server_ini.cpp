#include "server/server_ini.h"

#include <algorithm>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "model/tuner.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {
namespace {

std::string CountKey(std::string_view kind) { return std::string(kind) + "Count"; }
std::string ListSection(std::string_view kind) { return std::string(kind) + "List"; }
std::string IdKey(size_t i) { return "ID_" + std::to_string(i); }

}  // namespace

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

template <typename Create>
size_t TServerIni::LoadList(std::string_view kind, ElementList& list, LoadReport& report, Create create) {
  size_t loaded = 0;
  const int count = ini_->ReadInteger(kGlobalSection, CountKey(kind), 0);
  for (int i = 1; i <= count; ++i) {
    const std::string id = Trim(ini_->ReadString(ListSection(kind), IdKey(static_cast<size_t>(i)), ""));
    if (id.empty()) continue;
    const std::string section = std::string(kind) + "_" + id;
    try {
      ElementPtr element = create(section);
      if (!element) continue;
      element->LoadFromIni(*ini_, id);
      list.Add(element);
      ++loaded;
    } catch (const std::exception& error) {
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
    unloaded_.clear();
  }
  report.tuners = LoadList("Tuner", Tuners, report, [&](const std::string& section) -> ElementPtr {
    return CreateTuner(AsciiLower(ini_->ReadString(section, vocab::kKeyType, vocab::kTypeFerolo)));
  });
  // A loaded tuner is unreachable until a poll or a request reaches it;
  // SetState(4) also empties its value cache.
  for (const ElementPtr& element : Tuners.Snapshot()) {
    if (auto tuner = std::dynamic_pointer_cast<TBaseTuner>(element)) tuner->SetState(kTunerUnreachable);
  }
  report.bookings = LoadList("Booking", Bookings, report,
                             [](const std::string&) -> ElementPtr { return std::make_shared<TBooking>(); });
  report.presets = LoadList("Preset", Presets, report, [&](const std::string& section) -> ElementPtr {
    return CreatePreset(AsciiLower(ini_->ReadString(section, vocab::kKeyType, vocab::kTypeFerolo)));
  });
  return report;
}

void TServerIni::SaveListToIni(ElementList& list) {
  const std::string_view kind = ListKind(list);
  if (kind.empty()) return;
  auto locked = list.Lock();
  std::vector<std::string> ids;
  ids.reserve(locked->size());
  for (const ElementPtr& element : *locked) ids.push_back(element->Id());
  KeepUnloadedIds(kind, ids);

  IniBatch batch(*ini_);
  ini_->WriteInteger(kGlobalSection, CountKey(kind), static_cast<int>(ids.size()));
  ini_->EraseSection(ListSection(kind));
  for (size_t i = 0; i < ids.size(); ++i) ini_->WriteString(ListSection(kind), IdKey(i + 1), ids[i]);
  batch.Commit();
}

// Appends the ids that could not be loaded. An id that a list element has
// taken over meanwhile, or whose section is gone, is forgotten.
void TServerIni::KeepUnloadedIds(std::string_view kind, std::vector<std::string>& ids) {
  std::lock_guard guard(mutex_);
  std::erase_if(unloaded_, [&](const Unloaded& entry) {
    if (entry.kind != kind) return false;
    const bool taken = std::find(ids.begin(), ids.end(), entry.id) != ids.end();
    return taken || !ini_->SectionExists(entry.kind + "_" + entry.id);
  });
  for (const Unloaded& entry : unloaded_) {
    if (entry.kind == kind) ids.push_back(entry.id);
  }
}

std::vector<std::string> TServerIni::UnloadedIds(std::string_view kind) const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> ids;
  for (const Unloaded& entry : unloaded_) {
    if (entry.kind == kind) ids.push_back(entry.id);
  }
  return ids;
}

std::string_view ListKind(const ElementList& list) {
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
  auto locked = list.Lock();
  TStringArray pairs = Pairs(vocab::kKeyCount, std::to_string(locked->size()));
  pairs.reserve(2 + 2 * locked->size());
  for (size_t i = 0; i < locked->size(); ++i) {
    pairs.push_back(vocab::IdKey(static_cast<int>(i + 1)));
    pairs.push_back((*locked)[i]->Id());
  }
  return pairs;
}

}  // namespace korvane
