#pragma once
// Where the device access layer reports what an operator must know and no
// result code can carry (a missing ICMP permission, ...): one line each.
// The server routes it into its log; until then it goes to standard error.
#include <functional>
#include <string_view>

namespace korvane {

using AccessLogSink = std::function<void(std::string_view line)>;

// An empty sink goes back to standard error. Thread-safe.
void SetAccessLogSink(AccessLogSink sink);
void AccessLog(std::string_view line);

}  // namespace korvane
