/*
 * A ServerLink without a network. While connected is true, each Exchange appends the request to
 * requests and takes its reply from responder, whose default gives no reply. SendLine only
 * collects bare lines. Ok builds a reply with code 200, and Refused builds one with the given code
 * and an optional error item.
 */
#pragma once
// ScriptedLink: a ServerLink for view logic without a server. Every request
// is recorded; a responder (by default: no reply) decides the reply.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/server_link.h"
#include "protocol/vocabulary.h"

namespace korvane::test {

class ScriptedLink : public ServerLink {
 public:
  struct Request {
    std::string command;
    ItemList items;
  };
  using Responder = std::function<std::optional<Reply>(const Request&)>;

  bool connected = true;
  Responder responder = [](const Request&) { return std::nullopt; };
  std::vector<Request> requests;
  std::vector<std::string> bare_lines;

  bool IsConnected() const override { return connected; }
  void SendLine(std::string_view line) override { bare_lines.emplace_back(line); }
  std::optional<Reply> Exchange(std::string_view command, const ItemList* items) override {
    ClearRefusal();
    std::optional<Reply> reply;
    // When disconnected, nothing is recorded and the reply stays empty.
    if (connected) {
      requests.push_back({std::string(command), items ? *items : ItemList{}});
      reply = responder(requests.back());
      if (reply && !reply->Succeeded()) NoteRefusal(*reply);
    }
    // Each Exchange lowers the pending count, even with no reply or no connection.
    // ChangePendingCount keeps the count from going below 0.
    ChangePendingCount(-1);
    return reply;
  }
  void ChangePendingCount(int delta) override { pending_ = std::max(0, pending_ + delta); }
  int PendingCount() const override { return pending_; }

  // The commands sent, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const Request& request : requests) commands.push_back(request.command);
    return commands;
  }

  static Reply Ok(ItemList items = {}) { return Reply{200, std::move(items)}; }
  static Reply Refused(int code, std::string error = "") {
    Reply reply{code, {}};
    // The Error item is added only when error text is given.
    if (!error.empty()) reply.items.SetValue(vocab::kKeyError, error);
    return reply;
  }

 private:
  int pending_ = 0;
};

}  // namespace korvane::test
