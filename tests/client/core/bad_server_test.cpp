// Servers that misbehave, against the operator program's core (link,
// DeskState, reload and push handling, wired as the main window wires
// them) on a real TCP connection. A scripted peer plays a small server
// (mini_hub.h); after a first reload that fills the lists it misbehaves in
// one way per case. Each case checks that the event loop keeps turning
// while the peer misbehaves (a heartbeat timer ticks; a frozen loop gives
// no ticks) and how the lists end. Nothing here depends on how fast the
// machine is: each case waits for the event that ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/desk_state.h"
#include "client/core/push_handler.h"
#include "client/core/reload.h"
#include "client/core/server_link.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/heartbeat.h"
#include "tests/client/support/mini_hub.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_peer.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::MiniHub;
using test::PeerRequest;
using Lines = MiniHub::Lines;

// ---- the lists, as "<id>:<name>" in the client's order ----

struct Lists {
  Lines tuners, presets, bookings;
  bool operator==(const Lists&) const = default;
};

void PrintTo(const Lists& lists, std::ostream* out) {
  for (const Lines* list : {&lists.tuners, &lists.presets, &lists.bookings}) {
    *out << "\n  [";
    for (const std::string& entry : *list) *out << " " << entry;
    *out << " ]";
  }
}

Lines Entries(const DeskState& state, ElementKind kind) {
  Lines entries;
  for (const ElementPtr& element : state.All(kind)) entries.push_back(element->Id() + ":" + element->GetText(TElement::kName));
  return entries;
}

Lists Held(const DeskState& state) {
  return {Entries(state, ElementKind::kTuner), Entries(state, ElementKind::kPreset),
          Entries(state, ElementKind::kBooking)};
}

// What MiniHub serves before it misbehaves.
const Lists kServed{{"vek_1_1:Tuner 1", "vek_1_2:Tuner 2", "vek_1_3:Tuner 3"},
                    {"p1:Preset 1", "p2:Preset 2"},
                    {"b1:Buchung 1", "b2:Buchung 2", "b3:Buchung 3", "b4:Buchung 4"}};

// ---- what the core announces ----

// In order: "reload ok", "reload failed", "notice <text>", "lagging
// <text>" (the lasting notice of elements that could not be read; "lagging
// " when it goes), "conflicts"; and the most pushes that waited in the
// link's queue at once.
class CoreEvents {
 public:
  explicit CoreEvents(test::DeskCore& core) : link_(core.link) {
    QObject::connect(&core.reload, &Reload::finished,
                     [this](bool complete) { events.push_back(complete ? "reload ok" : "reload failed"); });
    auto notice = [this](const QString& text) { events.push_back("notice " + text.toStdString()); };
    QObject::connect(&core.reload, &Reload::notice, notice);
    QObject::connect(&core.pushes, &PushHandler::notice, notice);
    QObject::connect(&core.pushes, &PushHandler::lagging,
                     [this](const QString& text) { events.push_back("lagging " + text.toStdString()); });
    QObject::connect(&core.state, &DeskState::conflictsChanged, [this] { events.push_back("conflicts"); });
    QObject::connect(&core.link, &ServerLink::pushesWaiting,
                     [this] { most_queued = std::max(most_queued, link_.QueuedPushes()); });
  }

  void Clear() {
    events.clear();
    most_queued = 0;
  }
  // The events begin with these texts, in this order (others between).
  bool InOrder(std::initializer_list<std::string_view> beginnings) const {
    auto next = beginnings.begin();
    for (const std::string& event : events) {
      if (next != beginnings.end() && event.starts_with(*next)) ++next;
    }
    return next == beginnings.end();
  }
  int Count(std::string_view beginning) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const std::string& e) { return e.starts_with(beginning); }));
  }

  std::vector<std::string> events;
  size_t most_queued = 0;

 private:
  ServerLink& link_;
};

// ---- one case ----

// The peer playing the hub, the core connected to it, what the core
// announces and the heartbeat. The hub's scripts end first, then the core
// closes its connection, then the peer joins its threads.
struct CaseRun {
  CaseRun(bool greets, std::chrono::milliseconds reply_timeout)
      : hub(greets),
        peer([this](test::PeerConnection& connection) { hub.Serve(connection); }),
        core(LinkOptions(reply_timeout), PushOptions()),
        events(core) {
    core.link.Start("127.0.0.1", peer.Port());
  }
  ~CaseRun() { hub.Stop(); }

