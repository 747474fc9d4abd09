// Feeds any bytes to the command-service line reader and checks that what it
// reads survives a write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/line_format.h"
#include "platform/line_splitter.h"

namespace {

// What the writer makes of an item: a double quote as two single quotes,
// control characters as blanks.
std::string Written(const std::string& item) {
  std::string out;
  for (char c : item) {
    if (c == '"') out += "''";
    else if (static_cast<unsigned char>(c) < 32) out += ' ';
    else out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  using namespace korvane;

  const ItemList first = LineToList(bytes);
  const ItemList second = LineToList(ListToLine(first));
  if (second.Count() != first.Count()) std::abort();
  for (size_t i = 0; i < first.Count(); ++i) {
    if (second[i] != Written(first[i])) std::abort();
  }

  std::string line = bytes, token;
  for (int i = 0; i < 8 && !line.empty(); ++i) {
    const size_t before = line.size();
    CutToken(line, i % 2 ? ' ' : ';', token);
    if (line.size() >= before) std::abort();  // every cut makes progress
  }

  LineSplitter splitter(64);
  size_t lines = splitter.Feed(bytes).size();
  if (lines > size) std::abort();
  return 0;
}
