#pragma once
// LineSplitter: cuts the bytes read from a connection into lines. A line ends
// at LF only; one CR before the LF is dropped (a lone CR elsewhere stays
// part of the line). A line longer than the limit is dropped whole, up to
// its LF, and counted; the connection may go on.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>



namespace korvane {

class LineSplitter {
 public:
  static constexpr size_t kDefaultMaxLength = 64 * 1024;

  explicit LineSplitter(size_t max_length = kDefaultMaxLength) : max_length_(max_length) {}

  // Appends received bytes; returns the lines they complete, in order.
  std::vector<std::string> Feed(std::string_view bytes);

  size_t DroppedLines() const { return dropped_; }
  // Bytes of the line not yet ended (0 while an overlong line is skipped).
  size_t Pending() const { return partial_.size(); }

 private:
  void EndLine(std::vector<std::string>& lines);

  size_t max_length_;
  std::string partial_;
  bool skipping_ = false;  // inside an overlong line, waiting for its LF
  size_t dropped_ = 0;
};

}  // namespace korvane
