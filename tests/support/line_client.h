#pragma once
// A loopback TCP client for tests of the line service: sends lines and reads
// them back with a bound, so a missing reply fails the test instead of
// hanging it.
//
// A request and its reply: Request() sends a command with a CommandID and
// reads up to the line carrying that AnswerId. The pushes (code 300) it
// passes on the way are kept, so a test then waits for the push it expects
// (WaitPush) or takes what came (TakePushes, PushesSoFar): pushes of the
// server's pollers and of other clients may come at any time, before or
// after a reply, and are never taken for one.
//
//   LineClient client;
//   client.Connect(port) && client.ReadLine();              // the greeting
//   auto reply = client.Request(R"(read "Object=tuner" "ObjectId=vek_1_12")");
//   ASSERT_TRUE(reply && reply->starts_with("200 "));
//   EXPECT_TRUE(client.WaitPush({"Info=changed", "ObjectId=vek_1_12"}));
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

// How long a test waits for a line that must come: a bound against hangs
// only, far above what the slowest honest reply takes on a machine whose
// every core is busy, under a sanitizer. A test of a line that must NOT
// come asks in another way (PushesSoFar) or with a short bound of its own.
inline constexpr std::chrono::milliseconds kLineBound = std::chrono::seconds(60);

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
  // The client's own port (as the server names the client); 0 when not
  // connected.
  uint16_t LocalPort() const;

  // Sends raw bytes / one line (CR LF added). Texts go out as they stand.
  bool SendRaw(const std::string& bytes);
  bool SendLine(const std::string& line) { return SendRaw(line + "\r\n"); }

  // The next line without its line end, or nullopt after the time-out or at
  // the end of the stream. For tests of the order of lines; a test that
  // wants a reply asks with Request, one that wants a push with WaitPush.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = kLineBound);
  // True when the server closed the connection within the time-out.
  bool WaitClosed(std::chrono::milliseconds timeout = kLineBound);

  // Sends `request` (the command words and items) and returns the reply
  // that carries its AnswerId, or nullopt when none came within the bound.
  // A request without a "CommandID" item gets one appended, numbered 1, 2,
  // ... per client; one that has one is sent as it stands and answered
  // under that id.
  std::optional<std::string> Request(const std::string& request, std::chrono::milliseconds bound = kLineBound);
  // The reply carrying AnswerId `id` to a request sent before (SendLine);
  // the pushes read on the way are kept.
  std::optional<std::string> ReadReply(const std::string& id, std::chrono::milliseconds bound = kLineBound);

  // Waits for a push that contains every one of `parts` (kept or still to
  // come) and takes it out of the kept pushes; nullopt after the bound.
  std::optional<std::string> WaitPush(const std::vector<std::string>& parts,
                                      std::chrono::milliseconds bound = kLineBound);
  // The pushes kept so far, oldest first; forgets them.
  std::vector<std::string> TakePushes();
  // Every push the server queued for this client before now: a request
  // goes out and its reply is read (the server writes its lines in the
  // order it queued them), then the kept pushes are taken. Lets a test see
  // that a push did NOT come without waiting a fixed time for it.
  std::optional<std::vector<std::string>> PushesSoFar(std::chrono::milliseconds bound = kLineBound);

 private:
  // Reads one line within the deadline and keeps it when it is a push.
  std::optional<std::string> ReadKeepingPushes(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
  int next_command_id_ = 0;
  std::vector<std::string> pushes_;
};

// Whether `line` contains every one of `parts`.
bool LineHasAll(const std::string& line, const std::vector<std::string>& parts);

}  // namespace korvane::test
