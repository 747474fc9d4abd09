// The full reload and the push handling: against a scripted server for
// the merge rules, and with two real links to a real tunerhub for what
// another client's change does here.
#include "client/core/reload.h"

#include "client/core/push_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/tcp_server_link.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "support/tunerhub_process.h"
#include "tests/client/support/await.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/state_recorder.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/widget_driver.h"
#include "client/tree/tuner_tree.h"

namespace korvane {
namespace {

using test::StateRecorder;
using test::ScriptedLink;

// What the scripted server holds: per object word, elements in order.
struct FakeElement {
  // `type` is the family word, left empty for bookings so that their read replies carry no Type.
  // `stamp` is the LastChanged value.
  std::string id, type, stamp, name;
};

// Stands in for the server behind a ScriptedLink, answering get ids, get timestamp, read, get
// conflicts and poll tuner from `elements`. Returning std::nullopt means no answer comes, which
// the tests use for a server that stays silent.
class FakeServer {
 public:
  // Keyed by object word ("preset", "tuner", "booking"). The vector's order is the server order
  // that the reload's merge must follow.
  std::map<std::string, std::vector<FakeElement>> elements;
  // Kept as text and put verbatim into "Count=", so a test can set any count.
  std::string conflicts_count = "0";
  std::vector<std::string> conflict_pairs;
  // When false, get ids goes unanswered, which must leave the local list as it was.
  bool answer_get_ids = true;
  // When false, only reads go unanswered. Timestamps are still answered, so the reload can still
  // find which elements changed.
  bool answer_reads = true;
  // Read replies for one id that carry another id (a confused server).
  std::map<std::string, std::string> read_names;

  std::optional<Reply> operator()(const ScriptedLink::Request& request) {
    const std::string object = request.items.Value(vocab::kKeyObject);
    const std::string id = request.items.Value(vocab::kKeyObjectId);
    if (request.command == vocab::kCmdGetIds) {
      if (!answer_get_ids) return std::nullopt;
      ItemList items;
      // operator[] adds an empty list for an object word no test filled, so such a kind answers
      // Count=0.
      const auto& list = elements[object];
      items.SetValue(vocab::kKeyCount, std::to_string(list.size()));
      // Ids are numbered from 1 in list order, the order the merge test expects back.
      for (size_t i = 0; i < list.size(); ++i) items.SetValue(vocab::IdKey(int(i) + 1), list[i].id);
      return ScriptedLink::Ok(items);
    }
    if (request.command == vocab::kCmdGetTimestamp || request.command == vocab::kCmdRead) {
      const FakeElement* found = Find(object, id);
      // A missing element answers 404 for both timestamp and read. A retried read that gets this
      // 404 ends its retry and drops the element.
      if (!found) return ScriptedLink::Refused(404, "element not found");
      if (request.command == vocab::kCmdGetTimestamp) {
        return ScriptedLink::Ok(ItemList{"LastChanged=" + found->stamp});
      }
      if (!answer_reads) return std::nullopt;
      // A read reply normally names the id asked for. `read_names` lets a test make it name
      // another element.
      const std::string named = read_names.count(id) ? read_names[id] : found->id;
      ItemList items{"Id=" + named, "Name=" + found->name, "LastChanged=" + found->stamp};
      if (!found->type.empty()) items.SetValue(vocab::kKeyType, found->type);
      // Tuner replies carry the connection fields. The address is the id's part after its last
      // underscore, so "vek_1_12" gives "12".
      if (object == vocab::kObjectTuner) {
        items.SetValue("ComType", "vek");
        items.SetValue("ComPort", "1");
        items.SetValue("Address", found->id.substr(found->id.rfind('_') + 1));
      }
      return ScriptedLink::Ok(items);
    }
    if (request.command == vocab::kCmdGetConflicts) {
      ItemList items{"Count=" + conflicts_count};
      // Each pair, such as "1,2", goes under ConflictKey(1), ConflictKey(2) and so on.
      for (size_t i = 0; i < conflict_pairs.size(); ++i) items.SetValue(vocab::ConflictKey(int(i) + 1), conflict_pairs[i]);
      return ScriptedLink::Ok(items);
    }
    if (request.command == vocab::kCmdPollTuner) return ScriptedLink::Ok();
    return std::nullopt;
  }

