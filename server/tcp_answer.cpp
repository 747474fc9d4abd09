/*
 * Builds the reply lines of one request and the server's push lines, and queues them through
 * QueueMessage. The constructor parses the request's parameters once and keeps its CommandId.
 * Prepare turns a code and items into the line text and stores the code; Send queues that text
 * once and then resets the code to -1. AnswerLine prepares the same text but hands it back unsent,
 * and pushes go to kEveryConnection.
 */
#include "server/tcp_answer.h"

#include "model/text_helpers.h"
#include "protocol/vocabulary.h"
#include "platform/text_util.h"

namespace korvane {

TTcpAnswer::TTcpAnswer(ConnectionSerial connection, std::string_view params)
    : connection_(connection), params_(LineToList(params)), command_id_(params_.Value(vocab::kKeyCommandId)) {}

std::string TTcpAnswer::GetParam(std::string_view key) const { return params_.Value(key); }

std::string TTcpAnswer::GetParamLower(std::string_view key) const { return AsciiLower(params_.Value(key)); }

int32_t TTcpAnswer::GetParamInt(std::string_view key) const { return TextToInt(params_.Value(key), 0); }

void TTcpAnswer::Answer(int code, const ItemList* list) { AnswerWithError(code, ErrorText(code), list); }

void TTcpAnswer::AnswerWithError(int code, std::string_view error_text, const ItemList* list) {
  Prepare(code, error_text, list);
  Send();
}

void TTcpAnswer::Prepare(int code, std::string_view error_text, const ItemList* list) {
  ItemList line;
  line.SetValue(vocab::kKeyAnswerId, command_id_);
  // Only codes of 400 and up carry "Error", so 200 gives "AnswerId=<id>" followed by the list,
  // while 404 gives "AnswerId=<id>" "Error=<text>" followed by the list.
  if (code >= 400) line.SetValue(vocab::kKeyError, error_text);
  if (list) line.AddAll(*list);
  answer_text_ = ListToLine(line);
  code_ = code;
}

TTcpMessage TTcpAnswer::AnswerLine(int code, const TStringArray& pairs, const ItemList* extra) {
  ItemList list;
  AssignPairs(list, pairs);
  if (extra) list.AddAll(*extra);
  Prepare(code, ErrorText(code), &list);
  // With the code reset, a later Send on this object queues nothing, so the line handed back
  // cannot also go out from here.
  code_ = -1;
  return TTcpMessage{std::to_string(code) + " " + answer_text_, connection_};
}

void TTcpAnswer::AnswerPairs(int code, const TStringArray& pairs, const ItemList* extra) {
  ItemList list;
  AssignPairs(list, pairs);
  if (extra) list.AddAll(*extra);
  Answer(code, list);
}

void TTcpAnswer::Send() {
  // A second Send, or one with nothing prepared, stops here, because code_ stays -1 until Prepare
  // sets it.
  if (code_ <= 0) return;
  QueueMessage(std::to_string(code_) + " " + answer_text_, connection_);
  code_ = -1;
}

TTcpMessage NotificationLine(std::string_view name, const TStringArray& pairs) {
  ItemList list;
  list.SetValue(vocab::kKeyInfo, name);
  AssignPairs(list, pairs);
  return TTcpMessage{std::to_string(kCodeNotification) + " " + ListToLine(list), kEveryConnection};
}

void SendNotification(std::string_view name, const TStringArray& pairs) {
  TTcpMessage line = NotificationLine(name, pairs);
  QueueMessage(std::move(line.Text), line.Connection);
}

TStringArray TunerStatePairs(std::string_view tuner_id, int state) {
  return Pairs(vocab::kKeyTunerId, tuner_id, vocab::kKeyState, std::to_string(state));
}

TStringArray BookingStatePairs(std::string_view booking_id, int state) {
  return Pairs(vocab::kKeyBookingId, booking_id, vocab::kKeyState, std::to_string(state));
}

void NotifyTunerState(std::string_view tuner_id, int state) {
  SendNotification(vocab::kPushTunerState, TunerStatePairs(tuner_id, state));
}

void NotifyBookingState(std::string_view booking_id, int state) {
  SendNotification(vocab::kPushBookingState, BookingStatePairs(booking_id, state));
}

}  // namespace korvane
