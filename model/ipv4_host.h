#pragma once
// IPv4 host texts of networked tuners: the check that keeps anything but a
// dotted-decimal address off the wire, its normalised form, and DotPart, with
// which the address-range scan takes an address apart.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Exactly four parts separated by '.', each one to three decimal digits with
// a value 0..255. Leading zeros are read as decimal ("010" is 10, never
// octal). No blanks, signs, host names or transport prefixes.
bool IsValidIPv4Host(std::string_view text);

// The same address without leading zeros ("010.000.0.1" -> "10.0.0.1"), or
// nullopt when the text is not valid. This is the text to hand to a socket.
std::optional<std::string> NormalizeIPv4Host(std::string_view text);

// The n-th part of text between '.' separators, n counted from 1. A part
// beyond the last gives the last part again; n <= 0 gives the whole text (at
// most 99 characters); an empty text gives the empty text. Each step looks at
// no more than 100 characters of what is left.
std::string DotPart(std::string_view text, int n);

}  // namespace korvane
