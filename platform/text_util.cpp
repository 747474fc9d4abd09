/*
 * Byte-wise helpers over ASCII only: case folding changes just A–Z and a–z, and the blank and
 * control tests compare the unsigned byte, so bytes 128 and above pass through unchanged.
 */
#include "platform/text_util.h"

namespace korvane {

namespace {

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// The cast keeps bytes such as 0xE9 from counting as below 32 where char is signed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerChar(c);
  return result;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperChar(c);
  return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Lengths must match, so "PING" equals "ping" but "pingx" does not.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ReplaceControlChars(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (IsControl(c)) c = ' ';
  }
  return result;
}

bool HasControlChars(std::string_view text) {
  for (char c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

}  // namespace korvane
