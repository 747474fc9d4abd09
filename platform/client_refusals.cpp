/*
 * Keeps the reason of the current refusal spell and a count of refused clients, returning a log
 * line only when the reason changes or serving resumes.
 */
#include "platform/client_refusals.h"

namespace korvane {

std::string ClientRefusals::Refused(Reason reason, const std::string& client, const std::string& why) {
  // A client that could not be accepted (empty name) starts or switches a spell but is not
  // counted.
  if (!client.empty()) ++refused_;
  if (reason == reason_) return {};
  reason_ = reason;
  if (client.empty()) return "Clients cannot be accepted (" + why + "); they wait";
  return "Client " + client + " refused: " + why + "; further clients refused for this reason are not logged";
}

std::string ClientRefusals::Served() {
  if (reason_ == Reason::kNone) return {};
  std::string line = "Clients are served again";
  if (refused_ > 0) line += " (" + std::to_string(refused_) + " refused meanwhile)";
  reason_ = Reason::kNone;
  refused_ = 0;
  return line;
}

}  // namespace korvane
