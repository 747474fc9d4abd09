// Elements whose reads fail, against the operator program's core on a real
// TCP connection to a scripted hub (mini_hub.h), and the notice in the main
// window:
//  - a push of an element the client lacks reads it, also a "changed" push,
//    which names no Type (the read tells the family);
//  - a read that keeps failing is tried again for that element alone, with
//    growing pauses, never by reloading every list;
//  - meanwhile a notice says what the window misses or shows in an old
//    state, and stays; it goes as soon as the element is shown.
// Each step waits for the event that ends it; the pauses are made short.
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/app/main_window.h"
#include "client/core/desk_state.h"
#include "client/core/push_handler.h"
#include "client/core/reload.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"
#include "support/temp_dir.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/mini_hub.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_peer.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::MiniHub;
using test::PeerRequest;
using test::PumpUntil;
using Lines = MiniHub::Lines;

std::string Push(const std::string& items) { return "300 " + items + "\r\n"; }

// The link's deadline for a reply: short where a read is left unanswered
// on purpose and its deadline ends it, a minute where every request is
// answered (a loaded machine may take a second and more for a reply, and
// a reply taken for missing would reload the lists).
constexpr auto kUnansweredEnds = 1s;
constexpr auto kRepliesAwaited = 60s;

// The hub, and a core connected to it whose first reload is done. The
// hub's scripts end first, then the core closes its connection, then the
// peer joins its threads.
struct HubRun {
  explicit HubRun(PushHandler::Options pushes, Reload::Options reload = {},
                  std::chrono::milliseconds reply_timeout = kRepliesAwaited)
      : peer([this](test::PeerConnection& connection) { hub.Serve(connection); }),
        core(LinkOptions(reply_timeout), pushes, reload) {
    QObject::connect(&core.pushes, &PushHandler::lagging,
                     [this](const QString& text) { notices.push_back(text.toStdString()); });
    core.link.Start("127.0.0.1", peer.Port());
  }
  ~HubRun() { hub.Stop(); }
  static TcpServerLink::Options LinkOptions(std::chrono::milliseconds reply_timeout) {
    TcpServerLink::Options options;
    options.reply_timeout = reply_timeout;
    return options;
  }
  bool Reloaded() {
    return PumpUntil([&] { return core.state.AllBookings().size() == 4 && !core.reload.Running(); }, 60s);
  }
  std::string Name(ElementKind kind, const std::string& id) const {
    const ElementPtr element = core.state.Find(kind, id);
    return element ? element->GetText(TElement::kName) : "(none)";
  }

  MiniHub hub;
  test::ScriptedPeer peer;
  test::DeskCore core;
  std::vector<std::string> notices;  // what `lagging` said, in order
};

PushHandler::Options ShortPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
  PushHandler::Options options;
  options.reads.first_pause = first;
  options.reads.longest_pause = longest;
  return options;
}

// ---- a push of an element the client lacks ----

struct LackedCase {
  const char* object;
  const char* id;
  const char* type;
  bool (*of_family)(const ElementPtr&);
};

// "added", both its reads go unanswered; then "changed" (with no Type, as
// the server sends it): the element is read and shown. The retry's pause is
// far beyond the test, so only the push can bring it.
TEST(UnreadElements, AChangedPushReadsAnElementTheClientLacks) {
  const LackedCase cases[] = {
      {"preset", "q1", "dorvex", [](const ElementPtr& e) { return !!std::dynamic_pointer_cast<TDorvexPreset>(e); }},
      {"tuner", "vek_1_9", "ferolo", [](const ElementPtr& e) { return !!std::dynamic_pointer_cast<TFeroloTuner>(e); }},
  };
  for (const LackedCase& c : cases) {
    SCOPED_TRACE(c.object);
    const std::string object = c.object, id = c.id, type = c.type;
    CreateLists();
    HubRun run(ShortPauses(1h, 1h), {}, kUnansweredEnds);
    ASSERT_TRUE(run.Reloaded());
    run.hub.Misbehave(
        {.prepare = [=](MiniHub& hub) { hub.Put(object, {id, type, "Neu", "47000,1"}); },
         .answer = [=](const PeerRequest& request, MiniHub& hub) -> Lines {
           if (request.Is(vocab::kCmdRead) && request.Id() == id && hub.Allowed() == 0) return {};
           return hub.Usual(request);
         },
         .stream = [=](int, MiniHub& hub) -> std::string {
           const std::string names = "\"Object=" + object + "\" \"ObjectId=" + id + "\" ";
           if (hub.count == 0) {
             hub.count = 1;
             return Push("\"Info=added\" " + names + "\"LastChanged=47000,1\" \"Type=" + type + "\"");
           }
           if (hub.count == 1 && hub.Allowed() > 0) {
             hub.count = 2;
             hub.Rename(object, id, "Umbenannt");
             return Push("\"Info=changed\" " + names + "\"LastChanged=" +
                         hub.ReadItems(object, id)->Value(vocab::kKeyLastChanged) + "\"");
           }
           return {};
         }});
    const ElementKind kind = *KindOfWord(c.object);
    ASSERT_TRUE(PumpUntil(
        [&] { return run.hub.Asked(vocab::kCmdRead, id) == 2 && run.core.pushes.ReadsOutstanding() == 0; }, 60s))
        << "the added push's read and its retry, both unanswered";
    EXPECT_FALSE(run.core.state.Find(kind, id));

    run.hub.Allow(1);
    EXPECT_TRUE(PumpUntil([&] { return run.Name(kind, id) == "Umbenannt"; }, 60s))
        << "the changed push reads it; shown: " << run.Name(kind, id);
    EXPECT_TRUE(c.of_family(run.core.state.Find(kind, id))) << "of the family its read tells";
    EXPECT_TRUE(run.core.pushes.LaggingText().isEmpty());
  }
}

