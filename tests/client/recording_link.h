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
  std::optional<Reply> Exchange(std::string_view command, const ItemList* items) override {
    ClearRefusal();
    requests.push_back({std::string(command), items ? *items : ItemList{}});
    std::optional<Reply> reply = inner_.Exchange(command, items);
    if (reply && !reply->Succeeded()) NoteRefusal(*reply);
    return reply;
  }
  void ChangePendingCount(int delta) override { inner_.ChangePendingCount(delta); }
  int PendingCount() const override { return inner_.PendingCount(); }

 private:
  ServerLink& inner_;
};

}  // namespace korvane::test
