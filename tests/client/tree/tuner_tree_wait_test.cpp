// The tuner tree while its flows await the server: on a scripted link whose
// replies come only when the test lets them, each flow (add, edit, delete,
// block, copy, paste, and the address-range scan) leaves the window
// turning, keeps its entries off, shows the busy cursor and starts no
// second flow on a second trigger; and a tuner that another operator
// deletes meanwhile (its push is applied while the flow waits) is left
// alone when the reply comes.
#include "client/tree/tuner_tree.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/push_handler.h"
#include "client/core/reload.h"
#include "client/tree/scan_dialog.h"
#include "client/tree/tuner_properties_dialog.h"
#include "model/global_lists.h"
#include "model/interface_factory.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/tuner_tree_client.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using test::ScriptedLink;

// The entries whose action awaits the server.
const char* const kFlowEntries[] = {"pmTunerFunctionFeroloAdd", "pmTunerFunctionDorvexAdd", "pmTunerFunctionEdit",
                                    "pmTunerFunctionDelete",    "pmTunerFunctionBlock",     "pmTunerFunctionCopy",
                                    "pmTunerFunctionPaste"};

TunerPtr BusTuner(int address, const std::string& name) {
  TunerPtr tuner = CreateTuner("ferolo");
  tuner->SetInterface(NewVEKInterface(1, address));
  tuner->SetText(TElement::kId, tuner->GetInterface()->GetAddressId());
  tuner->SetText(TElement::kName, name);
  tuner->SetText(TElement::kLastChanged, "1");
  return tuner;
}

ItemList Deleted(const std::string& id) { return ItemList{"Info=deleted", "Object=tuner", "ObjectId=" + id}; }

// The boxes of a save of the properties dialog that the server refused.
const std::string kChangedMeanwhile =
    "warn: Der Tuner wurde inzwischen von einem anderen Bediener geändert.\n"
    "Ihre Änderungen wurden nicht gespeichert; die Tunerliste zeigt jetzt den aktuellen Stand.\n"
    "Der Dialog zeigt den aktuellen Stand mit Ihren Änderungen: OK speichert sie, Abbrechen verwirft sie.";
const std::string kChangedUnread =
    "warn: Der Tuner wurde inzwischen von einem anderen Bediener geändert.\n"
    "Ihre Änderungen wurden nicht gespeichert; der aktuelle Stand des Tuners konnte nicht gelesen werden.\n"
    "Der Dialog zeigt wieder Ihre Eingaben: OK liest den Tuner erneut und speichert dann Ihre Änderungen, "
    "Abbrechen verwirft sie.";
const std::string kDeletedMeanwhile =
    "warn: Der Tuner wurde inzwischen von einem anderen Bediener gelöscht.\n"
    "Ihre Änderungen wurden nicht gespeichert.";

bool BusyCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::BusyCursor;
}

class TunerTreeWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    context.updating = false;
    context.show_message = [this](const std::string& text) { messages.push_back(text); };
    context.show_saved = [this](const TElement& element) { saved.push_back(element.Id()); };
    test::RecordTreeNews(tree, told);
    tree.SetDialogRunner([this](TunerPropertiesDialog& dialog) {
      ++dialogs_shown;
      if (dialog.CurrentId().empty()) {
        dialog.findChild<QSpinBox*>("edAddressVEKAddress")->setValue(16);
        dialog.findChild<QLineEdit*>("edName")->setText(QStringLiteral("Studio D"));
      }
      return true;
    });
    scan.SetDialogRunner([](ScanDialog&) { return true; });
    link.responder = [this](const ScriptedLink::Request& request) { return Answer(request); };
    window.resize(300, 400);
    tree.resize(300, 400);
    window.show();
    Reset();
  }
  void TearDown() override { FreeLists(); }

  // Three tuners as the reload would bring them; nothing recorded yet.
  void Reset() {
    state.ReplaceAll(ElementKind::kTuner, {BusTuner(12, "Studio A"), BusTuner(13, "Studio B"), BusTuner(14, "Studio C")});
    link.defer = true;
    link.requests.clear();
    scripted.clear();
    prompts.shown.clear();
    prompts.answers.clear();
    told.clear();
    messages.clear();
    saved.clear();
    dialogs_shown = 0;
  }
  // Selects the tuners as the operator does, the first one focused.
  void Select(const std::vector<std::string>& ids) {
    tree.clearSelection();
    tree.setCurrentItem(tree.FindTunerNodeById(ids.front()));
    for (const std::string& id : ids) tree.FindTunerNodeById(id)->setSelected(true);
    told.clear();
  }
  QAction* Action(const char* name) { return tree.findChild<QAction*>(name); }

  // The server's replies: one the test scripted for "<command> <ObjectId>",
  // else what a server that takes everything answers.
  std::optional<Reply> Answer(const ScriptedLink::Request& request) {
    const std::string object_id = request.items.Value(vocab::kKeyObjectId);
    const auto found = scripted.find(request.command + " " + object_id);
    if (found != scripted.end()) return found->second;
    if (request.command == vocab::kCmdGetTimestamp) {
      const TunerPtr tuner = state.Tuner(object_id);
      return ScriptedLink::Ok(ItemList{"LastChanged=" + (tuner ? tuner->GetText(TElement::kLastChanged) : "1")});
    }
    if (request.command == vocab::kCmdAdd || request.command == vocab::kCmdWrite) {
      std::string id = request.items.Value(vocab::kKeyId);
      if (id.empty()) id = object_id;
      return ScriptedLink::Ok(ItemList{"ObjectId=" + id, "LastChanged=2"});
    }
    if (request.command == vocab::kCmdGetFerolo || request.command == vocab::kCmdScanRunning) {
      return ScriptedLink::Ok(ItemList{request.command == vocab::kCmdScanRunning ? "Value=0" : "Value=9000"});
    }
    return ScriptedLink::Ok();
  }

  // Runs the event loop for a few heartbeats: the window turns.
  bool WindowTurns() {
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(10);
    return test::PumpUntil([&] { return ticks >= 3; });
  }
  // Lets the replies come, one request after the other, until the flow
  // has ended; `meanwhile` runs once while the request named `during`
  // waits for its reply.
  void AnswerUntilDone(const std::function<bool()>& running, const std::string& during = {},
                       const std::function<void()>& meanwhile = {}) {
    bool done_meanwhile = during.empty();
    while (running()) {
      ASSERT_TRUE(test::PumpUntil([&] { return link.Deferred() > 0 || !running(); }));
      if (!running()) break;
      if (!done_meanwhile && link.requests.back().command == during) {
        done_meanwhile = true;
        meanwhile();
      }
      link.AnswerDeferred();
    }
    EXPECT_TRUE(done_meanwhile) << "no request \"" << during << "\" waited";
  }

  ScriptedLink link;
  DeskState state;
  Reload reload{link, state};
  PushHandler pushes{link, state, reload};
  TSettings settings;
  test::ScriptedPrompts prompts;
  ClientContext context{link, state, settings, prompts};
  QWidget window;
  TunerTree tree{context, &window};
  AddressRangeScan scan{context, &window};
  std::map<std::string, Reply> scripted;
  std::vector<std::string> told;
  std::vector<std::string> messages;
  std::vector<std::string> saved;
  int dialogs_shown = 0;
};

// ---- the window while a flow waits ----

