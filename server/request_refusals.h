#pragma once
// RequestRefusals: what the server logs about the tuner requests it refuses
// for want of a worker, once per change of the reason instead of once per
// request, as ClientRefusals does for clients: the first request refused
// for a reason is logged with the reason; the next ones for the same
// reason are only counted; the first request served again ends the spell
// with the count. Requests come on every client's connection thread.
#include <string>

#include "platform/refusal_spell.h"

namespace korvane {

class RequestRefusals {
 public:
  enum class Reason {
    kNone,
    kNoThread,  // no worker thread can be started
    kBusy,      // as many requests run and wait as the server takes
  };

  // `request` ("get ferolo of client 127.0.0.1:40000") is refused for
  // `reason`, told by `why`. Returns the line to log, or "".
  std::string Refused(Reason reason, const std::string& request, const std::string& why);
  // A request is served. Returns the line to log, or "".
  std::string Served();

 private:
  RefusalSpell spell_{"tuner requests", "Tuner requests are served again"};
};

}  // namespace korvane
