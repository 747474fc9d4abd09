#pragma once
// The id a client gives a new preset or booking: a random whole number
// 0..9999 as decimal text. The server makes it unique within its list and
// answers with the id it kept.
#include <string>

namespace korvane {

std::string NewElementId();

}  // namespace korvane