  // A linear search. The pointer points into the map's vector and holds only until that list is
  // changed.
  const FakeElement* Find(const std::string& object, const std::string& id) {
    for (const FakeElement& e : elements[object]) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }
};

// Reload and PushHandler share one scripted link and one DeskState, and the recorder logs every
// change the state reports. Members are built in declaration order, so `reload` must stay after
// `link` and `state`, and `pushes` after `reload`.
class ReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CreateLists builds the global Presets, Tuners and Bookings lists, which TearDown frees
    // again, so every test starts with them empty.
    CreateLists();
    // Tests that replace the responder still pass every other request on to `server`.
    link.responder = [this](const ScriptedLink::Request& request) { return server(request); };
  }
  void TearDown() override { FreeLists(); }

  // A preset known locally before the reload. Its name "local <id>" shows whether the reload read
  // it again.
  static ElementPtr AddLocalPreset(const std::string& id, const std::string& stamp, const std::string& type = "ferolo") {
    PresetPtr preset = CreatePreset(type);
    ItemList items{"Id=" + id, "Name=local " + id, "LastChanged=" + stamp};
    preset->SetPropertyList(&items, true);
    Presets.Add(preset);
    return preset;
  }
  // Ids in list order, taken from a snapshot of the list.
  static std::vector<std::string> Ids(ElementList& list) {
    std::vector<std::string> ids;
    for (const ElementPtr& e : list.Snapshot()) ids.push_back(e->Id());
    return ids;
  }
  // The requests of one command word, as "<command> <ObjectId>".
  std::vector<std::string> Sent(std::string_view command) const {
    // Each entry reads "<command> <ObjectId>", such as "read p1", in the order the requests were
    // sent.
    std::vector<std::string> sent;
    for (const auto& r : link.requests) {
      if (r.command == command) sent.push_back(std::string(command) + " " + r.items.Value(vocab::kKeyObjectId));
    }
    return sent;
  }
  // Awaits the reload coroutine. It is true when all lists were read, even if some single reads
  // failed.
  bool FullReload() { return test::Await(reload.FullReload()); }
  // The server pushes these, and the handler applies what is queued.
  void Push(std::initializer_list<std::string> items) {
    link.Push(ItemList(items));
    // Work applies only what is queued now. Tests that need several pushes waiting together call
    // link.Push directly and then Work once.
    pushes.Work();
  }

  // Reads that failed are tried again soon.
  static PushHandler::Options PushOptions() {
    // Short pauses between retries, so PumpUntil sees retried reads finish well inside its bound.
    PushHandler::Options options;
    options.reads.first_pause = std::chrono::milliseconds(50);
    options.reads.longest_pause = std::chrono::milliseconds(200);
    return options;
  }
  // The status-bar text naming the elements not yet read; it is empty when nothing lags.
  QString Lagging() const { return pushes.LaggingText(); }

  FakeServer server;
  ScriptedLink link;
  DeskState state;
  StateRecorder seen{state};
  Reload reload{link, state};
  PushHandler pushes{link, state, reload, PushOptions()};
};

// The server order is b, a, d. Local a has the same stamp, c is unknown to the server, and d holds
// stamp 4 against the server's 5.
TEST_F(ReloadTest, MergesByIdInServerOrderRefreshingOnlyChangedElements) {
  server.elements["preset"] = {{"b", "ferolo", "2", "B"}, {"a", "ferolo", "1", "A"}, {"d", "dorvex", "5", "D"}};
  AddLocalPreset("a", "1");
  AddLocalPreset("c", "1");
  AddLocalPreset("d", "4");  // stale

  EXPECT_TRUE(FullReload());

  EXPECT_EQ(Ids(Presets), (std::vector<std::string>{"b", "a", "d"}));
  // Timestamps are asked only for ids known locally. a's stamp matches, so only d is read again; b
  // is new and read at once; c is dropped.
  EXPECT_EQ(Sent(vocab::kCmdGetTimestamp), (std::vector<std::string>{"get timestamp a", "get timestamp d"}));
  EXPECT_EQ(Sent(vocab::kCmdRead), (std::vector<std::string>{"read b", "read d"}));
  EXPECT_EQ(FindElement("d", Presets)->GetText(TElement::kName), "D");
  // Each list is replaced in a single step, tuner then preset then booking, and the conflicts come
  // last.
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"reloaded tuner", "reloaded preset", "reloaded booking", "conflicts"}))
      << "each list changes in one step, the conflicts last";
  // A count of 0 shows that every request the reload sent was answered.
  EXPECT_EQ(link.PendingCount(), 0);
}

