/*
 * Routes access-log lines to one replaceable sink, held by shared pointer behind a mutex, and
 * writes to standard error while no sink is set.
 */
#include "access/access_log.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <string>

namespace korvane {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const AccessLogSink> current_sink;

}  // namespace

void SetAccessLogSink(AccessLogSink sink) {
  auto shared = sink ? std::make_shared<const AccessLogSink>(std::move(sink)) : nullptr;
  std::lock_guard guard(sink_mutex);
  current_sink = std::move(shared);
}

void AccessLog(std::string_view line) {
  std::shared_ptr<const AccessLogSink> sink;
  {
    std::lock_guard guard(sink_mutex);
    // Only the pointer copy is taken under the lock, and the sink is called outside it, so a sink
    // replaced meanwhile stays alive for this call.
    sink = current_sink;
  }
  if (sink) {
    (*sink)(line);
  } else {
    std::cerr << std::string(line) + "\n" << std::flush;
  }
}

}  // namespace korvane
