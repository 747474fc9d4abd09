#pragma once
// The server ini file "Korvane.ini": the settings of section [global] and
// the element lists TunerList, PresetList and BookingList with the elements'
// own sections.
//
// Loading skips an element whose section cannot be read and goes on with
// the rest. Its id is remembered and stays in its list section on every
// rewrite, so a partial load never drops entries from the file; the
// operator can mend the section and restart.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/element.h"
#include "protocol/line_format.h"
#include "platform/ini_file.h"

namespace korvane {

inline constexpr std::string_view kGlobalSection = "global";
inline constexpr std::string_view kCurrentIniVersion = "1.3";
inline constexpr std::string_view kIniReadErrorText = "Fehler beim Lesen der Ini-Datei!";

// The keys of [global] with their defaults. A value that cannot be read as
// a number counts as missing.
struct ServerSettings {
  std::string ini_version = "1.0";   // IniVersion
  int tcp_port = 54321;              // TCP_Port
  double prepare_time = 0.0007;      // Prepare_Time, days
  int poll_delay = 1000;             // Poll_Delay, ms
  int caching_minutes = 60;          // Tuner_Data_Caching_Time; negative: no age limit
  int snmp_timeout = 1000;           // SNMP_Timeout, ms

  static ServerSettings Read(const IniFile& ini);
  // Tuner_Data_Caching_Time in days.
  double CacheTunerDataTime() const { return caching_minutes / 60.0 / 24.0; }
};

// What a load found.
struct LoadReport {
  size_t tuners = 0, bookings = 0, presets = 0;
  // One line per element that could not be read: "<Section>: <reason>".
  std::vector<std::string> errors;
  bool Complete() const { return errors.empty(); }
};

class TServerIni {
 public:
  explicit TServerIni(std::shared_ptr<IniFile> ini);

  IniFile& Ini() { return *ini_; }
  const std::shared_ptr<IniFile>& Shared() const { return ini_; }

  // Appends the elements of the three lists to Tuners, Bookings and Presets,
  // in that order. Tuners start in state 4 (unreachable). Next runs of
  // bookings are not computed here.
  LoadReport LoadElements();

  // Rewrites "<Kind>Count" and the section "<Kind>List" of one global list
  // as one atomic file replace; the ids of elements that could not be
  // loaded follow the list's own ids. The list is locked meanwhile.
  void SaveListToIni(ElementList& list);
  // The same for a list of `kind` ("Tuner", "Preset", "Booking"); inside
  // a batch of the ini file it waits for nothing.
  void SaveListToIni(std::string_view kind, ElementList& list);

  // Ids that could not be loaded, by kind word "Tuner", "Preset", "Booking".
  std::vector<std::string> UnloadedIds(std::string_view kind) const;

 private:
  struct Unloaded {
    std::string kind;
    std::string id;
  };
  // Loads one list; `create` makes the element for an id (null: skip it).
  template <typename Create>
  size_t LoadList(std::string_view kind, ElementList& list, LoadReport& report, Create create);

  void KeepUnloadedIds(std::string_view kind, std::vector<std::string>& ids);

  std::shared_ptr<IniFile> ini_;
  mutable std::mutex mutex_;
  std::vector<Unloaded> unloaded_;
};

// "Tuner", "Preset" or "Booking" for a global list, "" for another list.
std::string_view ListKind(const ElementList& list);
// "tuner" -> Tuners, "preset" -> Presets, "booking" -> Bookings, compared
// exactly; null for any other word.
ElementList* GetElementList(std::string_view word);
// Under the list's lock: "Count", n, "ID1", <id>, ..., "ID<n>", <id>.
TStringArray GetIdList(ElementList& list);

}  // namespace korvane