TEST_F(TunerTreeWaitTest, WhileAFlowAwaitsTheServerTheWindowTurnsAndNoSecondFlowStarts) {
  struct Case {
    const char* entry;
    std::vector<std::string> selected;
    std::string first_request;
  };
  // Copy comes before paste (which needs a copy); delete last.
  const Case cases[] = {
      {"pmTunerFunctionFeroloAdd", {"vek_1_12"}, "add"},
      {"pmTunerFunctionEdit", {"vek_1_12"}, "get timestamp"},
      {"pmTunerFunctionBlock", {"vek_1_12", "vek_1_13"}, "write"},
      {"pmTunerFunctionCopy", {"vek_1_12"}, "get ferolo"},
      {"pmTunerFunctionPaste", {"vek_1_13", "vek_1_14"}, "set ferolo"},
      {"pmTunerFunctionDelete", {"vek_1_12", "vek_1_13"}, "del"},
  };
  for (const Case& c : cases) {
    Reset();
    Select(c.selected);
    prompts.answers = {PromptAnswer::kYes};
    tree.UpdatePopup();
    ASSERT_TRUE(Action(c.entry)->isEnabled()) << c.entry;
    Action(c.entry)->trigger();
    ASSERT_FALSE(link.requests.empty()) << c.entry;
    EXPECT_EQ(link.requests.front().command, c.first_request) << c.entry;
    const size_t sent = link.requests.size();
    const int dialogs = dialogs_shown;

    EXPECT_TRUE(tree.FlowRunning()) << c.entry;
    EXPECT_TRUE(BusyCursorShown()) << c.entry;
    EXPECT_TRUE(WindowTurns()) << c.entry;
    tree.UpdatePopup();
    for (const char* entry : kFlowEntries) EXPECT_FALSE(Action(entry)->isEnabled()) << c.entry << ": " << entry;
    // A second trigger, from the popup, the main menu or a double click,
    // starts nothing.
    Action(c.entry)->trigger();
    tree.AddTuner(TunerTree::Family::kDorvex);
    tree.EditTuner();
    tree.DeleteTuners();
    tree.BlockTuners();
    tree.CopySettings();
    tree.PasteSettings();
    EXPECT_EQ(link.requests.size(), sent) << c.entry << ": nothing sent twice";
    EXPECT_EQ(dialogs_shown, dialogs) << c.entry;

    AnswerUntilDone([&] { return tree.FlowRunning(); });
    EXPECT_FALSE(BusyCursorShown()) << c.entry;
    tree.UpdatePopup();
    EXPECT_TRUE(Action(c.entry)->isEnabled()) << c.entry << ": on again";
    EXPECT_TRUE(messages.empty()) << c.entry << ": " << messages.front();
  }
  // What the flows did once their replies came.
  EXPECT_FALSE(state.Tuner("vek_1_12"));
  EXPECT_FALSE(state.Tuner("vek_1_13"));
  EXPECT_TRUE(state.Tuner("vek_1_14"));
}

TEST_F(TunerTreeWaitTest, TheFlowsApplyWhatTheServerAnsweredOnce) {
  Select({"vek_1_12"});
  Action("pmTunerFunctionFeroloAdd")->trigger();
  Action("pmTunerFunctionFeroloAdd")->trigger();
  AnswerUntilDone([&] { return tree.FlowRunning(); });
  ASSERT_TRUE(state.Tuner("vek_1_16"));
  EXPECT_EQ(state.Count(ElementKind::kTuner), 4u);
  EXPECT_EQ(dialogs_shown, 1);
  EXPECT_EQ(saved, std::vector<std::string>{"vek_1_16"});
  EXPECT_EQ(told, (std::vector<std::string>{"changing", "changed"})) << "the new tuner is selected";

  told.clear();
  Select({"vek_1_12", "vek_1_13"});
  Action("pmTunerFunctionBlock")->trigger();
  Action("pmTunerFunctionBlock")->trigger();
  AnswerUntilDone([&] { return tree.FlowRunning(); });
  EXPECT_TRUE(state.Tuner("vek_1_12")->GetBlocked());
  EXPECT_TRUE(state.Tuner("vek_1_13")->GetBlocked()) << "blocked once, not blocked and unblocked again";
  EXPECT_EQ(told, std::vector<std::string>{"state vek_1_12"});
}

