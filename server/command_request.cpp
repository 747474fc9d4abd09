/*
 * Answers one command request and keeps the request's pushes behind its answer, and runs a handler
 * body so that every request ends with an answer. Pushes made before the answer wait in held_ and
 * go out, or are handed back as lines, once the answer is queued; later pushes go out at once.
 * RunRequest logs whatever the body throws, sending ini write refusals through the refusal log,
 * and answers with the unknown-error code when the body gave no answer.
 */
#include "server/command_request.h"

#include <exception>
#include <system_error>
#include <utility>

#include "platform/descriptor_limit.h"
#include "platform/ini_file.h"
#include "protocol/vocabulary.h"
#include "server/tcp_message.h"

namespace korvane {
namespace {

// True only for an ini write error, or a system-category error, whose number means no descriptor
// is left; values from other categories are not system error numbers, so they are not tested.
bool OutOfDescriptors(const std::exception& error) {
  if (const auto* write_error = dynamic_cast<const IniWriteError*>(&error)) {
    return IsDescriptorShortage(write_error->ErrorNumber());
  }
  if (const auto* system_error = dynamic_cast<const std::system_error*>(&error)) {
    return system_error->code().category() == std::system_category() &&
           IsDescriptorShortage(system_error->code().value());
  }
  return false;
}

}  // namespace

CommandRequest::CommandRequest(ConnectionSerial connection, std::string_view params) : answer_(connection, params) {}

void CommandRequest::Answer(int code, const TStringArray& pairs, const ItemList* extra) {
  answer_.AnswerPairs(code, pairs, extra);
  answered_ = true;
  SendHeldPushes();
}

void CommandRequest::AnswerWithError(int code, std::string_view error_text) {
  answer_.AnswerWithError(code, error_text);
  answered_ = true;
  SendHeldPushes();
}

Lines CommandRequest::AnswerLines(int code, const TStringArray& pairs, const ItemList* extra) {
  Lines lines{answer_.AnswerLine(code, pairs, extra)};
  answered_ = true;
  // std::exchange empties held_ while handing the pushes over, so a later SendHeldPushes cannot
  // send them a second time.
  for (const HeldPush& push : std::exchange(held_, {})) lines.push_back(NotificationLine(push.name, push.pairs));
  return lines;
}

void CommandRequest::Push(std::string_view name, TStringArray pairs) {
  if (answered_) {
    SendNotification(name, pairs);
    return;
  }
  held_.push_back({std::string(name), std::move(pairs)});
}

void CommandRequest::SendHeldPushes() {
  // The list is moved out and cleared before sending, so each push goes out at most once, even
  // when a send throws.
  std::vector<HeldPush> held = std::move(held_);
  held_.clear();
  for (const HeldPush& push : held) SendNotification(push.name, push.pairs);
}

void RunRequest(CommandRequest& request, ServiceLog& log, std::string_view command_word, const RequestBody& body) {
  QueueBatch together;  // the reply and the pushes of the request
  // Kept outside the catch so that the fallback answer can carry the descriptor text.
  bool out_of_descriptors = false;
  try {
    body(request);
  } catch (const std::exception& error) {
    out_of_descriptors = OutOfDescriptors(error);
    std::string line =
        std::string(command_word) + ": " + (out_of_descriptors ? "no file descriptor left: " : "") + error.what();
    if (const auto* refused = dynamic_cast<const IniWriteError*>(&error)) {
      log.LogRefusedCommit(*refused, line);
    } else {
      log.Log(std::move(line));
    }
  } catch (...) {
    log.Log(std::string(command_word) + ": unknown error");
  }
  try {
    if (request.Answered()) return;
    if (out_of_descriptors) {
      request.AnswerWithError(kCodeUnknownError, vocab::kOutOfDescriptorsText);
    } else {
      request.Answer(kCodeUnknownError);
    }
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
