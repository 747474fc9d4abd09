#pragma once
// Names the calling thread for debuggers and `top -H` (at most 15
// characters are kept, as the kernel allows).
#include <string_view>

namespace korvane {

void SetCurrentThreadName(std::string_view name);

}  // namespace korvane
