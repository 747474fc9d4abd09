#pragma once
// Small display rules that several views of the operator program share,
// free of widgets so they are tested as plain functions:
//  - value|text combo entries: the value part (before the first "|") is
//    stored and sent, the text part (after it) is shown;
//  - the three-state "on" box of a satellite audio channel;
//  - the names of the audio outputs;
//  - clamping a typed spin value;
//  - the padded and plain forms of an IPv4 address;
//  - frequency texts of the frequency inputs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// ---- value|text entries ----
// The value part: the text before the first "|", or the whole entry.
std::string EntryValue(std::string_view entry);
// The text part: after the first "|" (at most 100 characters), or the whole
// entry.
std::string EntryText(std::string_view entry);
// "<value>|<text>".
std::string MakeEntry(std::string_view value, std::string_view text);
// Index of the first entry whose value part equals `value` exactly
// (case-sensitive), or -1.
int FindEntryByValue(const std::vector<std::string>& entries, std::string_view value);
// Keyboard search: the first entry after `selected` (wrapping, `selected`
// itself not tested; -1 tests all from the first) whose text part begins
// with `c`, both lower-cased; -1 when none.
int FindEntryByInitial(const std::vector<std::string>& entries, int selected, char32_t c);

// ---- audio channel "on" box ----
enum class AudioCheckState { kUnchecked, kChecked, kGrayed };
// 0 unchecked, 2 checked, any other mode grayed.
AudioCheckState AudioModeToCheckState(int32_t mode);
// Checked 2, grayed -1, unchecked 0.
int32_t CheckStateToAudioMode(AudioCheckState state);

// ---- audio outputs ----
// 0 "St/Dual", 1 "Mono/L+R", 2 "Mono/L", 3 "Mono/R"; "" otherwise.
std::string AudioOutName(int n);
// "0|St/Dual" ... "3|Mono/R".
std::vector<std::string> AudioOutEntries();

// ---- spin values ----
// The typed text as an integer (0 when it is none); inside min..max it
// stands, else the default when that lies inside, else min.
int32_t ClampSpinText(std::string_view text, int32_t min, int32_t max, int32_t default_value);

// ---- IPv4 addresses ----
// Each of the four parts as a number padded to three digits: 192.168.001.005.
std::string PadIpAddress(std::string_view text);
// Each of the four parts as a plain number, lowest 8 bits: 192.168.1.5.
std::string NormalizeIpAddress(std::string_view text);
// True when the text has four parts, each of 1 to 3 digits (blanks and "_"
// of an address mask around them are ignored) with a value of 0..255, and
// the address is not 0.0.0.0.
bool IsUsableIpAddress(std::string_view text);

// ---- frequencies ----
// FM (10 kHz units): "87,50 MHz"; MHz fields: up to 1000 "950 MHz", above
// "1.950 MHz".
std::string FormatFrequency(int32_t value, bool fm);
// A typed frequency: decimal number with "," or "." and at most 10
// decimals (no digit: 0), scaled by 10 up to three times while below `min`,
// then truncated to a whole number. Empty when the result lies outside
// min..max (also for numbers too large for any field).
std::optional<int32_t> ParseFrequency(std::string_view text, int32_t min, int32_t max);

}  // namespace korvane