// ---- a read that keeps failing ----

struct FailingCase {
  const char* name;
  Lines (*answer)(const PeerRequest&, MiniHub&);
  std::chrono::milliseconds reply_timeout;
};

const FailingCase kFailures[] = {
    {"no reply", [](const PeerRequest&, MiniHub&) { return Lines{}; }, kUnansweredEnds},
    {"refused", [](const PeerRequest& request, MiniHub&) { return Lines{MiniHub::Refused(request, kCodeReadFailed)}; },
     kRepliesAwaited},
    {"naming another element",
     [](const PeerRequest& request, MiniHub& hub) {
       ItemList read = *hub.ReadItems(request.Object(), request.Id());
       read.SetValue(vocab::kKeyId, "b1");
       return Lines{MiniHub::Ok(request, read)};
     },
     kRepliesAwaited},
};

// A "changed" push whose read fails twice: the notice comes and stays, the
// element is read again later (and again while it fails), then shown with
// the server's values, and the notice goes.
TEST(UnreadElements, AChangeThatCouldNotBeReadIsReadAgainLaterAndSaidMeanwhile) {
  for (const FailingCase& failing : kFailures) {
    SCOPED_TRACE(failing.name);
    CreateLists();
    HubRun run(ShortPauses(100ms, 400ms), {}, failing.reply_timeout);
    ASSERT_TRUE(run.Reloaded());
    run.hub.Misbehave({.prepare = [](MiniHub& hub) { hub.Rename(vocab::kObjectBooking, "b2", "Zwei neu"); },
                       .answer = [&](const PeerRequest& request, MiniHub& hub) -> Lines {
                         if (request.Is(vocab::kCmdRead) && request.Id() == "b2" && hub.Allowed() == 0) {
                           return failing.answer(request, hub);
                         }
                         return hub.Usual(request);
                       },
                       .stream = [](int, MiniHub& hub) -> std::string {
                         if (hub.done) return {};
                         hub.done = true;
                         return Push("\"Info=changed\" \"Object=booking\" \"ObjectId=b2\" \"LastChanged=" +
                                     hub.ReadItems("booking", "b2")->Value(vocab::kKeyLastChanged) + "\"");
                       }});
    ASSERT_TRUE(PumpUntil([&] { return !run.notices.empty(); }, 60s)) << "the notice";
    EXPECT_TRUE(run.notices.back().starts_with("Die Änderung von \"b2\"")) << run.notices.back();
    EXPECT_GE(run.hub.Asked(vocab::kCmdRead, "b2"), 2) << "the read and its retry at once";

    EXPECT_TRUE(PumpUntil([&] { return run.hub.Asked(vocab::kCmdRead, "b2") >= 4; }, 60s))
        << "read again after a pause, and again";
    EXPECT_EQ(run.Name(ElementKind::kBooking, "b2"), "Buchung 2") << "the old state meanwhile";
    EXPECT_EQ(run.notices.size(), 1u) << "the notice stays";

    run.hub.Allow(1);
    EXPECT_TRUE(PumpUntil([&] { return run.Name(ElementKind::kBooking, "b2") == "Zwei neu"; }, 60s));
    EXPECT_TRUE(run.core.pushes.LaggingText().isEmpty());
    EXPECT_TRUE(PumpUntil([&] { return run.notices.back().empty(); }, 60s)) << "the notice goes";
    EXPECT_EQ(run.hub.Asked(vocab::kCmdGetIds, ""), 3) << "no list was reloaded for it";
  }
}