TEST_F(TunerTreeWaitTest, TheScanWaitsLikeTheTreesFlows) {
  QAction* entry = Action("pmTunerFunctionScan");
  scan.Run();
  ASSERT_EQ(link.Commands(), std::vector<std::string>{"scan running"});
  EXPECT_TRUE(scan.Running());
  EXPECT_FALSE(entry->isEnabled());
  EXPECT_TRUE(BusyCursorShown());
  EXPECT_TRUE(WindowTurns());
  entry->trigger();
  scan.Run();
  EXPECT_EQ(link.requests.size(), 1u) << "no second scan";

  AnswerUntilDone([&] { return scan.Running(); });
  EXPECT_EQ(link.Commands(), (std::vector<std::string>{"scan running", "scan tuner"}));
  EXPECT_TRUE(entry->isEnabled());
  EXPECT_FALSE(BusyCursorShown());
  EXPECT_EQ(messages, std::vector<std::string>{"Scan von vek_1_1 bis vek_1_126 gestartet"});
}

// ---- a tuner deleted meanwhile ----

TEST_F(TunerTreeWaitTest, ATunerAnotherOperatorDeletesWhileAFlowWaitsIsLeftAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    const char* entry;
    std::string during;  // the request that waits when the push comes
    std::string deleted;
    std::map<std::string, Reply> replies;
    std::vector<std::string> commands;
    std::vector<std::string> prompts;
    std::vector<std::string> messages;
    std::vector<std::string> told;
    int dialogs;
    std::vector<std::string> left;  // the tuners afterwards
  };
  const std::string kAsk = "ask: Wollen Sie wirklich alle ausgewählten Tuner löschen?";
  const Reply kGone = ScriptedLink::Refused(404, "unknown object");
  const Case cases[] = {
      {"delete: one of two was deleted by the other operator",
       {"vek_1_12", "vek_1_13"}, "pmTunerFunctionDelete", "del", "vek_1_13",
       {{"del vek_1_13", kGone}}, {"del", "del"}, {kAsk}, {}, {"changed"}, 0, {"vek_1_14"}},
      {"edit: deleted before the dialog",
       {"vek_1_12"}, "pmTunerFunctionEdit", "get timestamp", "vek_1_12",
       {{"get timestamp vek_1_12", kGone}}, {"get timestamp"}, {}, {}, {"changed"}, 0, {"vek_1_13", "vek_1_14"}},
      {"edit: deleted while its write waits (the server refuses it)",
       {"vek_1_12"}, "pmTunerFunctionEdit", "write", "vek_1_12",
       {{"write vek_1_12", kGone}}, {"get timestamp", "write"}, {kDeletedMeanwhile},
       {"Tuner vek_1_12 nicht gespeichert: unknown object"}, {"changed"}, 1, {"vek_1_13", "vek_1_14"}},
      {"edit: deleted while its write waits (the server took it before)",
       {"vek_1_12"}, "pmTunerFunctionEdit", "write", "vek_1_12",
       {}, {"get timestamp", "write"}, {}, {}, {"changed"}, 1, {"vek_1_13", "vek_1_14"}},
      {"block: the second tuner deleted while the first is written",
       {"vek_1_12", "vek_1_13"}, "pmTunerFunctionBlock", "write", "vek_1_13",
       {}, {"write"}, {}, {}, {"changed", "state vek_1_12"}, 0, {"vek_1_12", "vek_1_14"}},
      {"paste: the second target deleted while the first is written",
       {"vek_1_12", "vek_1_13"}, "pmTunerFunctionPaste", "set ferolo", "vek_1_13",
       {}, {"set ferolo", "set ferolo", "set ferolo", "set ferolo"}, {}, {}, {"changed"}, 0, {"vek_1_12", "vek_1_14"}},
  };
  // A copy to paste, read at once.
  Select({"vek_1_14"});
  link.defer = false;
  tree.CopySettings();
  ASSERT_TRUE(tree.HasCopy());

  for (const Case& c : cases) {
    Reset();
    scripted = c.replies;
    Select(c.selected);
    prompts.answers = {PromptAnswer::kYes};
    Action(c.entry)->trigger();
    AnswerUntilDone([&] { return tree.FlowRunning(); }, c.during, [&] {
      link.Push(Deleted(c.deleted));
      ASSERT_TRUE(test::PumpUntil([&] { return !state.Tuner(c.deleted); })) << c.what << ": applied meanwhile";
      EXPECT_FALSE(tree.FindTunerNodeById(c.deleted)) << c.what;
    });
    EXPECT_EQ(link.Commands(), c.commands) << c.what;
    EXPECT_EQ(prompts.shown, c.prompts) << c.what;
    EXPECT_EQ(messages, c.messages) << c.what;
    EXPECT_EQ(told, c.told) << c.what;
    EXPECT_EQ(dialogs_shown, c.dialogs) << c.what;
    EXPECT_TRUE(saved.empty()) << c.what;
    std::vector<std::string> left;
    for (const TunerPtr& tuner : state.AllTuners()) left.push_back(tuner->Id());
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(tree.FamilyRoot(TunerTree::Family::kFerolo)->childCount(), static_cast<int>(c.left.size())) << c.what;
    for (const TunerPtr& tuner : context.selected_tuners) EXPECT_TRUE(state.Tuner(tuner->Id())) << c.what;
  }
}

