#pragma once
// ScriptedLink: a ServerLink for view logic without a server. Every request
// is recorded; a responder (by default: no reply) decides the reply, which
// comes at once, or, while `defer` is set, when the test calls
// AnswerDeferred(). Pushes are queued with Push(), as the real link queues
// what the server sends.
#include <coroutine>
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
  bool defer = false;
  Responder responder = [](const Request&) { return std::nullopt; };
  std::vector<Request> requests;
  std::vector<std::string> bare_lines;

  bool IsConnected() const override { return connected; }
  void SendLine(std::string_view line) override { bare_lines.emplace_back(line); }
  QCoro::Task<std::optional<Reply>> Exchange(std::string command, ItemList items) override {
    if (!connected) co_return std::nullopt;
    requests.push_back({std::move(command), std::move(items)});
    const Request request = requests.back();
    if (defer) {
      ChangePending(+1);
      co_await Deferral{held_};
      ChangePending(-1);
      if (!connected) co_return std::nullopt;
    }
    co_return responder(request);
  }

  // Answers the requests held while `defer` was set, oldest first.
  void AnswerDeferred() {
    std::vector<std::coroutine_handle<>> waiting;
    waiting.swap(held_);
    for (std::coroutine_handle<> waiter : waiting) waiter.resume();
  }
  size_t Deferred() const { return held_.size(); }

  // A push as the server would send it.
  void Push(ItemList push) { QueuePush(std::move(push)); }

  // The commands sent, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const Request& request : requests) commands.push_back(request.command);
    return commands;
  }

  static Reply Ok(ItemList items = {}) { return Reply{200, std::move(items)}; }

 private:
  struct Deferral {
    std::vector<std::coroutine_handle<>>& held;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { held.push_back(waiter); }
    void await_resume() const noexcept {}
  };
  std::vector<std::coroutine_handle<>> held_;

 public:
  static Reply Refused(int code, std::string error = "") {
    Reply reply{code, {}};
    if (!error.empty()) reply.items.SetValue(vocab::kKeyError, error);
    return reply;
  }
};

}  // namespace korvane::test