TEST_F(ReloadTest, AKindWithoutIdsIsLeftAsItWasAndTheReloadIsTriedAgain) {
  AddLocalPreset("a", "1");
  server.answer_get_ids = false;
  std::vector<QString> notices;
  QObject::connect(&reload, &Reload::notice, [&](const QString& text) { notices.push_back(text); });
  // A kind whose ids do not come makes the whole reload false and gives one notice. The local list
  // stays as it was.
  EXPECT_FALSE(FullReload());
  EXPECT_EQ(Ids(Presets), std::vector<std::string>{"a"}) << "no answer is no empty list";
  EXPECT_EQ(notices.size(), 1u);

  server.answer_get_ids = true;
  // The reload is retried by itself. The 60-second bound leaves room for its pause.
  ASSERT_TRUE(test::PumpUntil([&] { return Presets.Count() == 0; }, std::chrono::seconds(60)))
      << "the retry brings the server's (empty) list";
}

// A read that names another element is refused for the one asked for: the
// client never ends up with two elements of one id.
TEST_F(ReloadTest, AReadReplyForAnotherElementIsNotTakenForTheOneAsked) {
  server.elements["booking"] = {{"b1", "", "1", "Eins"}, {"b2", "", "1", "Zwei"}};
  // b2's read reply names b1, so b2 is refused and b1 stays the only element with that id.
  server.read_names["b2"] = "b1";
  EXPECT_TRUE(FullReload()) << "the lists were read";
  EXPECT_EQ(Ids(Bookings), std::vector<std::string>{"b1"});
  EXPECT_EQ(state.Booking("b1")->GetText(TElement::kName), "Eins");
  EXPECT_EQ(pushes.ReadsRetrying(), 1u) << "b2 was not read: it is read again on its own";
  EXPECT_TRUE(Lagging().contains("\"b2\""));
}

// What the reload could not read is read again element by element, not by
// reloading everything; the notice goes once all of it has come.
TEST_F(ReloadTest, WhatTheReloadCouldNotReadIsReadAgainOnItsOwn) {
  server.elements["preset"] = {{"p1", "ferolo", "1", "Eins"}, {"p2", "dorvex", "1", "Zwei"}};
  AddLocalPreset("p2", "0");  // known, in an older state
  // Timestamps are still answered, so p2's stale stamp is seen but its read fails. p1 is new, so
  // it cannot be made at all.
  server.answer_reads = false;
  EXPECT_TRUE(FullReload());
  EXPECT_EQ(Ids(Presets), std::vector<std::string>{"p2"}) << "p1 is left out, p2 keeps what it had";
  EXPECT_EQ(state.Preset("p2")->GetText(TElement::kName), "local p2");
  EXPECT_EQ(pushes.ReadsRetrying(), 2u);
  // The lagging text counts the waiting elements, here "2 Elemente".
  EXPECT_TRUE(Lagging().startsWith("2 Elemente"));

  server.answer_reads = true;
  ASSERT_TRUE(test::PumpUntil([&] { return pushes.ReadsRetrying() == 0; }));
  // p1 comes through its retry and is appended after p2 rather than placed in server order.
  EXPECT_EQ(Ids(Presets), (std::vector<std::string>{"p2", "p1"}));
  EXPECT_EQ(state.Preset("p2")->GetText(TElement::kName), "Zwei");
  EXPECT_TRUE(Lagging().isEmpty());
  // Three get ids, one per kind, show that the retries read single elements and never reloaded
  // everything.
  EXPECT_EQ(Sent(vocab::kCmdGetIds).size(), 3u) << "one reload only";
}

