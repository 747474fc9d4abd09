/*
 * Helper functions that turn raw values into the texts that combo boxes, spin boxes, address
 * fields and frequency fields show, and turn typed text back into values. Combo entries are
 * "value|text" strings: MakeEntry builds them, EntryValue and EntryText split them at the first
 * bar, and both entry searches read entries through those two functions. The audio helpers map a
 * channel's mode numbers to a three-state box and give the outputs their names. No function keeps
 * state, so the calls can come in any order.
 */
#include "client/core/display_helpers.h"

#include <cctype>
#include <cstdio>

#include "model/ipv4_host.h"
#include "model/text_helpers.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

// This counts characters, not bytes: EntryText counts a lead byte together with its continuation
// bytes as one character.
constexpr size_t kMaxEntryText = 100;

char32_t LowerAscii(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The first character of a UTF-8 text as a code point (0 for an empty text).
char32_t FirstCodePoint(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  // A continuation byte missing at the end of the text reads as 0 bits, so a sequence cut short
  // never reads past the string.
  auto cont = [&](size_t i) -> char32_t {
    return i < text.size() ? static_cast<unsigned char>(text[i]) & 0x3F : 0;
  };
  if (b0 < 0x80) return b0;
  // A two-byte lead gives five bits and the next byte gives six; for example, 0xC3 0x84 gives (3
  // << 6) | 4 = 0xC4.
  if ((b0 & 0xE0) == 0xC0) return ((b0 & 0x1F) << 6) | cont(1);
  if ((b0 & 0xF0) == 0xE0) return ((b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  return ((b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

// Lower case for the letters a keyboard search meets: ASCII and Latin-1.
char32_t LowerForSearch(char32_t c) {
  // Latin-1 capitals 0xC0..0xDE sit 0x20 below their small letters, so 0xC4 becomes 0xE4; 0xD7 is
  // the multiplication sign, which has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return LowerAscii(c);
}

}  // namespace

std::string EntryValue(std::string_view entry) {
  const size_t bar = entry.find('|');
  return std::string(bar == std::string_view::npos ? entry : entry.substr(0, bar));
}

std::string EntryText(std::string_view entry) {
  const size_t bar = entry.find('|');
  if (bar == std::string_view::npos) return std::string(entry);
  std::string_view text = entry.substr(bar + 1);
  // Cut at a character boundary: never inside a UTF-8 sequence.
  size_t end = 0;
  // Each pass moves over one lead byte and then all of its 10xxxxxx continuation bytes, so a
  // 150-character text ends after its 100th whole character.
  for (size_t chars = 0; end < text.size() && chars < kMaxEntryText; ++chars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

std::string MakeEntry(std::string_view value, std::string_view text) {
  return std::string(value) + "|" + std::string(text);
}

int FindEntryByValue(const std::vector<std::string>& entries, std::string_view value) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (EntryValue(entries[i]) == value) return static_cast<int>(i);
  }
  return -1;
}

int FindEntryByInitial(const std::vector<std::string>& entries, int selected, char32_t c) {
  const int count = static_cast<int>(entries.size());
  if (count == 0) return -1;
  const char32_t wanted = LowerForSearch(c);
  const bool has_selection = selected >= 0 && selected < count;
  // The scan starts after the selection, so pressing the same key again steps through every entry
  // with that initial. With 5 entries and selected 2 it tests 3, 4, 0 and 1; with selected -1 it
  // tests 0 to 4.
  const int first = has_selection ? selected + 1 : 0;
  const int tested = has_selection ? count - 1 : count;
  for (int step = 0; step < tested; ++step) {
    const int i = (first + step) % count;
    if (LowerForSearch(FirstCodePoint(EntryText(entries[i]))) == wanted) return i;
  }
  return -1;
}

AudioCheckState AudioModeToCheckState(int32_t mode) {
  if (mode == 0) return AudioCheckState::kUnchecked;
  if (mode == 2) return AudioCheckState::kChecked;
  return AudioCheckState::kGrayed;
}

int32_t CheckStateToAudioMode(AudioCheckState state) {
  switch (state) {
    case AudioCheckState::kChecked: return 2;
    // Grayed maps to -1, which AudioModeToCheckState reads as grayed again, so the modes 0, 2 and
    // -1 come back unchanged.
    case AudioCheckState::kGrayed: return -1;
    case AudioCheckState::kUnchecked: break;
  }
  return 0;
}

std::string AudioOutName(int n) {
  switch (n) {
    case 0: return "St/Dual";
    case 1: return "Mono/L+R";
    case 2: return "Mono/L";
    case 3: return "Mono/R";
    default: return "";
  }
}

std::vector<std::string> AudioOutEntries() {
  std::vector<std::string> entries;
  // The loop stops at the first number that AudioOutName has no name for, so the entries follow
  // that switch: 0..3.
  for (int n = 0; !AudioOutName(n).empty(); ++n) entries.push_back(MakeEntry(std::to_string(n), AudioOutName(n)));
  return entries;
}

int32_t ClampSpinText(std::string_view text, int32_t min, int32_t max, int32_t default_value) {
  // With min 1, max 10 and default 5, "7" gives 7 and "abc" reads as 0, which gives 5; with
  // default 20 it gives 1.
  const int32_t value = TextToInt(text, 0);
  if (value >= min && value <= max) return value;
  if (default_value >= min && default_value <= max) return default_value;
  return min;
}

std::string PadIpAddress(std::string_view text) {
  std::string result;
  for (int part = 1; part <= 4; ++part) {
    std::string digits = std::to_string(TextToInt(DotPart(text, part), 0));
    // A negative part keeps its sign and gets no padding; any other part gets leading zeros, so 5
    // becomes "005".
    if (digits.size() < 3 && digits[0] != '-') digits.insert(0, 3 - digits.size(), '0');
    if (part > 1) result += '.';
    result += digits;
  }
  return result;
}

std::string NormalizeIpAddress(std::string_view text) {
  std::string result;
  for (int part = 1; part <= 4; ++part) {
    if (part > 1) result += '.';
    // Only the low 8 bits count, so 300 becomes 44 and "001" becomes 1.
    result += std::to_string(TextToInt(DotPart(text, part), 0) & 255);
  }
  return result;
}

bool IsUsableIpAddress(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '_') compact += c;
  }
  const std::optional<std::string> normal = NormalizeIPv4Host(compact);
  return normal && *normal != "0.0.0.0";
}

std::string FormatFrequency(int32_t value, bool fm) {
  char text[48];
  const bool negative = value < 0;
  // The magnitude is taken in 64 bits, so negating the lowest int32 value cannot overflow.
  const int64_t magnitude = negative ? -static_cast<int64_t>(value) : value;
  const char* sign = negative ? "-" : "";
  if (fm) {
    std::snprintf(text, sizeof text, "%s%lld,%02lld MHz", sign, static_cast<long long>(magnitude / 100),
                  static_cast<long long>(magnitude % 100));
  } else if (magnitude <= 1000) {
    std::snprintf(text, sizeof text, "%s%lld MHz", sign, static_cast<long long>(magnitude));
  } else {
    // Above 1000 the thousands are split off with a dot, so 1950 prints "1.950 MHz".
    std::snprintf(text, sizeof text, "%s%lld.%03lld MHz", sign, static_cast<long long>(magnitude / 1000),
                  static_cast<long long>(magnitude % 1000));
  }
  return text;
}

std::optional<int32_t> ParseFrequency(std::string_view input, int32_t min, int32_t max) {
  // The number is read as digits over a power of ten, so "88,15" is exactly
  // 8815/100 and scaling never suffers binary rounding.
  const std::string text = Trim(input);
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  constexpr int kMaxDigits = 17;  // beyond any field, well inside 64 bits
  int64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool too_large = false;
  auto take = [&](char c) {
    // Zeros before the first significant digit add nothing to the mantissa and do not count toward
    // kMaxDigits; zeros in the fraction still raise decimals, so "0,05" is read as 5 over 100.
    if (mantissa == 0 && c == '0' && decimals == 0) return;  // leading zeros
    if (digits >= kMaxDigits) {
      if (decimals == 0) too_large = true;
      return;
    }
    mantissa = mantissa * 10 + (c - '0');
    ++digits;
  };
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) take(text[i]);
  if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && decimals < 10; ++i) {
      if (digits >= kMaxDigits) break;
      take(text[i]);
      ++decimals;
    }
  }
  if (too_large) return std::nullopt;
  if (negative) mantissa = -mantissa;
  // 128 bits are needed because a 17-digit mantissa scaled by 1000, or min times a denominator of
  // up to 10^10, can pass the 64-bit range.
  __int128 numerator = mantissa;
  __int128 denominator = 1;
  for (int d = 0; d < decimals; ++d) denominator *= 10;
  // Scaling lets a value be typed in a larger unit. With min 950, "1,95" is 195/100, is scaled
  // three times to 195000/100 and gives 1950; with min 8750, "88,15" is scaled twice and gives
  // 8815.
  for (int step = 0; step < 3 && numerator < static_cast<__int128>(min) * denominator; ++step) numerator *= 10;
  // Whole steps only: 99,999 is 99,99 MHz, never 100,00.
  const __int128 truncated = numerator / denominator;
  // An empty text reads as 0 and passes only when 0 lies inside min..max.
  if (truncated < min || truncated > max) return std::nullopt;
  return static_cast<int32_t>(truncated);
}

}  // namespace korvane