// Another operator renames the tuner while its edit dialog is open, and a
// reload brings that into the client's copy meanwhile: the write carries
// the stamp of the values the dialog was filled from, so the server's
// check refuses it as stale instead of undoing the other change. The
// operator is told in German, in a box as the editors do (it was the
// status bar alone, with the server's English text).
TEST_F(TunerTreeWaitTest, AnEditGoesOutWithTheStampOfTheValuesItWasMadeFrom) {
  link.defer = false;
  std::string server_name = "Studio A";
  std::string server_stamp = "1";
  link.responder = [&](const ScriptedLink::Request& request) -> std::optional<Reply> {
    const std::string id = request.items.Value(vocab::kKeyObjectId);
    if (request.command == vocab::kCmdGetIds) {
      if (request.items.Value(vocab::kKeyObject) != vocab::kObjectTuner) return ScriptedLink::Ok(ItemList{"Count=0"});
      return ScriptedLink::Ok(ItemList{"Count=3", "ID1=vek_1_12", "ID2=vek_1_13", "ID3=vek_1_14"});
    }
    if (id != "vek_1_12") return Answer(request);
    if (request.command == vocab::kCmdGetTimestamp) return ScriptedLink::Ok(ItemList{"LastChanged=" + server_stamp});
    if (request.command == vocab::kCmdRead) {
      return ScriptedLink::Ok(ItemList{"Id=vek_1_12", "Name=" + server_name, "LastChanged=" + server_stamp,
                                       "Type=ferolo", "ComType=vek", "ComPort=1", "Address=12"});
    }
    if (request.command == vocab::kCmdWrite) {
      if (request.items.Value(vocab::kKeyLastChanged) != server_stamp) {
        return ScriptedLink::Refused(403, "changed meanwhile");
      }
      server_name = request.items.Value(vocab::kKeyName);
      server_stamp = "9";
      return ScriptedLink::Ok(ItemList{"ObjectId=vek_1_12", "LastChanged=9"});
    }
    return Answer(request);
  };
  tree.SetDialogRunner([&](TunerPropertiesDialog& dialog) {
    // Shown again after the refusal: the operator drops the edit.
    if (++dialogs_shown > 1) return false;
    dialog.findChild<QLineEdit*>("edComment")->setText(QStringLiteral("Regie"));
    server_name = "Studio Z";
    server_stamp = "5";
    reload.Start();
    EXPECT_TRUE(test::PumpUntil([&] { return !reload.Running(); }));
    EXPECT_EQ(state.Tuner("vek_1_12")->GetText(TElement::kName), "Studio Z") << "the reload came meanwhile";
    return true;
  });
  Select({"vek_1_12"});
  Action("pmTunerFunctionEdit")->trigger();
  ASSERT_TRUE(test::PumpUntil([&] { return !tree.FlowRunning(); }));

  std::vector<std::string> stamps;
  for (const ScriptedLink::Request& request : link.requests) {
    if (request.command == vocab::kCmdWrite) stamps.push_back(request.items.Value(vocab::kKeyLastChanged));
  }
  EXPECT_EQ(stamps, std::vector<std::string>{"1"});
  EXPECT_EQ(server_name, "Studio Z") << "the other operator's change stays";
  EXPECT_EQ(state.Tuner("vek_1_12")->GetText(TElement::kName), "Studio Z");
  EXPECT_EQ(messages, std::vector<std::string>{"Tuner vek_1_12 nicht gespeichert: changed meanwhile"});
  EXPECT_EQ(prompts.shown, std::vector<std::string>{kChangedMeanwhile});
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(dialogs_shown, 2);
}

