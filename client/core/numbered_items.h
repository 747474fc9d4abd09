#pragma once
// Numbered items of a reply or push: "Count" and "ID1", "ID2", ... of
// "get ids", "Count" and "Conflict1", ... of the conflict list. The items
// are read in one pass over the line, and the count never exceeds the
// items the line holds, however large a number "Count" names.
#include <string>
#include <string_view>
#include <vector>

#include "platform/item_list.h"

namespace korvane {

// The values of <prefix>1 .. <prefix>n, n being the list's "Count" (0 when
// missing, negative or not a number) but at most the number of items in the
// list. A number without its item gives an empty text; a number given twice
// keeps its first value.
std::vector<std::string> NumberedValues(const ItemList& list, std::string_view prefix);

}  // namespace korvane
