#pragma once
// TTcpAnswer: the answer builder of one request, used by one command handler
// on its connection thread. Every line it sends goes to the requesting
// connection through OutQueue:
//   <code> "AnswerId=<CommandId>" ["Error=<text>"] "<key>=<value>" ...
// Notifications go to every client:
//   300 "Info=<name>" "<key>=<value>" ...
#include <cstdint>
#include <string>
#include <string_view>

#include "server/tcp_message.h"
#include "protocol/line_format.h"
#include "platform/item_list.h"

namespace korvane {

class TTcpAnswer {
 public:
  // `params` is the request text after the command words.
  TTcpAnswer(ConnectionSerial connection, std::string_view params);
  TTcpAnswer(const TTcpAnswer&) = delete;
  TTcpAnswer& operator=(const TTcpAnswer&) = delete;

  ConnectionSerial Connection() const { return connection_; }
  const ItemList& Params() const { return params_; }
  const std::string& CommandId() const { return command_id_; }
  const std::string& AnswerText() const { return answer_text_; }
  int Code() const { return code_; }  // -1: nothing prepared

  std::string GetParam(std::string_view key) const;       // as sent
  std::string GetParamLower(std::string_view key) const;  // ASCII lower-cased
  int32_t GetParamInt(std::string_view key) const;        // TextToInt, default 0

  // Builds and sends one line; the items of `list` follow unchanged (repeated
  // keys and empty values pass as they are). May be called more than once.
  void Answer(int code, const ItemList* list = nullptr);
  void Answer(int code, const ItemList& list) { Answer(code, &list); }
  // As Answer, with `error_text` as "Error" in place of the code's own text.
  void AnswerWithError(int code, std::string_view error_text, const ItemList* list = nullptr);
  // Assigns the pairs (an unpaired last text is ignored), appends the items
  // of `extra` unchanged, and answers with that list.
  void AnswerPairs(int code, const TStringArray& pairs, const ItemList* extra = nullptr);
  // Queues the prepared line once (nothing when nothing is prepared).
  void Send();
  // Builds the line as Answer does and hands it over unsent.
  TTcpMessage AnswerLine(int code, const TStringArray& pairs, const ItemList* extra = nullptr);

 private:
  void Prepare(int code, std::string_view error_text, const ItemList* list);

  ConnectionSerial connection_;
  ItemList params_;
  std::string command_id_;
  std::string answer_text_;
  int code_ = -1;
};

// "300 "Info=<name>" <pairs>..." for every client, and the same queued.
TTcpMessage NotificationLine(std::string_view name, const TStringArray& pairs);
void SendNotification(std::string_view name, const TStringArray& pairs);
// The pairs of the pushes "tunerstate" and "bookingstate", and the pushes.
TStringArray TunerStatePairs(std::string_view tuner_id, int state);
TStringArray BookingStatePairs(std::string_view booking_id, int state);
void NotifyTunerState(std::string_view tuner_id, int state);
void NotifyBookingState(std::string_view booking_id, int state);

}  // namespace korvane
