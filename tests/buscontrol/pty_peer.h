#pragma once
// PtyPeer: the far end of a pseudo-terminal, played byte by byte by a test:
// what the port under test writes can be read here, and any bytes at all
// (broken frames, noise) can be sent to it.
//
// The port under test opens path(), a link to the terminal in a directory
// of the peer's own. CloseMaster removes it, as an unplugged adapter's
// device node goes away: the terminal's own /dev/pts number is free then,
// and another program (a test running beside this one) may get it at once.
#include <chrono>
#include <string>

#include "buscontrol/vek_frame.h"
#include "support/temp_dir.h"

namespace korvane::test {

class PtyPeer {
 public:
  PtyPeer();   // throws std::runtime_error when no pseudo-terminal can be had
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& path() const { return path_; }

  void Send(const Bytes& bytes);
  // Up to `count` bytes, as many as arrive within `timeout`.
  Bytes Read(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // A whole data or reply frame (10 02 ... 10 03 C1 C2); `header` is 2 for a
  // data frame, 4 for a reply frame. Empty when none arrives in time.
  Bytes ReadFrame(size_t header, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Everything that arrives until the line has been quiet for `quiet`.
  Bytes ReadUntilQuiet(std::chrono::milliseconds quiet);

  // The adapter is unplugged: the master side goes away.
  void CloseMaster();

 private:
  TempDir dir_;
  std::string path_;
  int master_ = -1;
  int held_slave_ = -1;
};

// Plays a device through one query transaction: acknowledges the address
// (10 11) and the data frame (10 12), answers the reply-phase address with
// `reply_frame`, and ends with 10 04 after the control's acknowledge.
// Returns the bytes the control sent, in order, for inspection.
struct QueryCapture {
  Bytes address;      // 10 04 10 05 FAM D
  Bytes data_frame;
  Bytes reply_address;
  Bytes reply_ack;    // 10 12 or 10 04
};
QueryCapture ServeQuery(PtyPeer& peer, const Bytes& reply_frame);

}  // namespace korvane::test
