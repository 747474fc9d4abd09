#pragma once
// ClientRefusals: what a server logs about the clients it cannot serve,
// once per change of the reason instead of once per client. The first
// client refused for a reason is logged with the reason; the next ones for
// the same reason are only counted; the first client served again ends the
// spell with the count. Used by one thread (a server's accept loop).
#include <cstddef>
#include <string>

namespace korvane {

class ClientRefusals {
 public:
  enum class Reason {
    kNone,
    kNoThread,       // no thread can be started for the client
    kNoDescriptors,  // the client would eat into the descriptor reserve
    kCannotAccept,   // accepting fails for want of descriptors or memory
  };

  // A client (address:port; empty when it could not even be accepted) is
  // refused for `reason`, told by `why`. Returns the line to log, or "".
  std::string Refused(Reason reason, const std::string& client, const std::string& why);
  // A client is served. Returns the line to log, or "".
  std::string Served();

 private:
  Reason reason_ = Reason::kNone;
  size_t refused_ = 0;  // since the last client served
};

}  // namespace korvane
