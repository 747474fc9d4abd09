#pragma once
// Outbox: the lines a stored change sends, in their order: the answers to
// the client that asked for the change (when a client did) and the pushes
// to every client. The commit path fills it while the live lists take the
// change and sends it once the server lock is let go (commit_path.h), so
// sending is all that is left to do then.
//
// The conflict list is the one line made when the lines go out: it is
// taken from the bookings as they are then, which no later change can have
// touched yet (the commit lock is held until the lines are out), and it is
// computed without holding up the server's readers.
#include <string>
#include <string_view>
#include <vector>

#include "protocol/line_format.h"

namespace korvane {

class CommandRequest;

class Outbox {
 public:
  Outbox() = default;  // pushes only: a change no client asked for
  explicit Outbox(CommandRequest& asking) : asking_(&asking) {}

  void Answer(int code, TStringArray pairs = {});
  void Push(std::string_view name, TStringArray pairs);
  void PushConflicts();  // "conflicts" with the conflict list
  bool Empty() const { return lines_.empty(); }

  // Sends the lines, once; the answers go to the asking client, which
  // sends each push of its own after its answer (command_request.h).
  void Send();

 private:
  struct Line {
    enum class Kind { kAnswer, kPush, kConflicts } kind;
    int code = 0;
    std::string name;
    TStringArray pairs;
  };
  void SendPush(std::string_view name, const TStringArray& pairs);

  CommandRequest* asking_ = nullptr;
  std::vector<Line> lines_;
};

}  // namespace korvane
