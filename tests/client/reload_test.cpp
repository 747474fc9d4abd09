// The full reload and the push handling: against a scripted server for
// the merge rules, and with two real links to a real tunerhub for what
// another client's change does here.
#include "client/core/reload.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "client/core/client_context.h"
#include "client/core/tcp_server_link.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "support/tunerhub_process.h"
#include "tests/client/qt_app_environment.h"
#include "tests/client/recording_views.h"
#include "tests/client/scripted_link.h"
#include "tests/client/scripted_prompts.h"

namespace korvane {
namespace {

using test::RecordingViews;
using test::ScriptedLink;

// What the scripted server holds: per object word, elements in order.
struct FakeElement {
  // stamp is the LastChanged text. An empty type leaves the Type item out of read replies, as for
  // bookings.
  std::string id, type, stamp, name;
};

// Plays the server behind ScriptedLink. It answers the id, timestamp, read, conflicts and poll
// commands from the elements map, keyed by the Object item of each request.
class FakeServer {
 public:
  std::map<std::string, std::vector<FakeElement>> elements;
  std::string conflicts_count = "0";
  std::vector<std::string> conflict_pairs;
  // Setting either flag to false makes that command get no reply at all.
  bool answer_get_ids = true;
  bool answer_reads = true;

  std::optional<Reply> operator()(const ScriptedLink::Request& request) {
    const std::string object = request.items.Value(vocab::kKeyObject);
    const std::string id = request.items.Value(vocab::kKeyObjectId);
    if (request.command == vocab::kCmdGetIds) {
      if (!answer_get_ids) return std::nullopt;
      ItemList items;
      const auto& list = elements[object];
      items.SetValue(vocab::kKeyCount, std::to_string(list.size()));
      // Ids are numbered from 1 in list order, so the list order is the server order the reload
      // must follow.
      for (size_t i = 0; i < list.size(); ++i) items.SetValue(vocab::IdKey(int(i) + 1), list[i].id);
      return ScriptedLink::Ok(items);
    }
    if (request.command == vocab::kCmdGetTimestamp || request.command == vocab::kCmdRead) {
      const FakeElement* found = Find(object, id);
      // Timestamp and read requests for an id that is not in the list are refused with 404.
      if (!found) return ScriptedLink::Refused(404, "element not found");
      if (request.command == vocab::kCmdGetTimestamp) {
        return ScriptedLink::Ok(ItemList{"LastChanged=" + found->stamp});
      }
      // answer_reads affects only read. Timestamp requests are still answered.
      if (!answer_reads) return std::nullopt;
      ItemList items{"Id=" + found->id, "Name=" + found->name, "LastChanged=" + found->stamp};
      if (!found->type.empty()) items.SetValue(vocab::kKeyType, found->type);
      if (object == vocab::kObjectTuner) {
        items.SetValue("ComType", "vek");
        items.SetValue("ComPort", "1");
        // The address is the part of the id after the last underscore, for example "vek_1_12"
        // gives "12".
        items.SetValue("Address", found->id.substr(found->id.rfind('_') + 1));
      }
      return ScriptedLink::Ok(items);
    }
    if (request.command == vocab::kCmdGetConflicts) {
      ItemList items{"Count=" + conflicts_count};
      for (size_t i = 0; i < conflict_pairs.size(); ++i) items.SetValue(vocab::ConflictKey(int(i) + 1), conflict_pairs[i]);
      return ScriptedLink::Ok(items);
    }
    if (request.command == vocab::kCmdPollTuner) return ScriptedLink::Ok();
    // Any command not handled above gets no reply.
    return std::nullopt;
  }

  // Indexing elements inserts an empty list for an object word it has not seen, so Find simply
  // returns null.
  const FakeElement* Find(const std::string& object, const std::string& id) {
    for (const FakeElement& e : elements[object]) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }
};

class ReloadTest : public ::testing::Test {
 protected:
  // The global lists are created for each test and freed in TearDown, so no test sees another's
  // elements.
  void SetUp() override {
    CreateLists();
    link.responder = [this](const ScriptedLink::Request& request) { return server(request); };
  }
  void TearDown() override { FreeLists(); }

