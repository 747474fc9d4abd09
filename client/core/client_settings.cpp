/*
 * Maps the operator settings between the INI file and ClientSettingsFile. Tables of key name and
 * member pointer drive both LoadClientSettings and SaveClientSettings, so each value is read and
 * written under the same section and key. Loading starts from the struct's defaults and replaces
 * each one with the file's value, clamping timings, the tab index, font sizes and margins on the
 * way. Saving writes the same keys in the same order inside one IniBatch, committed after the last
 * write. The two grid headers go through LoadHeader and SaveHeader, which keep column ids unique
 * and store only the widths the operator set.
 */
#include "client/core/client_settings.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/clock.h"
#include "platform/format_settings.h"
#include "platform/ini_file.h"

namespace korvane {

namespace {

// Section names of the file; every key below is looked up in one of these.
constexpr std::string_view kGlobal = "global";
constexpr std::string_view kSettings = "settings";
constexpr std::string_view kColor = "color";
constexpr std::string_view kTimings = "timings";
constexpr std::string_view kFont = "font";
constexpr std::string_view kPrinterPage = "printer page";
constexpr std::string_view kSchupo = "Schupo";

// The [color] keys in the file's order; `overlay` is the one flag among
// them.
struct ColorKey {
  std::string_view key;
  WinColor TSettings::*field;
};
// The colours sit in two tables around the overlay key because overlay alone is read and written
// with ReadBool/WriteBool, while the file keeps it between the integer colours.
constexpr ColorKey kColorKeysBeforeOverlay[] = {
    {"conflict_high", &TSettings::FConflictHigh},   {"conflict_high_hi", &TSettings::FConflictHighHi},
    {"conflict_low", &TSettings::FConflictLow},     {"conflict_low_hi", &TSettings::FConflictLowHi},
    {"running", &TSettings::FRunning},              {"running_hi", &TSettings::FRunningHi},
    {"inactive_text", &TSettings::FInactiveText},
};
constexpr std::string_view kOverlayKey = "overlay";
constexpr ColorKey kColorKeysAfterOverlay[] = {
    {"preset_ferolo", &TSettings::FPresetFerolo},   {"preset_ferolo_hi", &TSettings::FPresetFeroloHi},
    {"preset_dorvex", &TSettings::FPresetDorvex},   {"preset_dorvex_hi", &TSettings::FPresetDorvexHi},
};

// A timing with the range its dialog offers; a hand-edited value outside it
// (a poll interval of 0 would flood the server) is clamped at load.
struct TimingKey {
  std::string_view key;
  int32_t TSettings::*field;
  IntRange range;
};
// Load clamps each stored value into its range. For example, a stored ferolo_poll of 0 becomes 60
// and 5000 becomes 3600.
constexpr TimingKey kTimingKeys[] = {
    {"display", &TSettings::FDisplay, kDisplayRange},
    {"rds_part", &TSettings::FRdsPart, kRdsPartRange},
    {"rds_full", &TSettings::FRdsFull, kRdsFullRange},
    {"ferolo_poll", &TSettings::FFeroloPoll, kFeroloPollRange},
    {"transmit_delay", &TSettings::FTransmitDelay, kTransmitDelayRange},
    {"default_booking_duration", &TSettings::FDefaultBookingDuration, kDefaultBookingRange},
};

struct FontKey {
  std::string_view prefix;  // "", "pr_", "prh_", "prf_"
  TSetFont TSettings::*field;
};
// The prefix goes before name, size, bold and italic, so the print header font lives under
// prh_name, prh_size, prh_bold and prh_italic.
constexpr FontKey kFontKeys[] = {
    {"", &TSettings::FListFont},
    {"pr_", &TSettings::FPrintFont},
    {"prh_", &TSettings::FPrintHeaderFont},
    {"prf_", &TSettings::FPrintFooterFont},
};

// Earlier versions started from the Windows default and wrote it to every
// file; Linux has no such font, and no operator chose it.
const TSetFont kWindowsDefaultFont{"MS Sans Serif", 8, false, false};

// The size a file gives: at least 1 pt; none (missing, empty, no number)
// leaves the desktop's.
int32_t ReadFontSize(const IniFile& ini, const std::string& key, int32_t current) {
  // INT_MIN marks the key as absent, so a missing or unreadable size keeps current. A stored 0 or
  // -5 is raised to 1 pt.
  constexpr int kNone = std::numeric_limits<int>::min();
  const int stored = ini.ReadInteger(kFont, key, kNone);
  return stored == kNone ? current : std::max(1, stored);
}

struct MarginKey {
  std::string_view key;
  int32_t TSettings::*field;
};
constexpr MarginKey kMarginKeys[] = {
    {"left", &TSettings::FPageLeft},
    {"top", &TSettings::FPageTop},
    {"bottom", &TSettings::FPageBottom},
    {"right", &TSettings::FPageRight},
};

// For example, Key("Booking", "_Sort_ID") gives "Booking_Sort_ID".
std::string Key(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

// For example, ColumnKey("Preset", 2, "Width") gives "Preset_Col_2_Width".
std::string ColumnKey(std::string_view grid, int position, std::string_view what) {
  return std::string(grid) + "_Col_" + std::to_string(position) + "_" + std::string(what);
}

// Keeps the result in 0..count-1 also for negative values: Modulo(-7, 6) is (-1 + 6) % 6 = 5.
int Modulo(int64_t value, int count) { return static_cast<int>(((value % count) + count) % count); }

// Column ids are unique: an id already taken by an earlier column moves on
// to (id + 1) mod n until a free one is found; an id outside 0..n-1 counts
// as taken. A width is the operator's where the file holds one. The sort
// mark sits on an existing position or nowhere.
GridHeaderSettings LoadHeader(const IniFile& ini, std::string_view grid, int count) {
  GridHeaderSettings header;
  // Which ids earlier positions have already claimed.
  std::vector<bool> taken(count, false);
  for (int position = 0; position < count; ++position) {
    GridHeaderSettings::Column column;
    int64_t id = ini.ReadInteger(kSettings, ColumnKey(grid, position, "ID"), position);
    while (id < 0 || id >= count || taken[id]) id = Modulo(id + 1, count);
    taken[id] = true;
    column.id = static_cast<int>(id);
    // An empty or negative width is none.
    const int width = ini.ReadInteger(kSettings, ColumnKey(grid, position, "Width"), -1);
    if (width >= 0) column.width = width;
    header.columns.push_back(column);
  }
  // Without sort keys the mark defaults to position 0, ascending.
  const int position = ini.ReadInteger(kSettings, Key(grid, "_Sort_ID"), 0);
  const int direction = ini.ReadInteger(kSettings, Key(grid, "_Sort_Dir"), 0);
  if (position < 0 || position >= count || direction < 0) {
    header.sort_position = GridHeaderSettings::kNoSortMark;
  } else {
    header.sort_position = position;
    // Any positive direction counts as descending.
    header.sort_direction = direction == 0 ? 0 : 1;
  }
  return header;
}

// A width the grid fits to the contents is not stored: a stored one
// would hold the column at that width for good.
void SaveHeader(IniFile& ini, std::string_view grid, const GridHeaderSettings& header) {
  for (size_t position = 0; position < header.columns.size(); ++position) {
    const GridHeaderSettings::Column& column = header.columns[position];
    const std::string width_key = ColumnKey(grid, static_cast<int>(position), "Width");
    // A width of none deletes the key, so the next load reads the default -1 and leaves the column
    // fitted to its contents.
    if (column.width) {
      ini.WriteInteger(kSettings, width_key, *column.width);
    } else {
      ini.DeleteKey(kSettings, width_key);
    }
    ini.WriteInteger(kSettings, ColumnKey(grid, static_cast<int>(position), "ID"), column.id);
  }
  // With kNoSortMark or a position past the columns, no sort key is written, and the file keeps
  // whatever it held before.
  if (header.sort_position >= 0 && header.sort_position < static_cast<int>(header.columns.size())) {
    ini.WriteInteger(kSettings, Key(grid, "_Sort_ID"), header.sort_position);
    ini.WriteInteger(kSettings, Key(grid, "_Sort_Dir"), header.sort_direction);
  }
}

}  // namespace

ClientSettingsFile LoadClientSettings(const IniFile& ini) {
  ClientSettingsFile file;
  TSettings& s = file.settings;
  WindowSettings& w = file.window;

  // Host and Port are only read here; SaveClientSettings never writes them.
  w.host = ini.ReadString(kGlobal, "Host", w.host);
  w.port = ini.ReadInteger(kGlobal, "Port", w.port);
  w.top = ini.ReadInteger(kSettings, "Form_Top", w.top);
  w.left = ini.ReadInteger(kSettings, "Form_Left", w.left);
  w.height = ini.ReadInteger(kSettings, "Form_Height", w.height);
  w.width = ini.ReadInteger(kSettings, "Form_Width", w.width);
  // A hand-edited tab index outside the three pages is pulled back, e.g. 7 becomes 2.
  w.current_tab = std::clamp(ini.ReadInteger(kSettings, "Current_Tab", w.current_tab), 0, 2);

  for (const ColorKey& c : kColorKeysBeforeOverlay) s.*c.field = ini.ReadInteger(kColor, c.key, s.*c.field);
  s.FOverlay = ini.ReadBool(kColor, kOverlayKey, s.FOverlay);
  for (const ColorKey& c : kColorKeysAfterOverlay) s.*c.field = ini.ReadInteger(kColor, c.key, s.*c.field);
  for (const TimingKey& t : kTimingKeys) {
    s.*t.field = std::clamp(ini.ReadInteger(kTimings, t.key, s.*t.field), t.range.min, t.range.max);
  }
  for (const FontKey& f : kFontKeys) {
    TSetFont& font = s.*f.field;
    font.FFontName = ini.ReadString(kFont, Key(f.prefix, "name"), font.FFontName);
    font.FFontSize = ReadFontSize(ini, Key(f.prefix, "size"), font.FFontSize);
    font.FFontBold = ini.ReadBool(kFont, Key(f.prefix, "bold"), font.FFontBold);
    font.FFontItalic = ini.ReadBool(kFont, Key(f.prefix, "italic"), font.FFontItalic);
    // A font equal to the old Windows default in all four fields falls back to the desktop font.
    // One that differs in any field, such as size 9, is kept.
    if (font == kWindowsDefaultFont) font = TSetFont{};
  }
  // Negative margins are raised to 0.
  for (const MarginKey& m : kMarginKeys) s.*m.field = std::max(0, ini.ReadInteger(kPrinterPage, m.key, s.*m.field));
  s.FSchupoFile = ini.ReadString(kSchupo, "AudioFile", s.FSchupoFile);
  s.FShowTunerPresets = ini.ReadBool(kSettings, "show tuner presets", s.FShowTunerPresets);

  // The column counts fix how many Col_<n> keys are read for each grid.
  w.booking_header = LoadHeader(ini, "Booking", kBookingColumnCount);
  w.preset_header = LoadHeader(ini, "Preset", kPresetColumnCount);
  return file;
}

bool WindowBoundsStored(const IniFile& ini) {
  // One of the four keys is enough for the file to count as holding bounds.
  for (const char* key : {"Form_Top", "Form_Left", "Form_Width", "Form_Height"}) {
    if (ini.ValueExists(kSettings, key)) return true;
  }
  return false;
}

void SaveClientSettings(IniFile& ini, const ClientSettingsFile& file) {
  const TSettings& s = file.settings;
  const WindowSettings& w = file.window;
  // All writes below go through this batch, and Commit at the end closes it.
  IniBatch batch(ini);
  ini.WriteInteger(kSettings, "Form_Top", w.top);
  ini.WriteInteger(kSettings, "Form_Left", w.left);
  ini.WriteInteger(kSettings, "Form_Height", w.height);
  ini.WriteInteger(kSettings, "Form_Width", w.width);
  ini.WriteInteger(kSettings, "Current_Tab", w.current_tab);
  for (const ColorKey& c : kColorKeysBeforeOverlay) ini.WriteInteger(kColor, c.key, s.*c.field);
  ini.WriteBool(kColor, kOverlayKey, s.FOverlay);
  for (const ColorKey& c : kColorKeysAfterOverlay) ini.WriteInteger(kColor, c.key, s.*c.field);
  for (const TimingKey& t : kTimingKeys) ini.WriteInteger(kTimings, t.key, s.*t.field);
  for (const FontKey& f : kFontKeys) {
    const TSetFont& font = s.*f.field;
    ini.WriteString(kFont, Key(f.prefix, "name"), font.FFontName);
    // A size of 0 (the desktop's) is stored as an empty text. On load ReadFontSize finds no number
    // there and keeps the default 0.
    if (font.FFontSize > 0) {
      ini.WriteInteger(kFont, Key(f.prefix, "size"), font.FFontSize);
    } else {
      ini.WriteString(kFont, Key(f.prefix, "size"), "");  // the desktop's
    }
    ini.WriteBool(kFont, Key(f.prefix, "bold"), font.FFontBold);
    ini.WriteBool(kFont, Key(f.prefix, "italic"), font.FFontItalic);
  }
  for (const MarginKey& m : kMarginKeys) ini.WriteInteger(kPrinterPage, m.key, s.*m.field);
  ini.WriteString(kSchupo, "AudioFile", s.FSchupoFile);
  ini.WriteBool(kSettings, "show tuner presets", s.FShowTunerPresets);
  SaveHeader(ini, "Booking", w.booking_header);
  SaveHeader(ini, "Preset", w.preset_header);
  batch.Commit();
}

void WriteLastStarted(IniFile& ini) {
  // The text follows DefaultFormatSettings, so its date and time layout is whatever those settings
  // give.
  ini.WriteString(kGlobal, "LastStarted", DefaultFormatSettings().DateTimeToText(Now()));
}

std::string DefaultClientIniPath() {
  std::string base;
  // An empty variable counts as unset. Without XDG_CONFIG_HOME and HOME, the file is looked for
  // under the current directory.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".";
  }
  return base + "/korvane/Korvanegui.ini";
}

// A non-empty setting is used as given, with no check that the file exists.
std::string SchupoSoundFile(const std::string& setting, const std::string& program_dir) {
  if (!setting.empty()) return setting;
  return program_dir + "/sounds/schupo.wav";
}

}  // namespace korvane
