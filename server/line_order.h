#pragma once
// LineOrder: the lines that tell what happened to the live lists go out in
// the order it happened.
//
// A stored change is taken over by the live lists under the write side of
// the server lock and announced (its answer and pushes sent) after the lock
// is let go (commit_path.h). A take-in of what a tuner exchange learnt
// (tuner_take_in.h) works under the read side and decides its own pushes
// there: a state computed from the bookings as they are, the tuner still
// listed. Its lines must follow those of every change the live lists held
// then, also of one whose announcement is still under way. So the commit
// path numbers the changes it takes over and says when each is announced;
// Send queues its lines at once when every change taken over is announced,
// else it keeps them until that change is, and the announcer sends them
// right after its own.
//
// Only queuing a line happens under the order's own lock: nobody waits here
// for the disk, a tuner or a socket.
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "server/tcp_message.h"

namespace korvane {

using Lines = std::vector<TTcpMessage>;

class LineOrder {
 public:
  // The commit path takes over a change (for a change of the lists with the
  // server's write lock held): its number.
  uint64_t TakenOver();
  // The lines of change `number` are out: the lines that waited for it go.
  void Announced(uint64_t number);
  // With the server lock held (either side): `lines` go out after the
  // lines of every change the live lists hold by now.
  void Send(Lines lines);
  // The service stops: lines that still wait are dropped.
  void Clear();

 private:
  static void Queue(Lines& lines);

  std::mutex mutex_;
  uint64_t taken_over_ = 0;
  uint64_t announced_ = 0;
  std::deque<std::pair<uint64_t, Lines>> waiting_;  // by the change they follow, in order
};

}  // namespace korvane