  static ElementPtr AddLocalPreset(const std::string& id, const std::string& stamp, const std::string& type = "ferolo") {
    PresetPtr preset = CreatePreset(type);
    ItemList items{"Id=" + id, "Name=local " + id, "LastChanged=" + stamp};
    preset->SetPropertyList(&items, true);
    Presets.Add(preset);
    return preset;
  }
  // Lists the element ids in the list's current order, taken from its Snapshot.
  static std::vector<std::string> Ids(ElementList& list) {
    std::vector<std::string> ids;
    for (const ElementPtr& e : list.Snapshot()) ids.push_back(e->Id());
    return ids;
  }
  // The requests of one command word, as "<command> <ObjectId>".
  std::vector<std::string> Sent(std::string_view command) const {
    std::vector<std::string> sent;
    for (const auto& r : link.requests) {
      if (r.command == command) sent.push_back(std::string(command) + " " + r.items.Value(vocab::kKeyObjectId));
    }
    return sent;
  }
  ItemList Push(std::initializer_list<std::string> items) { return ItemList(items); }

  FakeServer server;
  ScriptedLink link;
  TSettings settings;
  test::ScriptedPrompts prompts;
  // Members are built in declaration order, and context and reload take references to the members
  // above them, so this order must be kept.
  ClientContext context{link, settings, prompts};
  RecordingViews views;
  Reload reload{context, views};
};

// The server has b(2), a(1) and d(5); locally there are a(1), c(1) and d(4). Unknown b is read
// without a timestamp request. For a the stamp is still 1, so it is not read. For d the stamp has
// moved from 4 to 5, so it is read. c is not on the server and loses its row. The result follows
// the server order: b, a, d.
TEST_F(ReloadTest, MergesByIdInServerOrderRefreshingOnlyChangedElements) {
  server.elements["preset"] = {{"b", "ferolo", "2", "B"}, {"a", "ferolo", "1", "A"}, {"d", "dorvex", "5", "D"}};
  AddLocalPreset("a", "1");
  AddLocalPreset("c", "1");
  AddLocalPreset("d", "4");  // stale

  reload.FullReload();

  EXPECT_EQ(Ids(Presets), (std::vector<std::string>{"b", "a", "d"}));
  EXPECT_EQ(Sent(vocab::kCmdGetTimestamp), (std::vector<std::string>{"get timestamp a", "get timestamp d"}));
  EXPECT_EQ(Sent(vocab::kCmdRead), (std::vector<std::string>{"read b", "read d"}));
  EXPECT_EQ(FindElement("d", Presets)->GetText(TElement::kName), "D");
  EXPECT_TRUE(views.Saw("remove-row presets c"));
  EXPECT_TRUE(views.Saw("editors-reset"));
  EXPECT_TRUE(views.Saw("tree-reloaded"));
  EXPECT_EQ(views.calls.back(), "resort bookings");
  // Every Exchange lowers the pending count, clamped at 0, so the reload leaves none outstanding.
  EXPECT_EQ(link.PendingCount(), 0);
}

TEST_F(ReloadTest, AKindWithoutIdsIsLeftAsItWas) {
  AddLocalPreset("a", "1");
  // With get-ids unanswered, the local presets stay untouched.
  server.answer_get_ids = false;
  reload.FullReload();
  EXPECT_EQ(Ids(Presets), std::vector<std::string>{"a"});
  EXPECT_EQ(link.PendingCount(), 0);
}

TEST_F(ReloadTest, NewTunersGetTheirNodeAndStateAndLeftoversLoseTheirs) {
  server.elements["tuner"] = {{"vek_1_2", "dorvex", "1", "Sat"}};
  TunerPtr old_tuner = CreateTuner("ferolo");
  old_tuner->SetText(TElement::kId, "vek_1_1");
  Tuners.Add(old_tuner);
  context.selected_tuners = {old_tuner};

  reload.FullReload();

  EXPECT_TRUE(views.Saw("add-node vek_1_2"));
  // A new tuner is shown with state -1. The tuner missing from the server loses its node and is
  // dropped from the selection.
  EXPECT_TRUE(views.Saw("state vek_1_2 -1"));
  EXPECT_TRUE(views.Saw("remove-node vek_1_1"));
  EXPECT_TRUE(context.selected_tuners.empty());
  EXPECT_TRUE(std::dynamic_pointer_cast<TDorvexTuner>(FindElement("vek_1_2", Tuners)));
}

// Same id, but the type moved from ferolo to dorvex. The old object is removed once and a
// TDorvexTuner is added once in its place.
TEST_F(ReloadTest, AnElementThatChangedFamilyIsReplaced) {
  server.elements["tuner"] = {{"vek_1_5", "dorvex", "2", "Now Sat"}};
  TunerPtr fm = CreateTuner("ferolo");
  ItemList items{"Id=vek_1_5", "Name=FM", "LastChanged=1", "ComType=vek", "ComPort=1", "Address=5"};
  fm->SetPropertyList(&items, true);
  Tuners.Add(fm);

  reload.FullReload();

  auto now = FindElement("vek_1_5", Tuners);
  ASSERT_TRUE(std::dynamic_pointer_cast<TDorvexTuner>(now));
  EXPECT_EQ(now->GetText(TElement::kName), "Now Sat");
  EXPECT_EQ(views.Only("remove-node"), std::vector<std::string>{"remove-node vek_1_5"});
  EXPECT_EQ(views.Only("add-node"), std::vector<std::string>{"add-node vek_1_5"});
}

TEST_F(ReloadTest, ConflictsOfTheReloadMarkBookings) {
  server.elements["booking"] = {{"1", "", "1", "Frueh"}, {"2", "", "1", "Spaet"}};
  server.conflicts_count = "1";
  // With the pair "1,2", booking 1 counts as executed and booking 2 as not executed.
  server.conflict_pairs = {"1,2"};
  reload.FullReload();
  auto first = std::dynamic_pointer_cast<TBooking>(FindElement("1", Bookings));
  auto second = std::dynamic_pointer_cast<TBooking>(FindElement("2", Bookings));
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->GetConflictExecuted());
  EXPECT_TRUE(second->GetConflictNotExecuted());
  EXPECT_TRUE(views.Saw("repaint bookings"));
}

TEST_F(ReloadTest, ElementPushesAddChangeAndDelete) {
  server.elements["preset"] = {{"p1", "ferolo", "7", "Neu"}};
  reload.HandlePush(Push({"Info=added", "Object=preset", "ObjectId=p1", "LastChanged=7", "Type=ferolo"}));
  ASSERT_TRUE(FindElement("p1", Presets));
  EXPECT_TRUE(views.Saw("add-row presets p1"));
  EXPECT_TRUE(context.presets_changed);

  // The same stamp again (our own add coming back): nothing is read.
  link.requests.clear();
  reload.HandlePush(Push({"Info=added", "Object=preset", "ObjectId=p1", "LastChanged=7", "Type=ferolo"}));
  EXPECT_TRUE(link.requests.empty());

  server.elements["preset"][0] = {"p1", "ferolo", "8", "Geaendert"};
  // The id "P1" still finds "p1", so the id lookup ignores case.
  reload.HandlePush(Push({"Info=changed", "Object=preset", "ObjectId=P1", "LastChanged=8"}));
  EXPECT_EQ(Sent(vocab::kCmdRead), std::vector<std::string>{"read p1"});
  EXPECT_EQ(FindElement("p1", Presets)->GetText(TElement::kName), "Geaendert");

  reload.HandlePush(Push({"Info=deleted", "Object=preset", "ObjectId=p1"}));
  EXPECT_FALSE(FindElement("p1", Presets));
  EXPECT_TRUE(views.Saw("remove-row presets p1"));

  views.calls.clear();
  // Deleting an id that is already gone changes no rows but still re-sorts both grids.
  reload.HandlePush(Push({"Info=deleted", "Object=preset", "ObjectId=p1"}));
  EXPECT_EQ(views.calls, (std::vector<std::string>{"resort presets", "resort bookings"}));
}

TEST_F(ReloadTest, ATunerOrPresetPushWithoutKnownTypeMakesNothing) {
  // A tuner push without Type and a preset push with the unknown type "radio" create nothing and
  // send no request.
  reload.HandlePush(Push({"Info=added", "Object=tuner", "ObjectId=vek_1_3"}));
  reload.HandlePush(Push({"Info=added", "Object=preset", "ObjectId=x", "Type=radio"}));
  EXPECT_EQ(Tuners.Count(), 0u);
  EXPECT_EQ(Presets.Count(), 0u);
  EXPECT_TRUE(link.requests.empty());
}

TEST_F(ReloadTest, AnElementWhoseReadFailedKeepsThePushedIdAndIsRepairedLater) {
  server.elements["tuner"] = {{"vek_1_4", "ferolo", "3", "Vier"}};
  server.answer_reads = false;
  // The read gets no reply, yet the element is kept under the pushed id.
  reload.HandlePush(Push({"Info=added", "Object=tuner", "ObjectId=vek_1_4", "LastChanged=3", "Type=ferolo"}));
  ASSERT_EQ(Ids(Tuners), std::vector<std::string>{"vek_1_4"});

  server.answer_reads = true;
  // Even with the same stamp 3, this push leads to a read that fills in the name. The existing
  // element is updated rather than a second one being added.
  reload.HandlePush(Push({"Info=changed", "Object=tuner", "ObjectId=vek_1_4", "LastChanged=3"}));
  EXPECT_EQ(Ids(Tuners), std::vector<std::string>{"vek_1_4"}) << "no second element for the same id";
  EXPECT_EQ(FindElement("vek_1_4", Tuners)->GetText(TElement::kName), "Vier");
  EXPECT_TRUE(views.Saw("tuner-changed vek_1_4"));
}

TEST_F(ReloadTest, StatePushesReachKnownElementsOnly) {
  TunerPtr tuner = CreateTuner("ferolo");
  tuner->SetText(TElement::kId, "vek_1_1");
  Tuners.Add(tuner);
  auto booking = std::make_shared<TBooking>();
  booking->SetText(TElement::kId, "b1");
  Bookings.Add(booking);

  // Tuner ids match regardless of case. Pushes for unknown ids change nothing and make no view
  // call.
  reload.HandlePush(Push({"Info=tunerstate", "TunerId=VEK_1_1", "State=3"}));
  reload.HandlePush(Push({"Info=tunerstate", "TunerId=vek_9_9", "State=4"}));
  reload.HandlePush(Push({"Info=bookingstate", "BookingId=b1", "State=7"}));
  reload.HandlePush(Push({"Info=bookingstate", "BookingId=zz", "State=2"}));

  EXPECT_EQ(tuner->GetState(), 3);
  EXPECT_EQ(views.Only("state"), std::vector<std::string>{"state vek_1_1 3"});
  EXPECT_EQ(booking->GetState(), 7);
  EXPECT_EQ(views.Only("repaint"), std::vector<std::string>{"repaint bookings"});
}

TEST_F(ReloadTest, LiveValuesReachTheViewsForEveryKnownTuner) {
  for (const char* id : {"vek_1_1", "vek_1_2"}) {
    TunerPtr tuner = CreateTuner("ferolo");
    tuner->SetText(TElement::kId, id);
    Tuners.Add(tuner);
  }
  context.selected_tuners = {std::static_pointer_cast<TBaseTuner>(FindElement("vek_1_1", Tuners))};
  // The push for vek_1_2 reaches the views although only vek_1_1 is selected. The one for the
  // unknown vek_7_7 is dropped.
  reload.HandlePush(Push({"Info=changed", "Object=tuner state", "TunerId=vek_1_2", "PresetId=0",
                          "Property=frequency", "Value=9950"}));
  reload.HandlePush(Push({"Info=changed", "Object=tuner state", "TunerId=vek_7_7", "Property=frequency",
                          "Value=1"}));
  EXPECT_EQ(views.Only("live"), std::vector<std::string>{"live vek_1_2 frequency=9950"});
}

TEST_F(ReloadTest, SchupoConflictsAndOtherPushes) {
  auto booking = std::make_shared<TBooking>();
  booking->SetText(TElement::kId, "b1");
  Bookings.Add(booking);
  reload.HandlePush(Push({"Info=schupo", "Comment=14.12.2026 18:00:00: Nachrichten"}));
  // The unknown partner zz does not stop b1 from being marked.
  reload.HandlePush(Push({"Info=conflicts", "Count=1", "Conflict1=b1,zz"}));
  reload.HandlePush(Push({"Info=recalled", "Object=tuner state", "TunerId=vek_1_1", "PresetId=3"}));
  EXPECT_TRUE(views.Saw("schupo 14.12.2026 18:00:00: Nachrichten"));
  EXPECT_TRUE(booking->GetConflictExecuted());
  // Three pushes, each re-sorting both grids, give six resort calls.
  EXPECT_EQ(views.Only("resort").size(), 6u) << "every push re-sorts both grids";
}

TEST_F(ReloadTest, PollAsksTheServerOnceAndNotWhileClosing) {
  // The count is still 0 after this call. The decrement from the poll's Exchange is clamped, so
  // the count stays at 0.
  link.ChangePendingCount(0);
  reload.PollTuners();
  EXPECT_EQ(link.Commands(), std::vector<std::string>{"poll tuner"});
  EXPECT_EQ(link.PendingCount(), 0);
  // While closing, PollTuners sends nothing.
  context.closing = true;
  reload.PollTuners();
  EXPECT_EQ(link.requests.size(), 1u);
}

// ---- two real clients on a real server ----

class ReloadWithServer : public ::testing::Test {
 protected:
  // One client over a real TcpServerLink. Connecting runs the full reload and each push goes to
  // HandlePush, both through the same Reload. The handlers are set before Start so that neither
  // event is missed.
  struct Client {
    explicit Client(uint16_t port) {
      TcpServerLink::Handlers handlers;
      handlers.connected = [this] { reload.FullReload(); };
      handlers.push = [this](const ItemList& push) { reload.HandlePush(push); };
      link.SetHandlers(handlers);
      link.Start("127.0.0.1", port);
    }
    TcpServerLink link;
    TSettings settings;
    test::ScriptedPrompts prompts;
    // context and reload refer to the members declared above them, so this order must be kept.
    ClientContext context{link, settings, prompts};
    RecordingViews views;
    Reload reload{context, views};
  };

