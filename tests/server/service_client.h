#pragma once
// A client of the line service for the command tests: sends requests with a
// CommandID, reads up to the reply carrying its AnswerId and keeps the pushes
// (code 300) read meanwhile, and waits for a push with a bound.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/line_client.h"

namespace korvane::test {

class ServiceClient {
 public:
  bool Connect(uint16_t port) { return client_.Connect(port) && client_.ReadLine() == "100 hallo client!"; }

  // `request` is the command and its items; the CommandID item is added.
  // The reply line, or "" when none came within the bound.
  std::string Request(const std::string& request, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const std::string id = std::to_string(++next_id_);
    if (!client_.SendLine(request + " \"CommandID=" + id + "\"")) return "";
    const std::string marker = "\"AnswerId=" + id + "\"";
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = client_.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!line) break;
      if (line->rfind("300 ", 0) == 0) {
        pushes_.push_back(*line);
      } else if (line->find(marker) != std::string::npos) {
        return *line;
      }
    }
    return "";
  }

  // Waits for a push that contains every one of `parts`; it is taken out of
  // the pushes kept. False after the bound.
  bool WaitPush(const std::vector<std::string>& parts, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      for (auto it = pushes_.begin(); it != pushes_.end(); ++it) {
        if (Matches(*it, parts)) {
          pushes_.erase(it);
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      auto line = client_.ReadLine(left);
      if (!line) return false;
      if (line->rfind("300 ", 0) == 0) pushes_.push_back(*line);
    }
  }

  // The pushes read so far and not taken by WaitPush; clears them.
  std::vector<std::string> TakePushes() {
    std::vector<std::string> taken;
    taken.swap(pushes_);
    return taken;
  }

 private:
  static bool Matches(const std::string& line, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
      if (line.find(part) == std::string::npos) return false;
    }
    return true;
  }

  LineClient client_;
  int next_id_ = 0;
  std::vector<std::string> pushes_;
};

}  // namespace korvane::test