// A retry ends when the element is read by a reload, deleted by a push, or
// answered 404 (the server has none).
TEST_F(ReloadTest, RetriesEndWithAReloadADeleteOrA404) {
  server.elements["preset"] = {{"p1", "ferolo", "2", "Eins"}, {"p2", "ferolo", "2", "Zwei"},
                               {"p3", "ferolo", "2", "Drei"}};
  for (const char* id : {"p1", "p2", "p3"}) AddLocalPreset(id, "1");
  server.answer_reads = false;
  for (const char* id : {"p1", "p2", "p3"}) {
    // Server stamp 2 against local stamp 1 makes each push read, and each failed read starts a
    // retry.
    Push({"Info=changed", "Object=preset", std::string("ObjectId=") + id, "LastChanged=2"});
  }
  ASSERT_EQ(pushes.ReadsRetrying(), 3u);

  Push({"Info=deleted", "Object=preset", "ObjectId=p1"});
  EXPECT_EQ(pushes.ReadsRetrying(), 2u) << "deleted";

  // p2 is gone from the server, so its next retry gets 404 and the preset is removed locally.
  server.elements["preset"] = {{"p3", "ferolo", "2", "Drei"}};  // p2 is gone on the server too
  ASSERT_TRUE(test::PumpUntil([&] { return !state.Preset("p2"); })) << "its retry is answered 404";
  EXPECT_EQ(pushes.ReadsRetrying(), 1u);

  server.answer_reads = true;
  EXPECT_TRUE(FullReload());
  EXPECT_EQ(pushes.ReadsRetrying(), 0u) << "the reload read p3";
  EXPECT_EQ(state.Preset("p3")->GetText(TElement::kName), "Drei");
  EXPECT_TRUE(Lagging().isEmpty());
}

// "Count" counts only the ids the line holds, however large the number.
TEST_F(ReloadTest, AHugeCountCountsOnlyTheIdsTheReplyHolds) {
  // Count claims 2147483647 ids, but only ID1 and ID2 follow. The reload must take just those two.
  link.responder = [this](const ScriptedLink::Request& request) -> std::optional<Reply> {
    if (request.command == vocab::kCmdGetIds && request.items.Value(vocab::kKeyObject) == "preset") {
      return ScriptedLink::Ok(ItemList{"Count=2147483647", "ID1=a", "ID2=b"});
    }
    return server(request);
  };
  server.elements["preset"] = {{"a", "ferolo", "1", "A"}, {"b", "ferolo", "1", "B"}};
  EXPECT_TRUE(FullReload());
  EXPECT_EQ(Ids(Presets), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ReloadTest, NewTunersComeAndLeftoversGoAlsoFromTheSelection) {
  server.elements["tuner"] = {{"vek_1_2", "dorvex", "1", "Sat"}};
  TSettings settings;
  test::ScriptedPrompts prompts;
  // The tree and the selection both hang on this context. The reload must drop the removed tuner
  // from both.
  ClientContext context{link, state, settings, prompts};
  TunerTree tree(context);
  TunerPtr old_tuner = CreateTuner("ferolo");
  old_tuner->SetText(TElement::kId, "vek_1_1");
  // vek_1_1 is known locally but absent from the server, so the reload removes it.
  state.Put(ElementKind::kTuner, old_tuner);
  context.selected_tuners = {old_tuner};

  EXPECT_TRUE(FullReload());

  // The tuner is made from the read's Type, "dorvex", so it must be a TDorvexTuner.
  EXPECT_TRUE(state.Tuner("vek_1_2") && std::dynamic_pointer_cast<TDorvexTuner>(state.Tuner("vek_1_2")));
  EXPECT_FALSE(state.Tuner("vek_1_1"));
  EXPECT_TRUE(context.selected_tuners.empty());
  EXPECT_TRUE(tree.FindTunerNode(state.Tuner("vek_1_2")));
  EXPECT_FALSE(tree.FindTunerNode(old_tuner));
}

TEST_F(ReloadTest, AnElementThatChangedFamilyIsReplaced) {
  server.elements["tuner"] = {{"vek_1_5", "dorvex", "2", "Now Sat"}};
  TunerPtr fm = CreateTuner("ferolo");
  // Local FM tuner with stamp 1. The server holds the same id as a satellite tuner with stamp 2.
  ItemList items{"Id=vek_1_5", "Name=FM", "LastChanged=1", "ComType=vek", "ComPort=1", "Address=5"};
  fm->SetPropertyList(&items, true);
  Tuners.Add(fm);

  EXPECT_TRUE(FullReload());

  auto now = state.Tuner("vek_1_5");
  ASSERT_TRUE(std::dynamic_pointer_cast<TDorvexTuner>(now));
  EXPECT_EQ(now->GetText(TElement::kName), "Now Sat");
  // The old object is replaced by one of the new family, not added beside it.
  EXPECT_EQ(Tuners.Count(), 1u);
}

TEST_F(ReloadTest, ConflictsOfTheReloadMarkBookings) {
  server.elements["booking"] = {{"1", "", "1", "Frueh"}, {"2", "", "1", "Spaet"}};
  server.conflicts_count = "1";
  // In the pair "1,2", booking 1 is marked executed and booking 2 not executed.
  server.conflict_pairs = {"1,2"};
  EXPECT_TRUE(FullReload());
  auto first = state.Booking("1");
  auto second = state.Booking("2");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->GetConflictExecuted());
  EXPECT_TRUE(second->GetConflictNotExecuted());
  EXPECT_TRUE(seen.Saw("conflicts"));
}

