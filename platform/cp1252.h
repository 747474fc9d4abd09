#pragma once
// Windows-1252 codec: every byte boundary of the system (ini files, TCP lines,
// bus texts, SNMP octet strings) is 1252, while texts inside are UTF-8.
#include <string>
#include <string_view>

namespace korvane {

// UTF-8 text to 1252 bytes. A character 1252 cannot hold becomes '?', and so
// does every malformed UTF-8 sequence.
std::string Utf8ToCp1252(std::string_view utf8);

// 1252 bytes to UTF-8 text. The five bytes 1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control of the same number, so every byte
// round-trips.
std::string Cp1252ToUtf8(std::string_view bytes);

// Number of 1252 characters the UTF-8 text takes at the boundary.
size_t Cp1252Length(std::string_view utf8);

// The UTF-8 text cut to at most `max_chars` 1252 characters (never splits a
// character).
std::string TruncateCp1252(std::string_view utf8, size_t max_chars);

}  // namespace korvane
