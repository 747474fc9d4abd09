#include "client/core/reply.h"

#include <algorithm>

#include "protocol/line_format.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

bool IsReplyCode(int code) {
  return code == kCodeGreeting || code == kCodeOk || code == kCodeNotification ||
         (code >= kCodeUnknownError && code <= kCodeWrongAudioChannel);
}

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string Reply::ErrorText() const {
  std::string text = items.Value(vocab::kKeyError);
  for (std::string_view key : {vocab::kKeyFeroloError, vocab::kKeyDorvexError}) {
    const std::string device_error = items.Value(key);
    if (device_error.empty()) continue;
    text = text.empty() ? device_error : text + ": " + device_error;
  }
  return text;
}

std::string RefusalText(const std::optional<Reply>& reply) {
  if (!reply) return "keine Antwort vom Server";
  const std::string text = reply->ErrorText();
  return text.empty() ? "Fehler " + std::to_string(reply->code) : text;
}

Reply ParseReplyLine(const std::string& line) {
  std::string rest = line;
  std::string token;
  CutToken(rest, ' ', token);
  Reply reply;
  if (!token.empty() && token.size() <= 3 && AllDigits(token)) {
    const int code = std::stoi(token);
    if (IsReplyCode(code)) reply.code = code;
  }
  reply.items = LineToList(rest);
  return reply;
}

}  // namespace korvane