  static TcpServerLink::Options LinkOptions(std::chrono::milliseconds reply_timeout) {
    TcpServerLink::Options options;
    options.reply_timeout = reply_timeout;
    return options;
  }
  // Reads that failed are tried again soon.
  static PushHandler::Options PushOptions() {
    PushHandler::Options options;
    options.reads.first_pause = 100ms;
    options.reads.longest_pause = 400ms;
    return options;
  }

  MiniHub hub;
  test::ScriptedPeer peer;
  test::DeskCore core;
  CoreEvents events;
  test::Heartbeat heartbeat{10ms};
};

struct BadServerCase {
  const char* name;
  bool greets = true;
  // Each request's deadline; a case that awaits a reply through a flood
  // makes it long.
  std::chrono::milliseconds reply_timeout = 1s;
  MiniHub::Misbehaviour misbehaviour = {};
  // The operator asks for a reload ("Daten Aktualisieren") as it begins.
  bool reload = true;
  // When the heartbeat's ticks count: while the program awaits the
  // misbehaving server (unset: from the beginning of the case on). A
  // blocking wait would give no ticks then, however fast the machine.
  std::function<bool(const CaseRun&)> awaiting = {};
  std::function<bool(const CaseRun&)> ended = {};
  Lists lists = kServed;
  std::function<void(const CaseRun&)> also = {};
};

// ---- what the hub sends ----

std::string Push(const std::string& items) { return "300 " + items + "\r\n"; }

// Element pushes that ask for reads and state pushes, without end.
std::string PushStream(int n, MiniHub&) {
  const std::string stamp = "\"LastChanged=46000," + std::to_string(n) + "\"";
  return Push("\"Info=changed\" \"Object=booking\" \"ObjectId=b1\" " + stamp) +
         Push("\"Info=added\" \"Object=booking\" \"ObjectId=b9\" " + stamp) +
         Push("\"Info=tunerstate\" \"TunerId=vek_1_1\" \"State=" + std::to_string(n % 5) + "\"") +
         Push("\"Info=bookingstate\" \"BookingId=b2\" \"State=1\"");
}

// Lines that are no reply to anything: no code, unknown codes, a reply
// without AnswerId, control characters, an empty line.
std::string GarbageStream(int n, MiniHub&) {
  return "hallo " + std::to_string(n) + "\r\n" + "\x01\x02\x7f\r\n" + "\r\n" + "999\r\n" +
         "200 \"Count=0\"\r\n" + "12345678901234567890 \"Info=changed\"\r\n" + "\"AnswerId=1\"\r\n";
}

// Replies whose AnswerId names no request under way.
std::string WrongAnswerStream(int n, MiniHub&) {
  return "200 \"AnswerId=" + std::to_string(100000 + n) + "\" \"Count=0\"\r\n" + "200 \"AnswerId=0\" \"Count=0\"\r\n" +
         "200 \"AnswerId=-3\" \"Count=0\"\r\n" + "200 \"AnswerId=abc\" \"Count=0\"\r\n" +
         "200 \"AnswerId=01\" \"Count=0\"\r\n";
}

Lines NoAnswer(const PeerRequest&, MiniHub&) { return {}; }

Lines AnswerWithAnotherNumber(const PeerRequest& request, MiniHub& hub) {
  PeerRequest other = request;
  other.number = std::to_string(std::stoi(request.number) + 1000);
  return hub.Usual(other);
}

// Each "get ids" is answered (with an empty list) only when the client
// asks for the tuners' ids again: when it tries the reload again, after the
// deadlines of the last ones have passed.
Lines AnswerGetIdsLate(const PeerRequest& request, MiniHub& hub) {
  if (!request.Is(vocab::kCmdGetIds)) return hub.Usual(request);
  Lines lines;
  if (request.Object() == vocab::kObjectTuner) {
    for (const PeerRequest& held : hub.held_all) lines.push_back(MiniHub::Ok(held, ItemList{"Count=0"}));
    hub.held_all.clear();
  }
  hub.held_all.push_back(request);
  return lines;
}

