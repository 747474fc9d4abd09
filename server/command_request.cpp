#include "server/command_request.h"

#include <exception>
#include <utility>

#include "server/tcp_message.h"

namespace korvane {

CommandRequest::CommandRequest(ConnectionSerial connection, std::string_view params) : answer_(connection, params) {}

void CommandRequest::Answer(int code, const TStringArray& pairs, const ItemList* extra) {
  answer_.AnswerPairs(code, pairs, extra);
  answered_ = true;
  SendHeldPushes();
}

void CommandRequest::Push(std::string_view name, TStringArray pairs) {
  if (answered_) {
    SendNotification(name, pairs);
    return;
  }
  held_.push_back({std::string(name), std::move(pairs)});
}

void CommandRequest::SendHeldPushes() {
  std::vector<HeldPush> held = std::move(held_);
  held_.clear();
  for (const HeldPush& push : held) SendNotification(push.name, push.pairs);
}

void RunRequest(CommandRequest& request, ServiceLog& log, std::string_view command_word, const RequestBody& body) {
  QueueBatch together;  // the reply and the pushes of the request
  try {
    body(request);
  } catch (const std::exception& error) {
    log.Log(std::string(command_word) + ": " + error.what());
  } catch (...) {
    log.Log(std::string(command_word) + ": unknown error");
  }
  try {
    if (!request.Answered()) request.Answer(kCodeUnknownError);
  } catch (...) {
    // Nothing more can be told to anybody.
  }
}

CommandRegistry::CommandHandler RequestHandler(ServiceLog& log, std::string_view command_word, RequestBody body) {
  return [&log, command_word, body = std::move(body)](const TcpConnectionPtr& connection, const std::string& params) {
    CommandRequest request(connection->Serial(), params);
    RunRequest(request, log, command_word, body);
  };
}

}  // namespace korvane