// A new element that can never be read: no list is reloaded for it (the
// reload is tried again quickly when it must be, so reloads would show);
// only that element is read again, each pause twice the last up to the
// longest, and the notice stays.
TEST(UnreadElements, AnElementThatCanNeverBeReadIsRetriedAloneWithGrowingPauses) {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> reads;  // of b5, as the hub got them
  Reload::Options quick_reload;
  quick_reload.retry_delay = 50ms;
  CreateLists();
  HubRun run(ShortPauses(100ms, 400ms), quick_reload);
  ASSERT_TRUE(run.Reloaded());
  run.hub.Misbehave({.prepare = [](MiniHub& hub) { hub.Put(vocab::kObjectBooking, {"b5", "", "Fuenf", "45000,5"}); },
                     .answer = [&](const PeerRequest& request, MiniHub& hub) -> Lines {
                       if (!request.Is(vocab::kCmdRead) || request.Id() != "b5") return hub.Usual(request);
                       std::lock_guard lock(mutex);
                       reads.push_back(std::chrono::steady_clock::now());
                       return {MiniHub::Refused(request, kCodeReadFailed)};
                     }});
  run.core.reload.Start();  // the operator's "Daten Aktualisieren"
  constexpr size_t kReads = 6;
  ASSERT_TRUE(PumpUntil([&] { return run.hub.Asked(vocab::kCmdRead, "b5") >= static_cast<int>(kReads); }, 60s));

  EXPECT_EQ(run.hub.Asked(vocab::kCmdGetIds, ""), 6) << "the first reload and the operator's, no more";
  EXPECT_EQ(run.hub.Asked(vocab::kCmdRead, "b1"), 1) << "no other element is read again";
  const std::chrono::milliseconds pauses[] = {100ms, 200ms, 400ms, 400ms, 400ms};
  {
    std::lock_guard lock(mutex);
    for (size_t i = 0; i + 1 < kReads; ++i) {
      EXPECT_GE(reads[i + 1] - reads[i], pauses[i]) << "before read " << i + 2;
    }
  }
  EXPECT_FALSE(run.core.state.Booking("b5"));
  ASSERT_FALSE(run.notices.empty());
  EXPECT_EQ(run.notices.size(), 1u) << "the notice never went";
  EXPECT_TRUE(run.notices.back().starts_with("Das neue Element \"b5\"")) << run.notices.back();
  EXPECT_EQ(run.core.pushes.ReadsRetrying(), 1u);
}

// ---- the notice in the window ----

// On screen the notice outlives a message's time and comes back after
// another message; it goes once the element is shown.
TEST(UnreadElements, TheWindowShowsTheNoticeUntilTheElementIsShown) {
  MiniHub hub;
  test::ScriptedPeer peer([&](test::PeerConnection& connection) { hub.Serve(connection); });
  test::StopHubOnExit stop_hub(hub);
  test::TempDir dir;
  MainWindowOptions options = test::WindowOptionsOn(peer.Port(), dir);
  options.link.connect_timeout = 1s;
  options.link.reply_timeout = kRepliesAwaited;
  options.message_lifetime = 100ms;
  options.pushes = ShortPauses(100ms, 400ms);
  auto window = std::make_unique<MainWindow>(options);
  window->show();
  auto* panel = window->findChild<QLabel*>("sbStatusMessage");
  auto* message_time = panel->findChild<QTimer*>("tStatusMessage");
  ASSERT_TRUE(PumpUntil([&] { return window->State().AllBookings().size() == 4 && !window->Reloader().Running(); },
                        60s));
  const auto b2_name = [&] { return window->State().Booking("b2")->GetText(TElement::kName); };

  hub.Misbehave({.prepare = [](MiniHub& hub) { hub.Rename(vocab::kObjectBooking, "b2", "Zwei neu"); },
                 .answer = [](const PeerRequest& request, MiniHub& hub) -> Lines {
                   if (request.Is(vocab::kCmdRead) && request.Id() == "b2" && hub.Allowed() == 0) {
                     return {MiniHub::Refused(request, kCodeReadFailed)};
                   }
                   return hub.Usual(request);
                 },
                 .stream = [](int, MiniHub& hub) -> std::string {
                   if (hub.done) return {};
                   hub.done = true;
                   return Push("\"Info=changed\" \"Object=booking\" \"ObjectId=b2\" \"LastChanged=" +
                               hub.ReadItems("booking", "b2")->Value(vocab::kKeyLastChanged) + "\"");
                 }});
  const auto noticed = [&] { return panel->text().startsWith(QStringLiteral("Die Änderung von \"b2\"")); };
  EXPECT_TRUE(PumpUntil([&] { return noticed() && !message_time->isActive() && hub.Asked(vocab::kCmdRead, "b2") >= 3; },
                        60s))
      << "past a message's time, while b2 is read again: " << panel->text().toStdString();

  window->Context().show_message("Preset gespeichert");
  EXPECT_EQ(panel->text(), "Preset gespeichert");
  EXPECT_TRUE(PumpUntil(noticed, 60s)) << "after the message the notice again";
  EXPECT_EQ(b2_name(), "Buchung 2");

  hub.Allow(1);
  ASSERT_TRUE(PumpUntil([&] { return b2_name() == "Zwei neu"; }, 60s));
  EXPECT_TRUE(PumpUntil([&] { return panel->text().isEmpty(); }, 60s)) << panel->text().toStdString();
  window.reset();
  hub.Stop();
}

}  // namespace
}  // namespace korvane