// The first "get ids" of the reload is held back, and the server's data
// change. While its answer is awaited, many more pushes than the link's
// queue holds come, then the answer. The pushes come in batches, one for
// each heartbeat tick the test has seen: so fast a flood that the client
// cannot keep up; a frozen client gets no more.
Lines HoldFirstGetIds(const PeerRequest& request, MiniHub& hub) {
  if (!request.Is(vocab::kCmdGetIds) || hub.done) return hub.Usual(request);
  hub.done = true;
  hub.held = request;
  hub.Rename(vocab::kObjectBooking, "b2", "Zwei neu");
  hub.Put(vocab::kObjectBooking, {"b5", "", "Buchung 5", MiniHub::kStamp});
  return {};
}

std::string FloodOfPushes(int, MiniHub& hub) {
  constexpr size_t kBatch = 1000;
  if (!hub.held || hub.count / kBatch >= static_cast<size_t>(hub.Allowed())) return {};
  if (hub.count >= 3 * ServerLink::kDefaultPushBound) {
    std::string answer = hub.Usual(*hub.held).front() + "\r\n";
    hub.held.reset();
    return answer;
  }
  std::string flood;
  for (size_t i = 0; i < kBatch; ++i, ++hub.count) {
    flood += Push("\"Info=changed\" \"Object=booking\" \"ObjectId=b" + std::to_string(1 + hub.count % 4) +
                  "\" \"LastChanged=46000," + std::to_string(hub.count) + "\"");
  }
  return flood;
}

Lines HugeCounts(const PeerRequest& request, MiniHub& hub) {
  if (request.Is(vocab::kCmdGetIds, vocab::kObjectBooking)) {
    return {MiniHub::Ok(request, ItemList{"Count=2147483647", "ID1=b1", "ID2=b3"})};
  }
  if (request.Is(vocab::kCmdGetConflicts)) {
    return {MiniHub::Ok(request, ItemList{"Count=2147483647", "Conflict1=b1,b3"})};
  }
  return hub.Usual(request);
}

// b2 and b3 changed on the server; their reads describe another element.
Lines ReadsNamingOthers(const PeerRequest& request, MiniHub& hub) {
  if (request.Is(vocab::kCmdRead, vocab::kObjectBooking) && (request.Id() == "b2" || request.Id() == "b3")) {
    ItemList read = *hub.ReadItems(request.Object(), request.Id());
    read.SetValue(vocab::kKeyId, request.Id() == "b2" ? "b1" : "b4");
    return {MiniHub::Ok(request, read)};
  }
  return hub.Usual(request);
}

// b5, new on the server, is read as another booking.
Lines NewElementReadAsAnother(const PeerRequest& request, MiniHub& hub) {
  if (request.Is(vocab::kCmdRead, vocab::kObjectBooking) && request.Id() == "b5") {
    ItemList read = *hub.ReadItems(request.Object(), request.Id());
    read.SetValue(vocab::kKeyId, "b1");
    return {MiniHub::Ok(request, read)};
  }
  return hub.Usual(request);
}

// The reads of b5 and b6, new on the server, carry a value that is no
// value of its key.
Lines NewElementsMalformed(const PeerRequest& request, MiniHub& hub) {
  if (request.Is(vocab::kCmdRead, vocab::kObjectBooking) && (request.Id() == "b5" || request.Id() == "b6")) {
    ItemList read = *hub.ReadItems(request.Object(), request.Id());
    read.SetValue("IntervallWeeklyWDays", "abc");
    return {MiniHub::Ok(request, read)};
  }
  return hub.Usual(request);
}

void AddNewBookings(MiniHub& hub) {
  hub.Put(vocab::kObjectBooking, {"b5", "", "Buchung 5", MiniHub::kStamp});
  hub.Put(vocab::kObjectBooking, {"b6", "", "Buchung 6", MiniHub::kStamp});
}

Lines NewElementsUnreadable(const PeerRequest& request, MiniHub& hub) {
  const std::string id = request.Id();
  if (request.Is(vocab::kCmdRead) && (id == "b9" || id == "p9" || id == "vek_1_9")) {
    return {MiniHub::Refused(request, kCodeNotFound)};
  }
  return hub.Usual(request);
}

bool MarkedAsConflict(const DeskState& state, const char* runs, const char* waits) {
  const BookingPtr first = state.Booking(runs), second = state.Booking(waits);
  return first && second && first->GetConflictExecuted() && second->GetConflictNotExecuted();
}

