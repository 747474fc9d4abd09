#pragma once
// A client of the line service for the command tests: a LineClient that
// has read the greeting, with replies as text ("" when none came).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/line_client.h"

namespace korvane::test {

class ServiceClient {
 public:
  bool Connect(uint16_t port) { return client_.Connect(port) && client_.ReadLine() == "100 hallo client!"; }

  // `request` is the command and its items; the CommandID item is added.
  // The reply line, or "" when none came within the bound.
  std::string Request(const std::string& request, std::chrono::milliseconds bound = kLineBound) {
    return client_.Request(request, bound).value_or("");
  }

  // Waits for a push that contains every one of `parts`; it is taken out of
  // the pushes kept. False after the bound.
  bool WaitPush(const std::vector<std::string>& parts, std::chrono::milliseconds bound = kLineBound) {
    return client_.WaitPush(parts, bound).has_value();
  }

  // The pushes the server queued for this client before now and not taken
  // by WaitPush (LineClient::PushesSoFar); clears them.
  std::vector<std::string> TakePushes() {
    auto pushes = client_.PushesSoFar();
    EXPECT_TRUE(pushes) << "no reply to the request that follows the pushes";
    return pushes.value_or(std::vector<std::string>{});
  }

 private:
  LineClient client_;
};

}  // namespace korvane::test
