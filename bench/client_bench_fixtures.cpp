/*
 * Implements the benchmark fixtures. ScaleHub starts a tunerhub child process on a generated ini
 * and polls until it greets. PlainPipelinedReload drives the server over a raw loopback socket as
 * the reload yardstick: first one blocking "get ids" per kind, then up to `window` reads
 * outstanding, then "get conflicts", timed from connect to the last reply. The remaining helpers
 * open the main window, spin a Qt event loop until a condition or deadline, and read memory
 * figures from /proc.
 */
#include "bench/client_bench_fixtures.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "client/app/main_window.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/item_list.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "support/line_client.h"
#include "support/scale_ini.h"
#include "support/tunerhub_process.h"

namespace korvane::bench {

using namespace std::chrono_literals;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double MillisecondsOf(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The thread CPU clock counts only the calling thread, so work done by the server process or by
// other threads is excluded.
double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// ---- the server ----

namespace {

// KORVANE_TUNERHUB overrides the built-in path only when it is set and non-empty.
std::string TunerhubPath() {
  const char* other = ::getenv("KORVANE_TUNERHUB");
  return other && *other ? other : KORVANE_TUNERHUB;
}

// The server counts as up once a fresh connection reads a first line starting with "100" within 2
// s; a refused connect or any other line means not yet.
bool Greets(uint16_t port) {
  test::LineClient client;
  if (!client.Connect(port)) return false;
  const auto greeting = client.ReadLine(2s);
  return greeting && greeting->starts_with("100");
}

}  // namespace

ScaleHub::ScaleHub(int n) : n_(n) {
  ::setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1);  // no bus control
  port_ = test::PickFreePort();
  const int today = static_cast<int>(DateOf(Now()));
  dir_.WriteFile("Korvane.ini", test::ScaleIniText(n, today, {{"TCP_Port", std::to_string(port_)},
                                                               {"Poll_Delay", "600000"}}));
  pid_ = test::SpawnTunerhub(TunerhubPath(), dir_.File("Korvane.ini"), dir_.File("tunerhub.log"));
  // Polls every 20 ms for up to 60 s; when the spawn failed (pid_ <= 0) the loop never runs and
  // up_ stays false.
  const auto deadline = Clock::now() + 60s;
  while (pid_ > 0 && Clock::now() < deadline && !(up_ = Greets(port_))) std::this_thread::sleep_for(20ms);
}

ScaleHub::~ScaleHub() {
  // There is nothing to stop when the spawn failed.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // waitpid reaps the child after SIGTERM, so the destructor returns only once the server has
  // exited and leaves no zombie.
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// ---- the plain client ----

namespace {

// A blocking loopback connection that writes lines and reads them back,
// with TCP_NODELAY as the operator program's socket.
class PlainConnection {
 public:
  explicit PlainConnection(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the socket and sets fd_ to -1, so Ok() reports it and the option
    // below is skipped.
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
    int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~PlainConnection() { Close(); }

  bool Ok() const { return fd_ >= 0; }
  bool Send(const std::string& bytes) {
    // send may accept only part of the bytes, so the loop resends the rest; MSG_NOSIGNAL makes a
    // closed peer return an error instead of raising SIGPIPE.
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // The next line without CR LF; none at the end of the stream.
  std::optional<std::string> ReadLine() {
    while (true) {
      // Lines are cut at start_ without moving the buffer; consumed bytes are dropped only when
      // more data must be read, so a burst of pipelined replies is not copied once per line.
      const size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(start_, end - start_);
        start_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      // n == 0 is the peer's close and n < 0 an error; both end the stream, and any partial line
      // left in the buffer is dropped.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::string buffer_;
  size_t start_ = 0;
};

std::string Request(std::string_view command, int number, const ItemList& items) {
  return std::string(command) + " " + QuoteItem(std::string(vocab::kKeyCommandId) + "=" + std::to_string(number)) +
         " " + ListToLine(items) + "\r\n";
}

// The items of a reply line ("<code> <items>") when it answers a request
// (pushes are passed over).
std::optional<ItemList> NextReply(PlainConnection& connection) {
  while (std::optional<std::string> line = connection.ReadLine()) {
    // Lines with code 300 are pushes not tied to a request and are skipped, so the caller gets the
    // next reply.
    if (line->starts_with("300 ")) continue;
    const size_t blank = line->find(' ');
    // A line without a blank yields an empty item list rather than a failure.
    return LineToList(blank == std::string::npos ? "" : std::string_view(*line).substr(blank + 1));
  }
  return std::nullopt;
}

// "ID<n>=<id>": the server lists the ids in order, ID1 first.
bool IsIdItem(const std::string& item) {
  const size_t equals = item.find('=');
  // For example, in "ID12=t5" the '=' is at 4 and the first non-digit from index 2 is that '=', so
  // it matches; in "IDX=1" the 'X' at 2 differs from the '=', and "ID=1" fails the equals > 2
  // test.
  return equals > 2 && item.starts_with(vocab::kKeyIdPrefix) &&
         item.find_first_not_of("0123456789", 2) == equals;
}

}  // namespace

std::optional<double> PlainPipelinedReload(uint16_t port, size_t window) {
  const auto start = Clock::now();
  PlainConnection connection(port);
  // The first line is the server's greeting; without it the run fails.
  if (!connection.Ok() || !connection.ReadLine()) return std::nullopt;  // the greeting
  int number = 0;
  // "get ids" of each kind, one after the other.
  std::deque<ItemList> reads;  // the items of each read still to send
  for (std::string_view kind : {vocab::kObjectTuner, vocab::kObjectPreset, vocab::kObjectBooking}) {
    // Each kind's ids are requested and awaited one at a time, so all reads are known before any
    // of them is sent.
    if (!connection.Send(Request(vocab::kCmdGetIds, ++number, ItemList{"Object=" + std::string(kind)}))) {
      return std::nullopt;
    }
    const std::optional<ItemList> ids = NextReply(connection);
    if (!ids) return std::nullopt;
    for (const std::string& item : *ids) {
      if (IsIdItem(item)) reads.push_back(ItemList{"Object=" + std::string(kind), "ObjectId=" + item.substr(item.find('=') + 1)});
    }
  }
  // The reads, `window` in flight: one goes out for each reply that comes.
  size_t in_flight = 0;
  // One turn per read: the inner loop tops up to `window` requests in flight and sends them as one
  // batch, then one reply is awaited. With window 2 and 3 reads: reads 1 and 2 go out and one
  // reply is awaited, then read 3 goes out and one reply is awaited, then nothing is sent and the
  // last reply is awaited.
  for (size_t left = reads.size(); left > 0; --left) {
    std::string batch;
    for (; in_flight < window && !reads.empty(); ++in_flight, reads.pop_front()) {
      batch += Request(vocab::kCmdRead, ++number, reads.front());
    }
    if (!batch.empty() && !connection.Send(batch)) return std::nullopt;
    if (!NextReply(connection)) return std::nullopt;
    --in_flight;
  }
  // "get conflicts" goes out only after every read has been answered, and its reply ends the timed
  // span.
  if (!connection.Send(Request(vocab::kCmdGetConflicts, ++number, ItemList{})) || !NextReply(connection)) {
    return std::nullopt;
  }
  return SecondsSince(start);
}

// ---- the window ----

std::unique_ptr<MainWindow> OpenWindow(const test::TempDir& dir, TcpServerLink::Options link) {
  MainWindowOptions options;
  options.link = link;
  options.ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=1\r\n");
  options.connect = false;
  options.confirm_close = false;
  auto window = std::make_unique<MainWindow>(options);
  window->resize(1280, 900);
  window->show();
  window->ShowPage(MainWindow::kBookingPage);
  RunFor(200ms);  // shown and laid out
  return window;
}

// ---- the event loop ----

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  // A condition that already holds returns at once, without starting a loop.
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  check.setTimerType(Qt::PreciseTimer);
  // The 1 ms precise timer rechecks the condition, and the single-shot timer ends the loop at the
  // bound either way. The final check decides the result, so a condition met exactly at the bound
  // still counts.
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  QTimer::singleShot(bound, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

void RunFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

// ---- memory ----

namespace {

long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // A line such as "VmRSS:   12345 kB" gives 12345, since stol skips the leading blanks and
    // stops at " kB"; the function returns -1 when the key is absent.
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

}  // namespace

long ResidentKb() { return StatusKb("VmRSS"); }
long PeakResidentKb() { return StatusKb("VmHWM"); }

bool ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  // Writing 5 to clear_refs resets the peak resident size to the current one; the result is false
  // when the file could not be opened or written.
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace korvane::bench
