#pragma once
// ComPortWatch: what the log says about opening one COM port. A port that
// cannot be opened (its device missing or gone, held by another program)
// is logged with the port number, its device path and the reason, once per
// change: the first failure and every change of the reason, then the first
// success after a failure. A port that opens at the first try is not
// logged.
//
// Each bus control holds one; it is used inside the key lock of its port,
// so it takes no lock of its own.
#include <string>

namespace korvane {

class ComPortWatch {
 public:
  void Opened(int port);
  // `code` and `control_text`: the bus control's failure code and its text.
  void OpenFailed(int port, int code, const std::string& control_text);

 private:
  bool failed_ = false;
  std::string reason_;  // of the failure logged last
};

}  // namespace korvane
