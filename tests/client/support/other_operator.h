#pragma once
// OtherOperator: a second operator program as far as tests need one: it
// changes and reads the server's elements over a line connection of its
// own, synchronously, without running the event loop of the program under
// test (whose pushes are then still waiting, as with a real second desk).
// The pushes it reads are kept as "<Info> <ObjectId>".
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/item_list.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "support/line_client.h"

namespace korvane::test {

class OtherOperator {
 public:
  void Start(const std::string& host, uint16_t port) {
    connected_ = client_.Connect(port, host) && client_.ReadLine().has_value();
  }
  bool IsConnected() const { return connected_; }

  // Reads the pushes that arrived, without waiting.
  void TickNow() {
    while (std::optional<std::string> line = client_.ReadLine(std::chrono::milliseconds(0))) {
      if (line->rfind("300", 0) == 0) Keep(*line);
    }
  }

  // The reply's items on a code of 200..299; none for a refusal or no reply.
  std::optional<ItemList> SendAndWait(const std::string& command, const ItemList& items) {
    const std::optional<std::string> raw =
        client_.Request(Utf8ToCp1252(command + " " + ListToLine(&items)), std::chrono::seconds(60));
    for (const std::string& push : client_.TakePushes()) Keep(push);
    if (!raw || raw->rfind("2", 0) != 0) return std::nullopt;
    return ItemsOf(*raw);
  }

  bool Saw(const std::string& push) const {
    for (const std::string& seen : pushes) {
      if (seen == push) return true;
    }
    return false;
  }

  std::vector<std::string> pushes;

 private:
  static ItemList ItemsOf(const std::string& raw) {
    const std::string line = Cp1252ToUtf8(raw);
    const size_t blank = line.find(' ');
    return LineToList(blank == std::string::npos ? "" : line.substr(blank + 1));
  }
  void Keep(const std::string& raw) {
    const ItemList items = ItemsOf(raw);
    pushes.push_back(items.Value(vocab::kKeyInfo) + " " + items.Value(vocab::kKeyObjectId));
  }

  LineClient client_;
  bool connected_ = false;
};

}  // namespace korvane::test