// Another operator changes the tuner while its properties dialog is open:
// the server refuses the save. The tuner is read again and the dialog comes
// back with what the operator typed, to be saved again (over the other
// change, with the stamp now read) or dropped. The box says that the tree
// shows the current state only when the read was answered; without an
// answer OK reads the tuner first and saves then. (The dialog closed and
// the typed values were lost; the box claimed the current state was shown
// also when the read went unanswered.)
TEST_F(TunerTreeWaitTest, ARefusedSaveBringsTheDialogBackWithWhatTheOperatorTyped) {
  struct Case {
    const char* what;
    bool read_answered;  // the first read after the refusal
    bool save_again;     // OK on the dialog shown again (else Abbrechen)
    std::vector<std::string> commands;
    std::string box;
    std::string server_name;
    std::string client_name;
    std::vector<std::string> saved;
  };
  const Case cases[] = {
      {"read again, saved again", true, true, {"get timestamp", "write", "read", "write"}, kChangedMeanwhile,
       "Meins", "Meins", {"vek_1_12"}},
      {"read again, dropped", true, false, {"get timestamp", "write", "read"}, kChangedMeanwhile, "Studio Z",
       "Studio Z", {}},
      {"no answer to the read, saved again", false, true, {"get timestamp", "write", "read", "read", "write"},
       kChangedUnread, "Meins", "Meins", {"vek_1_12"}},
      {"no answer to the read, dropped", false, false, {"get timestamp", "write", "read"}, kChangedUnread,
       "Studio Z", "Studio A", {}},
  };
  for (const Case& c : cases) {
    Reset();
    link.defer = false;
    std::string server_name = "Studio A";
    std::string server_stamp = "1";
    bool unanswered_read = !c.read_answered;
    link.responder = [&](const ScriptedLink::Request& request) -> std::optional<Reply> {
      if (request.items.Value(vocab::kKeyObjectId) != "vek_1_12") return Answer(request);
      if (request.command == vocab::kCmdGetTimestamp) return ScriptedLink::Ok(ItemList{"LastChanged=" + server_stamp});
      if (request.command == vocab::kCmdRead) {
        if (std::exchange(unanswered_read, false)) return std::nullopt;
        return ScriptedLink::Ok(ItemList{"Id=vek_1_12", "Name=" + server_name, "LastChanged=" + server_stamp,
                                         "Type=ferolo", "ComType=vek", "ComPort=1", "Address=12"});
      }
      if (request.command == vocab::kCmdWrite) {
        if (request.items.Value(vocab::kKeyLastChanged) != server_stamp) return ScriptedLink::Refused(403, "changed");
        server_name = request.items.Value(vocab::kKeyName);
        server_stamp = "9";
        return ScriptedLink::Ok(ItemList{"ObjectId=vek_1_12", "LastChanged=9"});
      }
      return Answer(request);
    };
    std::vector<std::string> shown_names;
    tree.SetDialogRunner([&](TunerPropertiesDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>("edName");
      shown_names.push_back(name->text().toStdString());
      if (++dialogs_shown > 1) return c.save_again;
      name->setText(QStringLiteral("Meins"));
      server_name = "Studio Z";  // another operator, while the dialog is open
      server_stamp = "5";
      return true;
    });
    Select({"vek_1_12"});
    Action("pmTunerFunctionEdit")->trigger();
    ASSERT_TRUE(test::PumpUntil([&] { return !tree.FlowRunning(); })) << c.what;

    EXPECT_EQ(shown_names, (std::vector<std::string>{"Studio A", "Meins"})) << c.what;
    EXPECT_EQ(link.Commands(), c.commands) << c.what;
    EXPECT_EQ(prompts.shown, std::vector<std::string>{c.box}) << c.what;
    EXPECT_EQ(messages, std::vector<std::string>{"Tuner vek_1_12 nicht gespeichert: changed"}) << c.what;
    EXPECT_EQ(server_name, c.server_name) << c.what;
    EXPECT_EQ(state.Tuner("vek_1_12")->GetText(TElement::kName), c.client_name) << c.what;
    EXPECT_EQ(saved, c.saved) << c.what;
    if (c.save_again) {
      EXPECT_EQ(link.requests.back().items.Value(vocab::kKeyLastChanged), "5") << c.what << ": the stamp read";
    }
  }
}

