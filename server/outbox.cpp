/*
 * Keeps answers, pushes and a conflicts marker as Line values in call order and replays them in
 * that order in Send.
 */
#include "server/outbox.h"

#include <utility>

#include "protocol/vocabulary.h"
#include "server/booking_scheduler.h"
#include "server/command_request.h"
#include "server/tcp_answer.h"

namespace korvane {

void Outbox::Answer(int code, TStringArray pairs) {
  lines_.push_back({Line::Kind::kAnswer, code, {}, std::move(pairs)});
}

void Outbox::Push(std::string_view name, TStringArray pairs) {
  lines_.push_back({Line::Kind::kPush, 0, std::string(name), std::move(pairs)});
}

void Outbox::PushConflicts() { lines_.push_back({Line::Kind::kConflicts, 0, {}, {}}); }

void Outbox::Send() {
  // Taking the lines out first empties the outbox, so a second Send sends nothing.
  const std::vector<Line> lines = std::exchange(lines_, {});
  for (const Line& line : lines) {
    switch (line.kind) {
      case Line::Kind::kAnswer:
        // With no asking client an answer is dropped.
        if (asking_) asking_->Answer(line.code, line.pairs);
        break;
      case Line::Kind::kPush:
        SendPush(line.name, line.pairs);
        break;
      case Line::Kind::kConflicts:
        // The conflict list is built here, at send time, not when the marker was added.
        SendPush(vocab::kPushConflicts, GetConflicts());
        break;
    }
  }
}

void Outbox::SendPush(std::string_view name, const TStringArray& pairs) {
  if (asking_) {
    asking_->Push(name, pairs);
  } else {
    SendNotification(name, pairs);
  }
}

}  // namespace korvane