// ---- pushes ----

TEST_F(ReloadTest, ElementPushesAddChangeAndDelete) {
  server.elements["preset"] = {{"p1", "ferolo", "7", "Neu"}};
  // An added element is read before it is made, so its name comes from the server.
  Push({"Info=added", "Object=preset", "ObjectId=p1", "LastChanged=7", "Type=ferolo"});
  ASSERT_TRUE(state.Preset("p1"));
  EXPECT_TRUE(seen.Saw("added preset p1"));

  // The same stamp again (our own add coming back): nothing is read.
  link.requests.clear();
  // The stamp matches the one already held, so no request is sent.
  Push({"Info=added", "Object=preset", "ObjectId=p1", "LastChanged=7", "Type=ferolo"});
  EXPECT_TRUE(link.requests.empty());

  server.elements["preset"][0] = {"p1", "ferolo", "8", "Geaendert"};
  // "P1" finds p1: ids are matched without regard to case.
  Push({"Info=changed", "Object=preset", "ObjectId=P1", "LastChanged=8"});
  EXPECT_EQ(Sent(vocab::kCmdRead), std::vector<std::string>{"read p1"});
  EXPECT_EQ(state.Preset("p1")->GetText(TElement::kName), "Geaendert");
  EXPECT_TRUE(seen.Saw("changed preset p1"));

  Push({"Info=deleted", "Object=preset", "ObjectId=p1"});
  EXPECT_FALSE(state.Preset("p1"));
  EXPECT_TRUE(seen.Saw("removed preset p1"));

  seen.calls.clear();
  // Deleting an element that is already gone reports nothing.
  Push({"Info=deleted", "Object=preset", "ObjectId=p1"});
  EXPECT_TRUE(seen.calls.empty());
}

// Repeated changes of one element that wait in the queue are one read.
TEST_F(ReloadTest, ChangesOfOneElementWaitingTogetherAreReadOnce) {
  server.elements["preset"] = {{"p1", "ferolo", "9", "Neu"}};
  AddLocalPreset("p1", "1");
  // With defer on, requests wait unanswered until AnswerDeferred, so all eight pushes queue behind
  // a single read.
  link.defer = true;
  for (int stamp = 2; stamp <= 9; ++stamp) {
    link.Push(ItemList{"Info=changed", "Object=preset", "ObjectId=p1", "LastChanged=" + std::to_string(stamp)});
  }
  pushes.Work();
  EXPECT_EQ(link.Deferred(), 1u);
  link.AnswerDeferred();
  EXPECT_EQ(Sent(vocab::kCmdRead), std::vector<std::string>{"read p1"});
  // The one read brings stamp 9, the newest of the queued changes, so no second read is sent.
  EXPECT_EQ(state.Preset("p1")->GetText(TElement::kLastChanged), "9");
  EXPECT_EQ(link.Deferred(), 0u) << "the newest change was in that read: none follows";
}

