#pragma once
// CommandRequest: one request of a command handler, and the one way every
// handler answers and pushes. The answer goes to the requesting client
// (TTcpAnswer); the pushes of the request go to every client, always after
// its answer: a push made before the answer is held until it, one made
// after goes out at once.
//
// RunRequest runs a handler's body for a request: an exception the body
// did not foresee is logged and answered 400 unless an answer went out, and
// a body that ends without answering is answered 400 as well, so a client
// never waits in vain. A failure for want of file descriptors (the ini file
// could not be written) says so in the log and in the answer's "Error". A
// change the disk refused is logged as the first of a spell only
// (ServiceLog::LogRefusedCommit).
// The request's lines are written when it ends, its reply and pushes
// together (QueueBatch).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/line_format.h"
#include "server/line_order.h"
#include "server/service_parts.h"
#include "server/tcp_answer.h"

namespace korvane {

class CommandRequest {
 public:
  // `params` is the request text after the command words.
  CommandRequest(ConnectionSerial connection, std::string_view params);
  CommandRequest(const CommandRequest&) = delete;
  CommandRequest& operator=(const CommandRequest&) = delete;

  const ItemList& Params() const { return answer_.Params(); }
  std::string Param(std::string_view key) const { return answer_.GetParam(key); }            // as sent
  std::string ParamLower(std::string_view key) const { return answer_.GetParamLower(key); }  // ASCII lower-cased
  int32_t ParamInt(std::string_view key) const { return answer_.GetParamInt(key); }          // default 0

  // Queues an answer line: the code, "AnswerId", "Error" for a code of 400
  // and above, the pairs, then the items of `extra`. Every command answers
  // once, but "del" answers one line for each booking in its way.
  void Answer(int code, const TStringArray& pairs = {}, const ItemList* extra = nullptr);
  // As Answer, with `error_text` as "Error" in place of the code's own text.
  void AnswerWithError(int code, std::string_view error_text);
  // As Answer, but the line (and the pushes held for it) are handed over
  // for the caller to send: the answer is given from here on.
  Lines AnswerLines(int code, const TStringArray& pairs = {}, const ItemList* extra = nullptr);
  bool Answered() const { return answered_; }
  // A push of this request ("Info=<name>" and the pairs).
  void Push(std::string_view name, TStringArray pairs);
  // Forgets the pushes held for the answer: what they tell did not happen.
  void DropHeldPushes() { held_.clear(); }

 private:
  struct HeldPush {
    std::string name;
    TStringArray pairs;
  };
  void SendHeldPushes();

  TTcpAnswer answer_;
  bool answered_ = false;
  std::vector<HeldPush> held_;
};

using RequestBody = std::function<void(CommandRequest& request)>;

// Runs `body` for `request` of the command `command_word` (named in the log).
void RunRequest(CommandRequest& request, ServiceLog& log, std::string_view command_word, const RequestBody& body);
// A handler that runs `body` for each request on the connection thread.
CommandRegistry::CommandHandler RequestHandler(ServiceLog& log, std::string_view command_word, RequestBody body);

}  // namespace korvane
