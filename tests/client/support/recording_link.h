#pragma once
// RecordingLink: a ServerLink that passes every request on to another link
// (the real one, talking to a real tunerhub) and records what went out.
#include <string>
#include <vector>

#include "client/core/server_link.h"

namespace korvane::test {

class RecordingLink : public ServerLink {
 public:
  struct Request {
    std::string command;
    ItemList items;
  };

  explicit RecordingLink(ServerLink& inner) : inner_(inner) {}

  std::vector<Request> requests;

  bool IsConnected() const override { return inner_.IsConnected(); }
  void SendLine(std::string_view line) override { inner_.SendLine(line); }
  QCoro::Task<std::optional<Reply>> Exchange(std::string command, ItemList items) override {
    requests.push_back({command, items});
    co_return co_await inner_.Exchange(std::move(command), std::move(items));
  }

 private:
  ServerLink& inner_;
};

}  // namespace korvane::test