// A push of a Type of no family makes nothing; one without a Type is read,
// and the read's Type tells the family.
TEST_F(ReloadTest, ATunerOrPresetOfNoFamilyIsNeverMade) {
  server.elements["tuner"] = {{"vek_1_3", "radio", "1", "Radio"}};
  // A Type of no family makes nothing, without even a read.
  Push({"Info=added", "Object=preset", "ObjectId=x", "Type=radio"});
  EXPECT_TRUE(link.requests.empty());
  // A push without a Type is read. The reply's Type "radio" is no family, so nothing is made and
  // no retry starts.
  Push({"Info=changed", "Object=tuner", "ObjectId=vek_1_3", "LastChanged=1"});
  EXPECT_EQ(Sent(vocab::kCmdRead), std::vector<std::string>{"read vek_1_3"});
  EXPECT_EQ(Tuners.Count(), 0u);
  EXPECT_EQ(Presets.Count(), 0u);
  EXPECT_EQ(pushes.ReadsRetrying(), 0u) << "nothing to try again";
}

// An element whose data could not be read is never shown without it: the
// read is tried once more, then the element is left out and the status bar
// says so until it is read; the next push for it reads it at once.
TEST_F(ReloadTest, ANewElementWhoseReadFailsIsLeftOutUntilItCanBeRead) {
  server.elements["tuner"] = {{"vek_1_4", "ferolo", "3", "Vier"}};
  server.answer_reads = false;
  Push({"Info=added", "Object=tuner", "ObjectId=vek_1_4", "LastChanged=3", "Type=ferolo"});
  // The failed read is tried once more right away, then the new tuner is left out.
  EXPECT_EQ(Sent(vocab::kCmdRead), (std::vector<std::string>{"read vek_1_4", "read vek_1_4"}));
  EXPECT_TRUE(Ids(Tuners).empty()) << "no nameless tuner";
  EXPECT_TRUE(Lagging().startsWith("Das neue Element \"vek_1_4\""));

  server.answer_reads = true;
  // Any later push for a left-out element reads it at once, without waiting for the retry pause.
  Push({"Info=changed", "Object=tuner", "ObjectId=vek_1_4", "LastChanged=3"});
  EXPECT_EQ(Ids(Tuners), std::vector<std::string>{"vek_1_4"});
  EXPECT_EQ(state.Tuner("vek_1_4")->GetText(TElement::kName), "Vier");
  EXPECT_TRUE(Lagging().isEmpty());
}

TEST_F(ReloadTest, StatePushesReachKnownElementsOnly) {
  TunerPtr tuner = CreateTuner("ferolo");
  tuner->SetText(TElement::kId, "vek_1_1");
  Tuners.Add(tuner);
  auto booking = std::make_shared<TBooking>();
  booking->SetText(TElement::kId, "b1");
  Bookings.Add(booking);

  // The tuner is found despite the upper-case id. Pushes for the unknown ids vek_9_9 and zz change
  // nothing and are not recorded.
  Push({"Info=tunerstate", "TunerId=VEK_1_1", "State=3"});
  Push({"Info=tunerstate", "TunerId=vek_9_9", "State=4"});
  Push({"Info=bookingstate", "BookingId=b1", "State=7"});
  Push({"Info=bookingstate", "BookingId=zz", "State=2"});

  EXPECT_EQ(tuner->GetState(), 3);
  EXPECT_EQ(booking->GetState(), 7);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"state vek_1_1 3", "booking-state b1"}));
}

// A tuner's state that comes while the tuner is still being read is not
// lost: the tuner takes it when it arrives.
TEST_F(ReloadTest, AnElementThatCameWhileTheReloadWasReadingKeepsItsObjectAndTakesTheRead) {
  server.elements["preset"] = {{"p1", "ferolo", "2", "Vom Server"}, {"p2", "ferolo", "1", "Zwei"}};
  // p1 has been read and made when the operator's own p1 arrives.
  ElementPtr own;
  // The first time p2 is requested, an object of the operator's own with id p1 enters the state
  // while the reload is still running.
  link.responder = [&](const ScriptedLink::Request& request) -> std::optional<Reply> {
    if (request.command == vocab::kCmdRead && request.items.Value(vocab::kKeyObjectId) == "p2" && !own) {
      own = CreatePreset("ferolo");
      ItemList items{"Id=p1", "Name=eigenes", "LastChanged=1"};
      own->SetPropertyList(&items, true);
      state.Put(ElementKind::kPreset, own);
    }
    return server(request);
  };
  EXPECT_TRUE(FullReload());
  ASSERT_TRUE(own);
  // The reload keeps that object rather than its own and copies the read's name and stamp into it.
  EXPECT_EQ(state.Preset("p1"), own);
  EXPECT_EQ(own->GetText(TElement::kName), "Vom Server");
  EXPECT_EQ(own->GetText(TElement::kLastChanged), "2");
}

