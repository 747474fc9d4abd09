#include "protocol/line_format.h"

#include <algorithm>

#include "platform/text_util.h"

namespace korvane {

std::string QuoteItem(std::string_view item) {
  std::string quoted;
  quoted.reserve(item.size() + 2);
  quoted += '"';
  for (char c : item) {
    if (c == '"') {
      quoted += "''";
    } else if (static_cast<unsigned char>(c) < 32) {
      quoted += ' ';
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string ListToLine(const ItemList* list) {
  std::string line;
  if (!list) return line;
  for (const std::string& item : *list) {
    if (!line.empty()) line += ' ';
    line += QuoteItem(item);
  }
  return line;
}

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Moves pos past characters with a code of 32 or less.
void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlankOrControl(text[pos])) ++pos;
}

// Cuts the token that starts at pos (pos at a non-blank, text without
// trailing blanks) and moves pos past it. The positions of the next separator
// and the next double quote are remembered until the walk passes them, so a
// whole line costs linear time.
std::string CutTokenAt(std::string_view text, size_t& pos, char separator) {
  constexpr size_t npos = std::string_view::npos;
  const size_t length = text.size();
  size_t quote = text.find('"', pos);
  size_t sep_at = text.find(separator, pos);
  // The two common tokens take a short way: no double quote before the
  // separator (the token is what lies in between) ...
  if (quote == npos || (sep_at != npos && quote > sep_at)) {
    const size_t end = sep_at == npos ? length : sep_at;
    std::string token = Trim(text.substr(pos, end - pos));
    pos = sep_at == npos ? length : sep_at + 1;
    return token;
  }
  // ... and one quoted item followed by the separator or the end (the
  // token is what the quotes hold, blanks included).
  if (quote == pos) {
    const size_t close = text.find('"', pos + 1);
    if (close != npos && (close + 1 == length || text[close + 1] == separator)) {
      std::string token(text.substr(pos + 1, close - pos - 1));
      pos = close + 1 == length ? length : close + 2;
      return token;
    }
  }
  bool in_quote = false;
  std::string raw;
  while (true) {
    if (quote != npos && quote < pos) quote = text.find('"', pos);
    if (sep_at != npos && sep_at < pos) sep_at = text.find(separator, pos);
    // Positions counted from 1 in what is left, as the rule states them.
    const size_t rest = length - pos;
    size_t s = sep_at == npos ? rest : sep_at - pos + 1;
    size_t q = quote == npos ? 0 : quote - pos + 1;
    if (in_quote && q > s) s = q + 1;  // the separator lies inside the quotes
    if (q == 0) q = rest + 1;
    if (s > q) in_quote = !in_quote;
    const size_t m = std::min({s, q, rest});
    raw.append(text.substr(pos, m));
    pos += m;
    if ((s < q && !in_quote) || pos >= length) break;
  }
  if (!raw.empty() && raw.back() == separator) raw.pop_back();
  std::string token = Trim(raw);
  token.erase(std::remove(token.begin(), token.end(), '"'), token.end());
  return token;
}

}  // namespace

void CutToken(std::string& line, char separator, std::string& token) {
  const std::string text = Trim(line);
  size_t pos = 0;
  token = CutTokenAt(text, pos, separator);
  line = Trim(std::string_view(text).substr(pos));
}

ItemList LineToList(std::string_view line) {
  ItemList list;
  const std::string text = Trim(line);
  size_t pos = 0;
  while (pos < text.size()) {
    list.Add(CutTokenAt(text, pos, ' '));
    SkipBlanks(text, pos);
  }
  return list;
}

std::string ValueDef(const ItemList& list, std::string_view key, std::string_view default_value) {
  const int index = list.IndexOfName(key);
  return index < 0 ? std::string(default_value) : list.ValueAt(static_cast<size_t>(index));
}

void AssignPairs(ItemList& list, const TStringArray& pairs) { list.SetValues(pairs); }

}  // namespace korvane