std::vector<BadServerCase> Cases() {
  const auto reply_awaited = [](const CaseRun& run) { return run.core.link.PendingCount() > 0; };
  const auto reload_failed = [](const CaseRun& run) { return run.events.InOrder({"reload failed"}); };
  const auto reload_done = [](const CaseRun& run) { return run.events.InOrder({"reload ok"}); };
  return {
      {.name = "accepts and never greets",
       .greets = false,
       .reply_timeout = 60s,  // the greeting is awaited all along
       .reload = false,
       .awaiting = [](const CaseRun& run) { return run.peer.Accepted() > 0 && !run.core.link.IsConnected(); },
       .ended = [](const CaseRun&) { return true; },
       .lists = {},
       .also = [](const CaseRun& run) { EXPECT_FALSE(run.core.link.IsConnected()); }},
      {.name = "pushes without end, never a reply",
       .misbehaviour = {.answer = NoAnswer, .stream = PushStream},
       .awaiting = reply_awaited,
       .ended = reload_failed},
      {.name = "garbage without end, never a reply",
       .misbehaviour = {.answer = NoAnswer, .stream = GarbageStream},
       .awaiting = reply_awaited,
       .ended = reload_failed},
      {.name = "replies with wrong AnswerIds, never the right one",
       .misbehaviour = {.answer = AnswerWithAnotherNumber, .stream = WrongAnswerStream},
       .awaiting = reply_awaited,
       .ended = reload_failed},
      {.name = "get ids answered after the deadline (with an empty list)",
       .misbehaviour = {.answer = AnswerGetIdsLate},
       .awaiting = reply_awaited,
       .ended = reload_failed},
      {.name = "Count=2147483647 in get ids and get conflicts",
       .misbehaviour = {.answer = HugeCounts},
       .ended = reload_done,
       .lists = {kServed.tuners, kServed.presets, {"b1:Buchung 1", "b3:Buchung 3"}},
       .also = [](const CaseRun& run) { EXPECT_TRUE(MarkedAsConflict(run.core.state, "b1", "b3")); }},
      {.name = "Count=2147483647 in a conflicts push",
       .misbehaviour = {.opening = Push("\"Info=conflicts\" \"Count=2147483647\" \"Conflict1=b1,b2\"")},
       .reload = false,
       .ended = [](const CaseRun& run) { return run.events.InOrder({"conflicts"}); },
       .also = [](const CaseRun& run) { EXPECT_TRUE(MarkedAsConflict(run.core.state, "b1", "b2")); }},
      {.name = "a flood of pushes while a reply is awaited",
       .reply_timeout = 60s,
       .misbehaviour = {.answer = HoldFirstGetIds, .stream = FloodOfPushes},
       .awaiting = reply_awaited,
       .ended =
           [](const CaseRun& run) {
             return run.events.InOrder({"notice Zu viele", "reload ok"}) && !run.core.reload.Running() &&
                    run.core.link.QueuedPushes() == 0 && run.core.pushes.ReadsOutstanding() == 0;
           },
       .lists = {kServed.tuners, kServed.presets,
                 {"b1:Buchung 1", "b2:Zwei neu", "b3:Buchung 3", "b4:Buchung 4", "b5:Buchung 5"}},
       .also =
           [](const CaseRun& run) {
             EXPECT_LE(run.events.most_queued, ServerLink::kDefaultPushBound) << "the queue is bounded";
           }},
      {.name = "read replies naming another element",
       .misbehaviour = {.prepare =
                            [](MiniHub& hub) {
                              hub.Rename(vocab::kObjectBooking, "b2", "Zwei neu");
                              hub.Rename(vocab::kObjectBooking, "b3", "Drei neu");
                            },
                        .answer = ReadsNamingOthers,
                        .opening = Push("\"Info=changed\" \"Object=booking\" \"ObjectId=b3\" \"LastChanged=47000,1\"")},
       // b2 and b3 keep what they had; the notice says so and stays, and
       // they alone are read again, not the whole lists.
       .ended =
           [](const CaseRun& run) {
             return run.events.InOrder({"reload ok"}) && run.events.InOrder({"lagging 2 Elemente"}) &&
                    run.hub.Asked(vocab::kCmdRead, "b2") >= 3 && run.hub.Asked(vocab::kCmdRead, "b3") >= 4 &&
                    run.core.pushes.ReadsOutstanding() == 0;
           },
       .also =
           [](const CaseRun& run) {
             EXPECT_EQ(run.hub.Asked(vocab::kCmdGetIds, ""), 6) << "the first reload and this one only";
             EXPECT_EQ(run.core.pushes.ReadsRetrying(), 2u);
             EXPECT_EQ(run.events.Count("lagging"), 1) << "said once, and not taken back";
             EXPECT_EQ(run.events.Count("notice"), 0) << "no notice that passes";
           }},
      {.name = "a new element's read naming another element",
       .misbehaviour = {.prepare = AddNewBookings, .answer = NewElementReadAsAnother},
       // b5 is left out, said, and read again on its own.
       .ended =
           [](const CaseRun& run) {
             return run.events.InOrder({"reload ok"}) && run.events.InOrder({"lagging Das neue Element \"b5\""}) &&
                    run.hub.Asked(vocab::kCmdRead, "b5") >= 3;
           },
       .lists = {kServed.tuners, kServed.presets,
                 {"b1:Buchung 1", "b2:Buchung 2", "b3:Buchung 3", "b4:Buchung 4", "b6:Buchung 6"}}},
      {.name = "new elements whose reads carry a malformed value",
       .misbehaviour = {.prepare = AddNewBookings,
                        .answer = NewElementsMalformed,
                        .opening = Push("\"Info=added\" \"Object=booking\" \"ObjectId=b6\" \"LastChanged=47000,1\"")},
       // Never a blank row: the reload leaves both out, the notice says so,
       // and both are read again on their own.
       .ended =
           [](const CaseRun& run) {
             return run.events.InOrder({"reload ok"}) && run.events.InOrder({"lagging 2 Elemente"}) &&
                    run.hub.Asked(vocab::kCmdRead, "b5") >= 3 && run.hub.Asked(vocab::kCmdRead, "b6") >= 3 &&
                    run.core.pushes.ReadsOutstanding() == 0;
           },
       .also = [](const CaseRun& run) { EXPECT_EQ(run.core.pushes.ReadsRetrying(), 2u); }},
      {.name = "added pushes of elements the server has not (404)",
       .misbehaviour = {.answer = NewElementsUnreadable,
                        .opening = Push("\"Info=added\" \"Object=booking\" \"ObjectId=b9\" \"LastChanged=47000,1\"") +
                                   Push("\"Info=added\" \"Object=preset\" \"ObjectId=p9\" \"Type=ferolo\"") +
                                   Push("\"Info=added\" \"Object=tuner\" \"ObjectId=vek_1_9\" \"Type=ferolo\"")},
       .reload = false,
       // Deleted meanwhile: nothing to show, nothing to say, nothing to try
       // again.
       .ended =
           [](const CaseRun& run) {
             return run.hub.Asked(vocab::kCmdRead, "b9") == 1 && run.hub.Asked(vocab::kCmdRead, "p9") == 1 &&
                    run.hub.Asked(vocab::kCmdRead, "vek_1_9") == 1 && run.core.pushes.ReadsOutstanding() == 0;
           },
       .also =
           [](const CaseRun& run) {
             EXPECT_EQ(run.core.pushes.ReadsRetrying(), 0u);
             EXPECT_EQ(run.events.Count("lagging"), 0);
           }},
  };
}