TEST_F(ReloadTest, AStateForATunerStillBeingReadIsAppliedWhenItCame) {
  server.elements["tuner"] = {{"vek_1_6", "ferolo", "1", "Sechs"}};
  link.defer = true;
  // Both pushes queue before Work. The read for the add is held back, so the state push arrives
  // before the tuner exists.
  link.Push(ItemList{"Info=added", "Object=tuner", "ObjectId=vek_1_6", "LastChanged=1", "Type=ferolo"});
  link.Push(ItemList{"Info=tunerstate", "TunerId=vek_1_6", "State=0"});
  pushes.Work();
  EXPECT_FALSE(state.Tuner("vek_1_6"));
  link.AnswerDeferred();
  ASSERT_TRUE(state.Tuner("vek_1_6"));
  // The held state is applied once the deferred read has made the tuner.
  EXPECT_EQ(state.Tuner("vek_1_6")->GetState(), 0);
}

TEST_F(ReloadTest, LiveValuesReachTheViewsForEveryKnownTuner) {
  for (const char* id : {"vek_1_1", "vek_1_2"}) {
    TunerPtr tuner = CreateTuner("ferolo");
    tuner->SetText(TElement::kId, id);
    Tuners.Add(tuner);
  }
  Push({"Info=changed", "Object=tuner state", "TunerId=vek_1_2", "PresetId=0", "Property=frequency", "Value=9950"});
  // vek_7_7 is unknown, so only the first push reaches the views.
  Push({"Info=changed", "Object=tuner state", "TunerId=vek_7_7", "Property=frequency", "Value=1"});
  EXPECT_EQ(seen.calls, std::vector<std::string>{"live vek_1_2 frequency=9950"});
}

TEST_F(ReloadTest, SchupoConflictsAndOtherPushes) {
  auto booking = std::make_shared<TBooking>();
  booking->SetText(TElement::kId, "b1");
  Bookings.Add(booking);
  // A schupo push is recorded as an alert carrying its Comment text.
  Push({"Info=schupo", "Comment=14.12.2026 18:00:00: Nachrichten"});
  // b1 is marked even though its partner zz is unknown.
  Push({"Info=conflicts", "Count=1", "Conflict1=b1,zz"});
  // A recalled push makes no recorded change.
  Push({"Info=recalled", "Object=tuner state", "TunerId=vek_1_1", "PresetId=3"});
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"alert 14.12.2026 18:00:00: Nachrichten", "conflicts"}));
  EXPECT_TRUE(booking->GetConflictExecuted());
}

// Past its bound the queue is dropped and a full reload brings the truth:
// nothing is lost and memory stays bounded.
TEST_F(ReloadTest, AnOverflowingPushQueueGivesAFullReload) {
  server.elements["preset"] = {{"p1", "ferolo", "1", "Eins"}};
  // With the bound at 100, the thousand pushes overflow the queue, which then holds at most 100.
  link.SetPushBound(100);
  for (int i = 0; i < 1000; ++i) link.Push(ItemList{"Info=changed", "Object=preset", "ObjectId=p1", "LastChanged=x"});
  EXPECT_LE(link.QueuedPushes(), 100u);
  // Work finds the overflow and starts a full reload instead of applying the queue.
  pushes.Work();
  ASSERT_TRUE(test::PumpUntil([&] { return state.Preset("p1") != nullptr && link.QueuedPushes() == 0; }))
      << "the reload, then the pushes that came after the overflow";
  // Three get ids mean exactly one reload, one request per kind.
  EXPECT_EQ(Sent(vocab::kCmdGetIds).size(), 3u);
}