  void SetUp() override { CreateLists(); }
  void TearDown() override { FreeLists(); }

  // Runs Qt events and this client's TickNow, with a 5 ms sleep per round, until done() holds or
  // 10 seconds pass.
  template <typename Done>
  static bool PumpUntil(Client& client, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      client.link.TickNow();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The hub starts with a single ferolo preset p1 named Erstes.
  test::TunerhubProcess hub{KORVANE_TUNERHUB,
                            "[PresetList]\r\nID_1=p1\r\n"
                            "[Preset_p1]\r\nLastChanged=46000,5\r\nName=Erstes\r\nType=ferolo\r\n",
                            "PresetCount=1\r\n"};
};

TEST_F(ReloadWithServer, TheReloadAfterConnectAndAnotherClientsChangesArrive) {
  Client client(hub.Port());
  ASSERT_TRUE(PumpUntil(client, [&] { return FindElement("p1", Presets) != nullptr; }));
  EXPECT_EQ(FindElement("p1", Presets)->GetText(TElement::kName), "Erstes");

  // Another operator: a second link adds a booking and renames the preset.
  TcpServerLink other;
  other.Start("127.0.0.1", hub.Port());
  ASSERT_TRUE(PumpUntil(client, [&] {
    // PumpUntil ticks only the client's link, so the second link is ticked here.
    other.TickNow();
    return other.IsConnected();
  }));
  ItemList add{"Object=booking", "ObjectId=b7", "Name=Abendnachrichten", "PresetId=p1"};
  ASSERT_TRUE(other.SendAndWait(vocab::kCmdAdd, &add));
  // The write carries p1's current stamp from the hub's config.
  ItemList write{"Object=preset", "ObjectId=p1", "LastChanged=46000,5", "Name=Umbenannt"};
  ASSERT_TRUE(other.SendAndWait(vocab::kCmdWrite, &write));

  // Both changes reach the first client only as pushes from the hub.
  ASSERT_TRUE(PumpUntil(client, [&] {
    auto preset = FindElement("p1", Presets);
    return FindElement("b7", Bookings) && preset && preset->GetText(TElement::kName) == "Umbenannt";
  }));

  ItemList del{"Object=booking", "ObjectId=b7"};
  ASSERT_TRUE(other.SendAndWait(vocab::kCmdDel, &del));
  ASSERT_TRUE(PumpUntil(client, [&] { return FindElement("b7", Bookings) == nullptr; }));
}

}  // namespace
}  // namespace korvane
