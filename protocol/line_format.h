#pragma once
// The one line format of the command service, written and read by both
// programs: a code or command words, then items "key=value" in double quotes
// separated by one blank. A double quote inside an item travels as two single
// quotes (and stays so on the reading side); CR, LF and every other control
// character are written as a blank, so an item can never break its line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/item_list.h"
#include "platform/line_splitter.h"
#include "protocol/result_codes.h"

namespace korvane {

// Longest line a reader accepts (without line end).
constexpr size_t kMaxLineLength = LineSplitter::kDefaultMaxLength;

// Texts read as pairs: key, value, key, value, ...
using TStringArray = std::vector<std::string>;
// The texts (string literals, strings, the vocabulary's names) as a pair
// list: Pairs(vocab::kKeyTunerId, id, vocab::kKeyState, "4").
template <typename... Texts>
TStringArray Pairs(const Texts&... texts) {
  return TStringArray{std::string(texts)...};
}

std::string QuoteItem(std::string_view item);
// The items quoted and separated by one blank; "" for no list or no items.
std::string ListToLine(const ItemList* list);
inline std::string ListToLine(const ItemList& list) { return ListToLine(&list); }
// Takes the first token off `line` (both in/out): a token runs to the first
// separator outside double quotes, its double quotes are dropped, an unclosed
// quote runs to the end of the line.
void CutToken(std::string& line, char separator, std::string& token);
// Every blank-separated token of the line as an item, as it comes (keys may
// repeat, values may be empty).
ItemList LineToList(std::string_view line);
// The list's value of key when the key is present (also when empty), else
// the default.
std::string ValueDef(const ItemList& list, std::string_view key, std::string_view default_value);
// Assigns each (key, value) pair in order; an unpaired last text is ignored,
// a pair with an empty value deletes its key.
void AssignPairs(ItemList& list, const TStringArray& pairs);

}  // namespace korvane