// Ticks the heartbeat must make while a case runs (while the server is
// awaited, where the case says so).
constexpr int kTicks = 10;

TEST(BadServer, TheEventLoopKeepsTurningAndTheListsEndRight) {
  for (const BadServerCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    CreateLists();
    CaseRun run(c.greets, c.reply_timeout);
    if (c.greets) {
      if (!test::PumpUntil([&] { return run.events.InOrder({"reload ok"}); }, 60s)) {
        ADD_FAILURE() << "the first reload did not complete";
        continue;
      }
      ASSERT_EQ(Held(run.core.state), kServed);
    }
    run.events.Clear();
    run.heartbeat.Restart();
    if (c.awaiting) run.heartbeat.CountOnlyWhile([&] { return c.awaiting(run); });
    run.hub.Misbehave(c.misbehaviour);
    if (c.reload) run.core.reload.Start();

    test::PumpUntil(
        [&] {
          run.hub.Allow(run.heartbeat.Ticks());
          return c.ended(run) && run.heartbeat.Ticks() >= kTicks;
        },
        60s);
    EXPECT_GE(run.heartbeat.Ticks(), kTicks) << "the event loop stood still while the server was awaited";
    EXPECT_TRUE(c.ended(run)) << "the case did not end; the core announced:\n"
                              << testing::PrintToString(run.events.events);
    EXPECT_EQ(Held(run.core.state), c.lists);
    if (c.also) c.also(run);
  }
}

}  // namespace
}  // namespace korvane
