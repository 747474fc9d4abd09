#pragma once
// A loopback TCP client for tests of the line service: sends lines and reads
// them back with a bound, so a missing reply fails the test instead of
// hanging it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::test {

class LineClient {
 public:
  LineClient() = default;
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool Connect(uint16_t port, const std::string& host = "127.0.0.1");
  void Close();
  // Ends the sending side only, as `printf ... | nc` does at the end of its
  // input; the replies can still be read.
  void ShutdownSend();
  bool Connected() const { return fd_ >= 0; }

  // Sends raw bytes / one line (CR LF added). Texts go out as they stand.
  bool SendRaw(const std::string& bytes);
  bool SendLine(const std::string& line) { return SendRaw(line + "\r\n"); }

  // The next line without its line end, or nullopt after the time-out or at
  // the end of the stream.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True when the server closed the connection within the time-out.
  bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace korvane::test
