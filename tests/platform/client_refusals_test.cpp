// What a server logs about the clients it refuses: once per change of the
// reason, not once per client.
#include "platform/client_refusals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

using Reason = ClientRefusals::Reason;

TEST(ClientRefusalsTest, LogsOncePerChangeOfTheReason) {
  struct Step {
    Reason reason;  // kNone: a client served
    std::string client;
    std::string logged;  // a part of the line logged; "" for none
  };
  const std::vector<Step> steps = {
      {Reason::kNone, "", ""},  // served from the start: nothing to tell
      {Reason::kNoThread, "10.0.0.1:1", "Client 10.0.0.1:1 refused: no thread"},
      {Reason::kNoThread, "10.0.0.1:2", ""},
      {Reason::kNoThread, "10.0.0.1:3", ""},
      {Reason::kNoDescriptors, "10.0.0.1:4", "Client 10.0.0.1:4 refused: no descriptor"},
      {Reason::kCannotAccept, "", "Clients cannot be accepted (full); they wait"},
      {Reason::kCannotAccept, "", ""},
      {Reason::kNone, "", "Clients are served again (4 refused meanwhile)"},
      {Reason::kNone, "", ""},
      {Reason::kNoThread, "10.0.0.1:5", "Client 10.0.0.1:5 refused"},
      {Reason::kNone, "", "Clients are served again (1 refused meanwhile)"},
  };
  ClientRefusals refusals;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const std::string why = step.reason == Reason::kNoThread        ? "no thread"
                            : step.reason == Reason::kNoDescriptors ? "no descriptor"
                                                                    : "full";
    const std::string line =
        step.reason == Reason::kNone ? refusals.Served() : refusals.Refused(step.reason, step.client, why);
    if (step.logged.empty()) {
      EXPECT_EQ(line, "") << "step " << i;
    } else {
      EXPECT_NE(line.find(step.logged), std::string::npos) << "step " << i << ": " << line;
    }
  }
}

}  // namespace
}  // namespace korvane
