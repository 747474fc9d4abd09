/*
 * Turns a received server line into a Reply and builds the texts shown when a request is refused.
 * ParseReplyLine cuts off the first token and keeps it as the code only if it is one to three
 * digits and one of the known reply codes; the items always come from the rest of the line.
 * ErrorText joins the server's error with any device error texts. RefusalText falls back to the
 * code or to a no-reply text, and TunerRefusalText names the refusal by its code in German and
 * appends the device errors.
 */
#include "client/core/reply.h"

#include <algorithm>

#include "protocol/line_format.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// A code outside this set leaves Reply::code at 0, which Succeeded treats as a failure.
bool IsReplyCode(int code) {
  return code == kCodeGreeting || code == kCodeOk || code == kCodeNotification ||
         (code >= kCodeUnknownError && code <= kCodeWrongAudioChannel);
}

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string TunerRefusalReason(int code) {
  switch (code) {
    case kCodeUnknownError: return "Verbindung zum Tuner fehlgeschlagen";
    case kCodeUnknownCommand: return "Eigenschaft unbekannt";
    case kCodeNotFound: return "Tuner nicht vorhanden";
    case kCodeSetFailed: return "vom Tuner abgelehnt";
    case kCodeReadFailed: return "vom Tuner nicht ausgeführt";
    case kCodeNoSuchTuner: return "Tuner nicht erreichbar";
    case kCodeWrongTunerType: return "falscher Tunertyp";
    case kCodeWrongAudioChannel: return "falscher Audiokanal";
    default: return "Fehler " + std::to_string(code);
  }
}

}  // namespace

std::string Reply::ErrorText() const {
  std::string text = items.Value(vocab::kKeyError);
  // Each non-empty device text is added after ": ". With Error "X" and both device texts "A" and
  // "B" the result is "X: A: B"; with no Error, the first device text starts the result.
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

std::string TunerRefusalText(const std::optional<Reply>& reply) {
  if (!reply) return "keine Antwort vom Server";
  std::string text = TunerRefusalReason(reply->code);
  for (std::string_view key : {vocab::kKeyFeroloError, vocab::kKeyDorvexError}) {
    const std::string device_error = reply->items.Value(key);
    if (!device_error.empty()) text += ": " + device_error;
  }
  return text;
}

Reply ParseReplyLine(const std::string& line) {
  std::string rest = line;
  std::string token;
  CutToken(rest, ' ', token);
  Reply reply;
  // The limit of three digits keeps stoi within range. A token like "1234" or "20a" gives code 0,
  // while the items are still parsed.
  if (!token.empty() && token.size() <= 3 && AllDigits(token)) {
    const int code = std::stoi(token);
    if (IsReplyCode(code)) reply.code = code;
  }
  reply.items = LineToList(rest);
  return reply;
}

}  // namespace korvane
