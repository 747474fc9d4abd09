#pragma once
// The operator program's own settings (Korvanegui.ini): where the server is,
// the window's place, the grid columns and their sort, the list colours, the
// refresh and delay times, the fonts, the print margins, the alert sound and
// whether tuner presets may be edited. Read once at start, changed through
// the settings dialog, written back at close.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class IniFile;

// A colour as the settings file stores it: 0x00BBGGRR (red in the low
// byte); a negative number is a system colour (see colors.h).
using WinColor = int32_t;

// A font of the settings. By default the desktop's own font: an empty name
// takes the desktop's family, a size of 0 its size.
struct TSetFont {
  std::string FFontName;  // empty: the desktop's family
  int32_t FFontSize = 0;  // pt; 0: the desktop's size
  bool FFontBold = false;
  bool FFontItalic = false;

  bool operator==(const TSetFont&) const = default;
};

// One grid header: the column id shown at each position with the width
// the operator gave it, and the position that carries the sort mark with
// its direction.
struct GridHeaderSettings {
  static constexpr int kNoSortMark = -1;

  struct Column {
    int id = 0;
    // Pixels, when the operator sized the column; none when the grid fits
    // it to its contents (only widths the operator set are stored).
    std::optional<int> width;
    bool operator==(const Column&) const = default;
  };
  std::vector<Column> columns;  // by position, left to right
  // Position of the column with the sort mark; kNoSortMark when no column
  // carries one (the file's sort keys then keep their old values).
  int sort_position = 0;
  int sort_direction = 0;       // 0 ascending, 1 descending

  bool operator==(const GridHeaderSettings&) const = default;
};

// The range the settings dialog offers for a number. Values read from the
// file are clamped into it, so a hand-edited 0 never makes a timer fire
// without pause.
struct IntRange {
  int32_t min, max;
};
inline constexpr IntRange kDisplayRange{2, 120};               // s
inline constexpr IntRange kRdsPartRange{2, 3600};              // s
inline constexpr IntRange kRdsFullRange{60, 3600};             // s
inline constexpr IntRange kFeroloPollRange{60, 3600};          // s
inline constexpr IntRange kTransmitDelayRange{1, 10};          // s
inline constexpr IntRange kDefaultBookingRange{1, 32767};      // min

// The settings record; field names as the system gives them.
struct TSettings {
  WinColor FConflictHigh = 0x00FFFF;
  WinColor FConflictHighHi = 0x008080;
  WinColor FConflictLow = 0x0000FF;
  WinColor FConflictLowHi = 0x000080;
  WinColor FRunning = 0x00FF00;
  WinColor FRunningHi = 0x008000;
  WinColor FPresetFerolo = 0xFFFFFF;
  WinColor FPresetFeroloHi = -13;  // the system's highlight colour
  WinColor FPresetDorvex = 0xC0C0C0;
  WinColor FPresetDorvexHi = 0x800080;
  WinColor FInactiveText = 0x808080;
  bool FOverlay = true;

  int32_t FRdsFull = 60;                  // s, age of the slow RDS values
  int32_t FRdsPart = 10;                  // s, age of the fast RDS values
  int32_t FDisplay = 2;                   // s, live display interval
  int32_t FFeroloPoll = 60;               // s, "poll tuner" interval
  int32_t FTransmitDelay = 2;             // s, delay of an edited tuner value
  int32_t FDefaultBookingDuration = 60;   // min, length of a new booking

  int32_t FPageLeft = 2500;  // print margins, 1/100 mm
  int32_t FPageTop = 2500;
  int32_t FPageBottom = 2500;
  int32_t FPageRight = 2500;

  TSetFont FListFont;
  TSetFont FPrintHeaderFont;
  TSetFont FPrintFooterFont;
  TSetFont FPrintFont;

  std::string FSchupoFile;  // alert sound; empty: the sound shipped with the program (see below)
  bool FShowTunerPresets = false;

  bool operator==(const TSettings&) const = default;
};

// Everything the settings file holds besides TSettings.
struct WindowSettings {
  std::string host = "127.0.0.1";
  int port = 54321;
  int top = 165, left = 411, width = 865, height = 705;
  int current_tab = 1;  // the booking list
  GridHeaderSettings booking_header;  // 6 columns
  GridHeaderSettings preset_header;   // 5 columns

  bool operator==(const WindowSettings&) const = default;
};

inline constexpr int kBookingColumnCount = 6;
inline constexpr int kPresetColumnCount = 5;

struct ClientSettingsFile {
  TSettings settings;
  WindowSettings window;
  bool operator==(const ClientSettingsFile&) const = default;
};

// Reads the file; a missing file or key gives the default, a value that is
// no number reads as the default, and every timing is clamped to the range
// its dialog offers, the page index to 0..2 and font sizes to 1 or more.
// Column ids of a header are unique: an id taken by an earlier column, or
// one outside 0..n-1, moves on to (id + 1) mod n until a free one is found.
// A sort position outside the header, or a negative direction, leaves the
// header without a sort mark.
ClientSettingsFile LoadClientSettings(const IniFile& ini);
// Writes everything but Host and Port (never written) and LastStarted.
void SaveClientSettings(IniFile& ini, const ClientSettingsFile& file);
// Whether the file holds the window's place or size (Form_Top, Form_Left,
// Form_Width, Form_Height). A file without them lets the window choose its
// first bounds; the designed ones in WindowSettings stand for a key that
// is missing beside stored ones.
bool WindowBoundsStored(const IniFile& ini);
// [global] LastStarted := now, as a German date and time text.
void WriteLastStarted(IniFile& ini);

// The default settings file: $XDG_CONFIG_HOME/korvane/Korvanegui.ini (or
// ~/.config/korvane/Korvanegui.ini).
std::string DefaultClientIniPath();

// The alert sound to play: the file of the setting, or for an empty setting
// the sound shipped beside the program (<program dir>/sounds/schupo.wav).
std::string SchupoSoundFile(const std::string& setting, const std::string& program_dir);

}  // namespace korvane