// Pushes wait while a full reload runs, and follow it.
TEST_F(ReloadTest, PushesWaitForTheReload) {
  server.elements["preset"] = {{"p1", "ferolo", "1", "Eins"}};
  bool pushed = false;
  // During the reload's first get ids, a delete is pushed and Work is called while the reload is
  // still running.
  link.responder = [&](const ScriptedLink::Request& request) -> std::optional<Reply> {
    if (request.command == vocab::kCmdGetIds && !pushed) {
      pushed = true;
      link.Push(ItemList{"Info=deleted", "Object=preset", "ObjectId=p1"});
      pushes.Work();  // too early: the reload is under way
    }
    return server(request);
  };
  EXPECT_TRUE(FullReload());
  // The delete is held back, so p1 is still present when the reload ends.
  EXPECT_TRUE(state.Preset("p1"));
  ASSERT_TRUE(test::PumpUntil([&] { return !state.Preset("p1"); })) << "the delete follows the reload";
}

TEST_F(ReloadTest, PollAsksTheServerAndNothingWhileDown) {
  // One poll request goes out and is answered. Once the link is down, a poll sends nothing at all.
  reload.PollTuners();
  EXPECT_EQ(link.Commands(), std::vector<std::string>{"poll tuner"});
  EXPECT_EQ(link.PendingCount(), 0);
  link.connected = false;
  reload.PollTuners();
  EXPECT_EQ(link.requests.size(), 1u);
}

// ---- two real clients on a real server ----

class ReloadWithServer : public ::testing::Test {
 protected:
  struct Client {
    // Each client's link starts connecting to the hub as soon as it is built.
    explicit Client(uint16_t port) { core.link.Start("127.0.0.1", port); }
    test::DeskCore core;
  };

  void SetUp() override { CreateLists(); }
  void TearDown() override { FreeLists(); }

  // Pumps the events and ticks the given client's link until `done` holds.
  template <typename Done>
  static bool PumpUntil(Client& client, Done done) {
    return test::PumpTicking(client.core.link, done);
  }

  // The hub starts with stored data holding one FM preset p1 named "Erstes".
  test::TunerhubProcess hub{KORVANE_TUNERHUB,
                            "[PresetList]\r\nID_1=p1\r\n"
                            "[Preset_p1]\r\nLastChanged=46000,5\r\nName=Erstes\r\nType=ferolo\r\n",
                            "PresetCount=1\r\n"};
};

TEST_F(ReloadWithServer, TheReloadAfterConnectAndAnotherClientsChangesArrive) {
  Client client(hub.Port());
  // Connecting runs the first reload, which brings p1 with the hub's name.
  ASSERT_TRUE(PumpUntil(client, [&] { return FindElement("p1", Presets) != nullptr; }));
  EXPECT_EQ(FindElement("p1", Presets)->GetText(TElement::kName), "Erstes");

  // Another operator: a second link adds a booking and renames the preset.
  TcpServerLink other;
  other.Start("127.0.0.1", hub.Port());
  // The second link is ticked inside the pump, so it connects while the client's link runs.
  ASSERT_TRUE(PumpUntil(client, [&] {
    other.TickNow();
    return other.IsConnected();
  }));
  ItemList add{"Object=booking", "ObjectId=b7", "Name=Abendnachrichten", "PresetId=p1"};
  ASSERT_TRUE(test::Await(other.SendAndWait(std::string(vocab::kCmdAdd), add)));
  // The write carries the LastChanged value the hub already holds for p1.
  ItemList write{"Object=preset", "ObjectId=p1", "LastChanged=46000,5", "Name=Umbenannt"};
  ASSERT_TRUE(test::Await(other.SendAndWait(std::string(vocab::kCmdWrite), write)));

  // Both changes reach this client only as pushes from the hub.
  ASSERT_TRUE(PumpUntil(client, [&] {
    auto preset = FindElement("p1", Presets);
    return FindElement("b7", Bookings) && preset && preset->GetText(TElement::kName) == "Umbenannt";
  }));

  ItemList del{"Object=booking", "ObjectId=b7"};
  ASSERT_TRUE(test::Await(other.SendAndWait(std::string(vocab::kCmdDel), del)));
  ASSERT_TRUE(PumpUntil(client, [&] { return FindElement("b7", Bookings) == nullptr; }));
}

}  // namespace
}  // namespace korvane