// Another operator changed a field this operator left alone (the
// comment) while the dialog was open: the save again takes only this
// operator's change (the name) onto the tuner as read again, and the
// other operator's comment stays; the dialog shown again shows both.
TEST_F(TunerTreeWaitTest, ASaveAgainKeepsWhatTheOtherOperatorChangedAndThisOneDidNot) {
  for (const bool read_answered : {true, false}) {
    SCOPED_TRACE(read_answered ? "read again" : "no answer to the first read");
    Reset();
    link.defer = false;
    std::string server_name = "Studio A";
    std::string server_comment = "alt";
    std::string server_stamp = "1";
    bool unanswered_read = !read_answered;
    link.responder = [&](const ScriptedLink::Request& request) -> std::optional<Reply> {
      if (request.items.Value(vocab::kKeyObjectId) != "vek_1_12") return Answer(request);
      if (request.command == vocab::kCmdGetTimestamp) return ScriptedLink::Ok(ItemList{"LastChanged=" + server_stamp});
      if (request.command == vocab::kCmdRead) {
        if (std::exchange(unanswered_read, false)) return std::nullopt;
        return ScriptedLink::Ok(ItemList{"Id=vek_1_12", "Name=" + server_name, "Comment=" + server_comment,
                                         "LastChanged=" + server_stamp, "Type=ferolo", "ComType=vek", "ComPort=1",
                                         "Address=12"});
      }
      if (request.command == vocab::kCmdWrite) {
        if (request.items.Value(vocab::kKeyLastChanged) != server_stamp) return ScriptedLink::Refused(403, "changed");
        server_name = request.items.Value(vocab::kKeyName);
        server_comment = request.items.Value(vocab::kKeyComment);
        server_stamp = "9";
        return ScriptedLink::Ok(ItemList{"ObjectId=vek_1_12", "LastChanged=9"});
      }
      return Answer(request);
    };
    std::vector<std::string> shown;
    tree.SetDialogRunner([&](TunerPropertiesDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>("edName");
      auto* comment = dialog.findChild<QLineEdit*>("edComment");
      shown.push_back(name->text().toStdString() + "/" + comment->text().toStdString());
      if (++dialogs_shown == 1) {
        name->setText(QStringLiteral("Meins"));
        server_comment = "vom anderen";  // another operator, while the dialog is open
        server_stamp = "5";
      }
      return true;
    });
    Select({"vek_1_12"});
    Action("pmTunerFunctionEdit")->trigger();
    ASSERT_TRUE(test::PumpUntil([&] { return !tree.FlowRunning(); }));

    EXPECT_EQ(shown, (std::vector<std::string>{"Studio A/", read_answered ? "Meins/vom anderen" : "Meins/"}));
    EXPECT_EQ(server_name, "Meins");
    EXPECT_EQ(server_comment, "vom anderen") << "the other operator's change was overwritten";
    EXPECT_EQ(saved, std::vector<std::string>{"vek_1_12"});
    EXPECT_EQ(link.requests.back().items.Value(vocab::kKeyLastChanged), "5");
  }
}

}  // namespace
}  // namespace korvane
