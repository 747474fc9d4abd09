/*
 * Cuts a byte stream into lines across Feed calls: partial_ carries an unfinished line from one
 * call to the next, skipping_ marks an overlong one, and EndLine emits, strips or counts each line
 * at its LF.
 */
#include "platform/line_splitter.h"

namespace korvane {

std::vector<std::string> LineSplitter::Feed(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, lf);
    if (!skipping_) {
      partial_.append(piece);
      // One byte of slack for the CR that may precede the LF.
      if (partial_.size() > max_length_ + 1) {
        partial_.clear();
        partial_.shrink_to_fit();
        skipping_ = true;
        ++dropped_;
      }
    }
    if (lf == std::string_view::npos) break;
    EndLine(lines);
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

void LineSplitter::EndLine(std::vector<std::string>& lines) {
  if (skipping_) {
    skipping_ = false;
    return;
  }
  if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
  // With limit 4, "abcde" passes the slack test above and is counted here, while "abcd\r" is
  // emitted as "abcd".
  if (partial_.size() > max_length_) {
    ++dropped_;
  } else {
    lines.push_back(std::move(partial_));
  }
  partial_.clear();
}

}  // namespace korvane
