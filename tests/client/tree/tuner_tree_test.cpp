// The tuner tree offscreen against the real tunerhub with tuners on the
// bus simulator: the nodes and the selection, the popup menu's rules, and
// each management operation with what the server (and the simulated
// tuner) holds afterwards: add, edit (new address, taken address, a write
// the server refuses), delete one and several, block, copy and paste.
#include "tests/client/support/plant.h"

#include "client/tree/tuner_tree.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <variant>

#include "client/tree/tuner_properties_dialog.h"
#include "client/widgets/value_text_combo.h"
#include "model/value_numbers.h"
#include "model/vek_interface.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "support/line_client.h"
#include "support/server_ini_fixture.h"
#include "tests/client/support/await.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/tuner_tree_client.h"

namespace korvane {
namespace {

using test::Plant;
using test::ServerIniBuilder;
using test::TreeClient;
using Family = TunerTree::Family;

constexpr int kStudioA = 12, kStudioB = 13, kStudioC = 14, kFree = 15;
constexpr int kSat = 20, kSatA = 21;

int64_t AsNumber(const std::optional<VekValue>& value) {
  if (!value) return -99999;
  return std::visit(
      [](const auto& v) -> int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::monostate>) {
          return -99999;
        } else {
          return static_cast<int64_t>(v);
        }
      },
      *value);
}

ServerIniBuilder::Pairs SatelliteKeys(int address, const std::string& sub_type) {
  return {{"Type", "dorvex"}, {"Name", "Satellit " + std::to_string(address)}, {"ComType", "vek"},
          {"ComPort", "1"},   {"Address", std::to_string(address)},            {"SubType", sub_type}};
}

class TunerTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    ServerIniBuilder ini;
    ini.Tuner(1, kStudioA).Tuner(1, kStudioB).Tuner(1, kStudioC);
    ini.Element("Tuner", "vek_1_20", SatelliteKeys(kSat, "dorvex"));
    ini.Element("Tuner", "vek_1_21", SatelliteKeys(kSatA, "dorvexa"));
    ini.Preset("p1").Booking("b1", "vek_1_13", "p1", "01.01.2030", "10:00:00", "11:00:00");
    plant = std::make_unique<Plant>(Plant::Options{
        .devices = {{SimFamily::kFerolo, kStudioA}, {SimFamily::kFerolo, kStudioB}, {SimFamily::kFerolo, kStudioC},
                    {SimFamily::kFerolo, kFree}, {SimFamily::kDorvex, kSat}, {SimFamily::kDorvex, kSatA}},
        .ini = ini.Text()});
    client = std::make_unique<TreeClient>(plant->hub().Port());
    ASSERT_TRUE(client->PumpUntil([&] { return Tuners.Count() == 5; })) << plant->hub().Log();
    // The server polls its tuners once at start: their states are in
    // before a test changes anything.
    ASSERT_TRUE(client->PumpUntil([&] {
      for (const TunerPtr& tuner : client->core.state.AllTuners()) {
        if (tuner->GetState() == kTunerUnreachable) return false;
      }
      return true;
    })) << plant->hub().Log();
  }
  void TearDown() override {
    client.reset();
    plant.reset();
    FreeLists();
  }

  TunerTree& Tree() { return client->tree; }
  QAction* Action(const char* name) { return Tree().findChild<QAction*>(name); }
  // Chooses a popup entry as the operator does and waits until its flow
  // has ended.
  void Choose(const char* name) {
    Action(name)->trigger();
    ASSERT_TRUE(client->PumpUntil([&] { return !Tree().FlowRunning(); })) << name;
  }
  // Runs a flow of the tree to its end.
  void Await(QCoro::Task<> flow) { test::Await(std::move(flow)); }
  void Click(const std::string& id, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    QTreeWidgetItem* node = client->Node(id);
    ASSERT_TRUE(node) << id;
    QTest::mouseClick(Tree().viewport(), button, modifiers, Tree().visualItemRect(node).center());
  }
  // The server's copy of a tuner, read by another client.
  std::optional<ItemList> ServerTuner(const std::string& id) {
    test::LineClient other;
    if (!other.Connect(plant->hub().Port()) || !other.ReadLine()) return std::nullopt;
    auto reply = other.Request("read \"Object=tuner\" \"ObjectId=" + id + "\"");
    if (!reply || reply->rfind("200", 0) != 0) return std::nullopt;
    return LineToList(*reply);
  }
  // Another operator's request ("<command> <items>"), on a connection of
  // its own, which must be accepted. Pushes that come before the reply are
  // skipped: they are not the reply.
  // Another operator's request, accepted by the server.
  void OtherOperatorSends(const std::string& request) {
    test::LineClient other;
    ASSERT_TRUE(other.Connect(plant->hub().Port()));
    ASSERT_TRUE(other.ReadLine()) << "the greeting";
    const std::optional<std::string> reply = other.Request(request);
    ASSERT_TRUE(reply && reply->rfind("200", 0) == 0) << request << ": " << reply.value_or("no reply");
  }
  int64_t SimSetting(int address, int32_t number) {
    return AsNumber(plant->sim().Setting(address, 0, NumberToBusId(number)));
  }
  void SetSimSetting(int address, int32_t number, VekValue value) {
    plant->sim().WithDevice(address, [&](SimDevice& d) { d.SetSetting(0, NumberToBusId(number), value); });
  }
  // The dialog answered like an operator: `fill` sets its controls, then
  // OK is pressed when it is enabled, else Cancel.
  void AnswerDialog(std::function<void(TunerPropertiesDialog&)> fill) {
    Tree().SetDialogRunner([this, fill](TunerPropertiesDialog& dialog) {
      ++dialogs_shown;
      dialog.show();
      fill(dialog);
      const bool ok = dialog.findChild<QPushButton*>("btOK")->isEnabled();
      dialog.hide();
      return ok;
    });
  }
  static void SetBusAddress(TunerPropertiesDialog& dialog, int address, const char* name = nullptr) {
    dialog.findChild<QSpinBox*>("edAddressVEKAddress")->setValue(address);
    if (name) dialog.findChild<QLineEdit*>("edName")->setText(QString::fromUtf8(name));
  }

  std::unique_ptr<Plant> plant;
  std::unique_ptr<TreeClient> client;
  int dialogs_shown = 0;
};

// ---- nodes and selection ----

TEST_F(TunerTreeTest, ShowsEveryTunerUnderItsFamilyAlwaysExpanded) {
  ASSERT_EQ(Tree().topLevelItemCount(), 2);
  EXPECT_EQ(Tree().topLevelItem(0)->text(0).toStdString(), "Dorvex") << "sorted by the reload";
  EXPECT_EQ(Tree().topLevelItem(1)->text(0).toStdString(), "Ferolox");
  EXPECT_EQ(client->NodeTexts(Family::kFerolo),
            (std::vector<std::string>{"Tuner vek_1_12", "Tuner vek_1_13", "Tuner vek_1_14"}));
  EXPECT_EQ(client->NodeTexts(Family::kDorvex), (std::vector<std::string>{"Satellit 20", "Satellit 21"}));
  for (Family family : {Family::kFerolo, Family::kDorvex}) EXPECT_TRUE(Tree().FamilyRoot(family)->isExpanded());
  EXPECT_FALSE(Tree().rootIsDecorated());
  EXPECT_FALSE(Tree().itemsExpandable());
  EXPECT_EQ(Tree().toolTip().toStdString(), "Liste der eingerichteten Tuner");
}

TEST_F(TunerTreeTest, SelectsTunersOfOneFamilyOnlyAndTellsTheTunerView) {
  Click("vek_1_12");
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_12"});
  EXPECT_EQ(client->told, (std::vector<std::string>{"changing", "changed"}));

  Click("vek_1_14", Qt::ControlModifier);
  Click("vek_1_13", Qt::ControlModifier);
  EXPECT_EQ(client->SelectedIds(), (std::vector<std::string>{"vek_1_12", "vek_1_14", "vek_1_13"}))
      << "selection order";

  Click("vek_1_20", Qt::ControlModifier);
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_20"}) << "never both families";

  Click("vek_1_12");
  Click("vek_1_14", Qt::ShiftModifier);
  EXPECT_EQ(client->SelectedIds(), (std::vector<std::string>{"vek_1_12", "vek_1_13", "vek_1_14"}));

  // A click on a family root changes nothing.
  client->told.clear();
  QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                    Tree().visualItemRect(Tree().FamilyRoot(Family::kFerolo)).center());
  EXPECT_EQ(client->SelectedIds().size(), 3u);
  EXPECT_TRUE(client->told.empty());

  // The keyboard steps over the root into the other family.
  Click("vek_1_20");
  Click("vek_1_21");
  QTest::keyClick(Tree().viewport(), Qt::Key_Down);
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_12"});
  QTest::keyClick(Tree().viewport(), Qt::Key_Up);
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_21"});

  // A right click selects the node under the mouse; on a selected node it
  // keeps the selection for the popup.
  Click("vek_1_12");
  Click("vek_1_13", Qt::ControlModifier);
  Click("vek_1_13", {}, Qt::RightButton);
  EXPECT_EQ(client->SelectedIds(), (std::vector<std::string>{"vek_1_12", "vek_1_13"}));
  Click("vek_1_14", {}, Qt::RightButton);
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_14"});

  // A double click edits.
  AnswerDialog([](TunerPropertiesDialog&) {});
  Click("vek_1_13");
  QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualItemRect(client->Node("vek_1_13")).center());
  ASSERT_TRUE(client->PumpUntil([&] { return !Tree().FlowRunning(); }));
  EXPECT_EQ(dialogs_shown, 1);
  EXPECT_EQ(Tree().PropertiesDialog().CurrentId(), "vek_1_13");
}

// A new state or blocked flag of the focused tuner reaches the tuner page
// as that alone, once: no selection change (which would load the whole
// page again). Other tuners' states change their pictures only.
TEST_F(TunerTreeTest, TheShownTunersPageLearnsANewStateOnceAndAlone) {
  Click("vek_1_12");
  client->core.reload.PollTuners();
  ASSERT_TRUE(client->PumpUntil([&] {
    return client->Tuner("vek_1_12")->GetState() == kTunerFree &&
           client->Tuner("vek_1_13")->GetState() == kTunerBooked;
  })) << plant->hub().Log();

  // The server's "tunerstate" push.
  client->told.clear();
  plant->sim().SetFault(SimFault::kNoAnswer, true, kStudioA);
  client->core.reload.PollTuners();
  ASSERT_TRUE(client->PumpUntil([&] { return client->Tuner("vek_1_12")->GetState() == kTunerUnreachable; }));
  EXPECT_EQ(client->told, std::vector<std::string>{"state vek_1_12"});
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_12"});

  // Another operator blocks it: "changed", and the tuner read again.
  OtherOperatorSends(R"(write "Object=tuner" "ObjectId=vek_1_12" "Blocked=1" "LastChanged=)" +
                     ServerTuner("vek_1_12")->Value("LastChanged") + "\"");
  ASSERT_TRUE(client->PumpUntil([&] { return client->Tuner("vek_1_12")->GetBlocked(); }));
  EXPECT_EQ(client->told, (std::vector<std::string>{"state vek_1_12", "state vek_1_12"}));

  // Told once per change, and only for the focused tuner.
  client->told.clear();
  const TunerPtr shown = client->Tuner("vek_1_12");
  client->core.state.SetTunerState("vek_1_12", kTunerFree);
  EXPECT_EQ(shown->GetState(), kTunerFree);
  client->core.state.SetTunerState("vek_1_12", kTunerFree);
  client->core.state.SetTunerState("vek_1_13", kTunerRunning);
  EXPECT_EQ(client->told, std::vector<std::string>{"state vek_1_12"}) << "only a change of the shown tuner";

  // The reload stores the state first; the tree still sees the change.
  client->told.clear();
  shown->SetState(kTunerBooked);
  Tree().ShowTunerState(shown);
  EXPECT_EQ(client->told, std::vector<std::string>{"state vek_1_12"});

  const QImage running = client->Node("vek_1_13")->icon(0).pixmap(16, QIcon::Normal).toImage();
  EXPECT_EQ(running, QImage(QStringLiteral(":/tree/tuner_running.png")).convertToFormat(running.format()));
  test::SaveScreenshot(Tree(), "tuner_tree_states");
}

TEST_F(TunerTreeTest, PopupEntriesFollowTheTreeAndTheSelection) {
  Tree().UpdatePopup();
  EXPECT_TRUE(Action("pmTunerFunctionEdit")->isEnabled());
  EXPECT_FALSE(Action("pmTunerFunctionPaste")->isEnabled()) << "nothing copied yet";
  EXPECT_FALSE(Action("pmTunerFunctionBlock")->isVisible()) << "nothing selected";
  EXPECT_TRUE(Action("pmTunerFunctionFeroloAdd")->isEnabled());
  EXPECT_TRUE(Action("pmTunerFunctionScan")->isEnabled()) << "always";

  Click("vek_1_20");
  Await(Tree().CopySettings());
  Tree().UpdatePopup();
  EXPECT_TRUE(Action("pmTunerFunctionPaste")->isEnabled());
  EXPECT_TRUE(Action("pmTunerFunctionBlock")->isVisible());
  EXPECT_FALSE(Action("pmTunerFunctionBlock")->isChecked());

  // A tree with one root node and nothing under it: edit, delete and copy
  // are off.
  TunerTree alone(client->context);
  client->context.selected_tuners.clear();
  const TunerPtr satellite = client->Tuner("vek_1_20");
  alone.AddTunerNode(satellite);
  alone.RemoveTunerNode(satellite);
  alone.UpdatePopup();
  for (const char* name : {"pmTunerFunctionEdit", "pmTunerFunctionDelete", "pmTunerFunctionCopy"}) {
    EXPECT_FALSE(alone.findChild<QAction*>(name)->isEnabled()) << name;
  }
}

// ---- add ----

TEST_F(TunerTreeTest, AddAsksForTheAddressFirstAndSelectsTheNewTuner) {
  AnswerDialog([](TunerPropertiesDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edName")->text().toStdString(), "neuer Tuner");
    EXPECT_EQ(dialog.CurrentId(), "");
    SetBusAddress(dialog, kFree, "Studio D");
  });
  Choose("pmTunerFunctionFeroloAdd");

  const TunerPtr added = client->Tuner("vek_1_15");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->GetText(TElement::kName), "Studio D");
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_15"});
  EXPECT_EQ(Tree().currentItem(), client->Node("vek_1_15"));
  EXPECT_EQ(client->SelectionTold(), (std::vector<std::string>{"changing", "changed"}));
  EXPECT_EQ(client->saved, std::vector<std::string>{"vek_1_15"});
  std::optional<ItemList> on_server = ServerTuner("vek_1_15");
  ASSERT_TRUE(on_server);
  EXPECT_EQ(on_server->Value("Name"), "Studio D");
  EXPECT_EQ(on_server->Value("Address"), "15");
  ASSERT_TRUE(client->Settle());
  EXPECT_EQ(client->NodeTexts(Family::kFerolo).size(), 4u) << "the server's push adds no second node";

  // Cancel adds nothing.
  Tree().SetDialogRunner([](TunerPropertiesDialog&) { return false; });
  Choose("pmTunerFunctionDorvexAdd");
  EXPECT_EQ(Tuners.Count(), 6u);
  EXPECT_EQ(client->link.PendingCount(), 0);
}

TEST_F(TunerTreeTest, AnAddTheServerRefusesLeavesNothingBehind) {
  // Another operator takes the address while this dialog is open (its push
  // waits until the dialog is closed).
  AnswerDialog([this](TunerPropertiesDialog& dialog) {
    OtherOperatorSends(R"(add "Object=tuner" "Type=ferolo" "ObjectId=vek_1_15" "ComType=vek" "ComPort=1" )"
                       R"("Address=15" "Name=Fremd")");
    SetBusAddress(dialog, kFree);
  });
  Choose("pmTunerFunctionFeroloAdd");
  EXPECT_EQ(client->prompts.shown, std::vector<std::string>{"warn: Ein neuer Tuner konnte nicht erstellt werden!"});
  ASSERT_EQ(client->messages.size(), 1u);
  EXPECT_EQ(client->messages[0].rfind("Tuner vek_1_15: ", 0), 0u) << client->messages[0];
  EXPECT_TRUE(client->PumpUntil([&] {
    const TunerPtr other = client->Tuner("vek_1_15");
    return other && other->GetText(TElement::kName) == "Fremd";
  })) << "the other operator's tuner arrives by push";
  EXPECT_EQ(client->NodeTexts(Family::kFerolo).size(), 4u);
}

// ---- edit ----

TEST_F(TunerTreeTest, AnEditToANewAddressRenamesTheTuner) {
  Click("vek_1_12");
  client->told.clear();
  AnswerDialog([](TunerPropertiesDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QSpinBox*>("edAddressVEKAddress")->value(), kStudioA);
    SetBusAddress(dialog, kFree, "Studio A neu");
  });
  Choose("pmTunerFunctionEdit");

  EXPECT_FALSE(client->Tuner("vek_1_12"));
  const TunerPtr moved = client->Tuner("vek_1_15");
  ASSERT_TRUE(moved);
  EXPECT_EQ(client->Node("vek_1_15")->text(0).toStdString(), "Studio A neu");
  EXPECT_EQ(client->saved, std::vector<std::string>{"vek_1_15"});
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_15"});
  EXPECT_EQ(client->told, (std::vector<std::string>{"changing", "changed"}));
  EXPECT_FALSE(ServerTuner("vek_1_12"));
  ASSERT_TRUE(ServerTuner("vek_1_15"));
  EXPECT_EQ(ServerTuner("vek_1_15")->Value("Name"), "Studio A neu");
  ASSERT_TRUE(client->Settle());  // "deleted" of the old id and "added" of the new one
  EXPECT_EQ(client->NodeTexts(Family::kFerolo),
            (std::vector<std::string>{"Studio A neu", "Tuner vek_1_13", "Tuner vek_1_14"}))
      << "one node each, the edited one in its place";
  EXPECT_EQ(client->link.PendingCount(), 0);
}

TEST_F(TunerTreeTest, AnotherTunersAddressCannotBeChosen) {
  Click("vek_1_12");
  bool taken_shown = false;
  AnswerDialog([&](TunerPropertiesDialog& dialog) {
    SetBusAddress(dialog, kStudioB, "Doppelt");
    taken_shown = dialog.findChild<QLabel*>("lblError")->isVisible();
  });
  Choose("pmTunerFunctionEdit");
  EXPECT_TRUE(taken_shown);
  EXPECT_EQ(client->Tuner("vek_1_12")->GetText(TElement::kName), "Tuner vek_1_12") << "OK could not be pressed";
  EXPECT_EQ(ServerTuner("vek_1_12")->Value("Name"), "Tuner vek_1_12");
}

// The box of a save refused because another operator changed the tuner
// while the dialog was open.
const std::string kChangedMeanwhile =
    "warn: Der Tuner wurde inzwischen von einem anderen Bediener geändert.\n"
    "Ihre Änderungen wurden nicht gespeichert; die Tunerliste zeigt jetzt den aktuellen Stand.\n"
    "Der Dialog zeigt den aktuellen Stand mit Ihren Änderungen: OK speichert sie, Abbrechen verwirft sie.";

TEST_F(TunerTreeTest, ARefusedWriteLeavesTheClientsTunerAsTheServerHasIt) {
  Click("vek_1_12");
  // While the dialog is open another operator renames the tuner: this
  // client's write carries an old stamp and is refused. The dialog comes
  // back with what the operator typed, over the tuner read again; the
  // operator drops it.
  std::string name_again;
  int address_again = 0;
  std::string tree_meanwhile;
  Tree().SetDialogRunner([&](TunerPropertiesDialog& dialog) {
    if (++dialogs_shown == 1) {
      const std::string stamp = ServerTuner("vek_1_12")->Value("LastChanged");
      OtherOperatorSends(R"(write "Object=tuner" "ObjectId=vek_1_12" "Name=Fremd" "LastChanged=)" + stamp + "\"");
      SetBusAddress(dialog, kFree, "Meins");
      return true;
    }
    name_again = dialog.findChild<QLineEdit*>("edName")->text().toStdString();
    address_again = dialog.findChild<QSpinBox*>("edAddressVEKAddress")->value();
    tree_meanwhile = client->Node("vek_1_12")->text(0).toStdString();
    return false;
  });
  Choose("pmTunerFunctionEdit");
  EXPECT_EQ(dialogs_shown, 2);
  EXPECT_EQ(name_again, "Meins");
  EXPECT_EQ(address_again, kFree);
  EXPECT_EQ(tree_meanwhile, "Fremd") << "the tree shows the tuner as read again";

  const TunerPtr tuner = client->Tuner("vek_1_12");
  ASSERT_TRUE(tuner) << "the client's tuner keeps its id";
  EXPECT_FALSE(client->Tuner("vek_1_15"));
  EXPECT_EQ(tuner->GetText(TElement::kName), "Fremd") << "read again from the server";
  auto bus = std::dynamic_pointer_cast<TVEKInterface>(tuner->GetInterface());
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->Address(), kStudioA);
  EXPECT_EQ(client->Node("vek_1_12")->text(0).toStdString(), "Fremd");
  EXPECT_TRUE(client->saved.empty());
  EXPECT_EQ(client->messages, std::vector<std::string>{"Tuner vek_1_12 nicht gespeichert: element was changed by someone"});
  // Told in German, as the editors tell theirs, once the tuner was read
  // again.
  EXPECT_EQ(client->prompts.shown, std::vector<std::string>{kChangedMeanwhile});
  EXPECT_FALSE(ServerTuner("vek_1_15"));

  ASSERT_TRUE(client->Settle());
  EXPECT_EQ(client->NodeTexts(Family::kFerolo).size(), 3u) << "the other operator's push makes no second node";
  // The next edit is accepted.
  dialogs_shown = 0;
  AnswerDialog([](TunerPropertiesDialog& dialog) { SetBusAddress(dialog, kStudioA, "Meins"); });
  Choose("pmTunerFunctionEdit");
  EXPECT_EQ(ServerTuner("vek_1_12")->Value("Name"), "Meins");
  EXPECT_EQ(client->saved, std::vector<std::string>{"vek_1_12"});
  EXPECT_EQ(dialogs_shown, 1);
}

// As above, but the operator saves the values again: they go over the
// other operator's change, with the stamp of the tuner read again.
TEST_F(TunerTreeTest, ARefusedWriteCanBeSavedAgainOverTheOtherChange) {
  Click("vek_1_12");
  Tree().SetDialogRunner([&](TunerPropertiesDialog& dialog) {
    if (++dialogs_shown == 1) {
      const std::string stamp = ServerTuner("vek_1_12")->Value("LastChanged");
      OtherOperatorSends(R"(write "Object=tuner" "ObjectId=vek_1_12" "Name=Fremd" "LastChanged=)" + stamp + "\"");
      SetBusAddress(dialog, kFree, "Meins");
    }
    return true;
  });
  Choose("pmTunerFunctionEdit");
  EXPECT_EQ(dialogs_shown, 2);
  EXPECT_EQ(client->prompts.shown, std::vector<std::string>{kChangedMeanwhile});
  ASSERT_TRUE(ServerTuner("vek_1_15"));
  EXPECT_EQ(ServerTuner("vek_1_15")->Value("Name"), "Meins");
  EXPECT_FALSE(ServerTuner("vek_1_12"));
  EXPECT_EQ(client->saved, std::vector<std::string>{"vek_1_15"});
  ASSERT_TRUE(client->Tuner("vek_1_15"));
  EXPECT_EQ(client->Tuner("vek_1_15")->GetText(TElement::kName), "Meins");
}

// Another operator deletes the tuner: before the dialog opens, the dialog
// does not open; while it is open (pushes wait), the write finds nothing
// and the edit is dropped.
TEST_F(TunerTreeTest, AnEditOfATunerAnotherOperatorDeletedIsDropped) {
  auto delete_on_server = [this](const std::string& id) {
    OtherOperatorSends(R"(del "Object=tuner" "ObjectId=)" + id + "\"");
  };
  AnswerDialog([](TunerPropertiesDialog& dialog) { SetBusAddress(dialog, kStudioA, "Nie gespeichert"); });
  Click("vek_1_12");
  delete_on_server("vek_1_12");
  Choose("pmTunerFunctionEdit");
  EXPECT_EQ(dialogs_shown, 0) << "no timestamp, no dialog";

  Click("vek_1_14");
  AnswerDialog([&](TunerPropertiesDialog& dialog) {
    delete_on_server("vek_1_14");
    SetBusAddress(dialog, kFree, "Nie gespeichert");
  });
  Choose("pmTunerFunctionEdit");
  EXPECT_EQ(dialogs_shown, 1);
  EXPECT_TRUE(client->saved.empty());
  EXPECT_EQ(client->messages, std::vector<std::string>{"Tuner vek_1_14 nicht gespeichert: element not found"});
  EXPECT_EQ(client->prompts.shown,
            std::vector<std::string>{"warn: Der Tuner wurde inzwischen von einem anderen Bediener gelöscht.\n"
                                     "Ihre Änderungen wurden nicht gespeichert."});
  EXPECT_FALSE(ServerTuner("vek_1_15")) << "nothing was written";
  ASSERT_TRUE(client->PumpUntil([&] { return !client->Tuner("vek_1_12") && !client->Tuner("vek_1_14"); }));
  EXPECT_EQ(client->NodeTexts(Family::kFerolo), std::vector<std::string>{"Tuner vek_1_13"});
  EXPECT_TRUE(client->SelectedIds().empty());
  EXPECT_EQ(client->link.PendingCount(), 0);
}

// ---- order ----

// Nodes never stay where they were added: a tuner that arrives (from
// another operator, from this one) and a tuner that is renamed (by
// another operator, by an edit here) take their place in the name order,
// and the selection stays on its tuner.
TEST_F(TunerTreeTest, TheTreeStaysSortedThroughRenamesAndArrivals) {
  auto ferolo_nodes = [&](std::vector<std::string> expected) {
    return client->PumpUntil([&] { return client->NodeTexts(Family::kFerolo) == expected; });
  };

  Click("vek_1_14");
  client->told.clear();
  OtherOperatorSends(R"(write "Object=tuner" "ObjectId=vek_1_14" "Name=Aaa Studio C" "LastChanged=)" +
                     ServerTuner("vek_1_14")->Value("LastChanged") + "\"");
  ASSERT_TRUE(ferolo_nodes({"Aaa Studio C", "Tuner vek_1_12", "Tuner vek_1_13"})) << "another operator's rename";
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_14"});
  EXPECT_EQ(Tree().currentItem(), client->Node("vek_1_14"));
  EXPECT_TRUE(client->told.empty()) << "a new name is no new selection";

  OtherOperatorSends(R"(add "Object=tuner" "Type=ferolo" "ObjectId=vek_1_15" "ComType=vek" "ComPort=1" )"
                     R"("Address=15" "Name=Mitte")");
  ASSERT_TRUE(ferolo_nodes({"Aaa Studio C", "Mitte", "Tuner vek_1_12", "Tuner vek_1_13"}))
      << "another operator's new tuner";
  OtherOperatorSends(R"(add "Object=tuner" "Type=dorvex" "ObjectId=vek_1_30" "ComType=vek" "ComPort=1" )"
                     R"("Address=30" "Name=Astra")");
  ASSERT_TRUE(client->PumpUntil([&] {
    return client->NodeTexts(Family::kDorvex) == std::vector<std::string>{"Astra", "Satellit 20", "Satellit 21"};
  })) << "under its own family";

  AnswerDialog([](TunerPropertiesDialog& dialog) { SetBusAddress(dialog, 16, "Beta"); });
  Choose("pmTunerFunctionFeroloAdd");
  EXPECT_EQ(client->NodeTexts(Family::kFerolo),
            (std::vector<std::string>{"Aaa Studio C", "Beta", "Mitte", "Tuner vek_1_12", "Tuner vek_1_13"}))
      << "this operator's new tuner";

  Click("vek_1_12");
  AnswerDialog([](TunerPropertiesDialog& dialog) { SetBusAddress(dialog, kStudioA, "Zulu"); });
  Choose("pmTunerFunctionEdit");
  EXPECT_EQ(client->NodeTexts(Family::kFerolo),
            (std::vector<std::string>{"Aaa Studio C", "Beta", "Mitte", "Tuner vek_1_13", "Zulu"}))
      << "this operator's rename";
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_12"});
  EXPECT_EQ(Tree().currentItem(), client->Node("vek_1_12"));
}

// ---- delete ----

TEST_F(TunerTreeTest, DeletesTheSelectedTunersLastSelectedFirst) {
  TcpServerLink watcher;
  test::PushRecorder watched(watcher);
  // The tuners in the order the server deleted them.
  auto deleted = [&] {
    std::vector<std::string> ids;
    for (const ItemList& push : watched.pushes) {
      if (push.Value(vocab::kKeyInfo) == vocab::kPushDeleted) ids.push_back(push.Value(vocab::kKeyObjectId));
    }
    return ids;
  };
  watcher.Start("127.0.0.1", plant->hub().Port());
  ASSERT_TRUE(client->PumpUntil([&] {
    watcher.TickNow();
    return watcher.IsConnected();
  }));

  Click("vek_1_12");
  Click("vek_1_13", Qt::ControlModifier);
  Click("vek_1_14", Qt::ControlModifier);
  client->told.clear();
  client->prompts.answers = {PromptAnswer::kYes};
  Choose("pmTunerFunctionDelete");

  EXPECT_EQ(client->prompts.shown,
            (std::vector<std::string>{"ask: Wollen Sie wirklich alle ausgewählten Tuner löschen?",
                                      "warn: Tuner \"Tuner vek_1_13\" konnte nicht gelöscht werden"}))
      << "vek_1_13 is used by a booking";
  EXPECT_EQ(client->NodeTexts(Family::kFerolo), std::vector<std::string>{"Tuner vek_1_13"});
  EXPECT_FALSE(client->Tuner("vek_1_12"));
  EXPECT_FALSE(client->Tuner("vek_1_14"));
  EXPECT_EQ(client->SelectedIds(), std::vector<std::string>{"vek_1_13"});
  EXPECT_EQ(client->told, std::vector<std::string>{"changed"}) << "the tuner view learns once";
  EXPECT_FALSE(ServerTuner("vek_1_12"));
  EXPECT_TRUE(ServerTuner("vek_1_13"));
  ASSERT_TRUE(client->PumpUntil([&] {
    watcher.TickNow();
    return deleted().size() == 2;
  }));
  EXPECT_EQ(deleted(), (std::vector<std::string>{"vek_1_14", "vek_1_12"}));

  // One tuner: its name in the question; No keeps it.
  client->prompts.shown.clear();
  client->prompts.answers = {PromptAnswer::kNo};
  Choose("pmTunerFunctionDelete");
  EXPECT_EQ(client->prompts.shown, std::vector<std::string>{"ask: Wollen Sie wirklich \"Tuner vek_1_13\" löschen?"});
  EXPECT_TRUE(client->Tuner("vek_1_13"));
  EXPECT_EQ(client->link.PendingCount(), 0);

  // The last one of a family goes: its root stays.
  Click("vek_1_20");
  client->prompts.answers = {PromptAnswer::kYes, PromptAnswer::kYes};
  Choose("pmTunerFunctionDelete");
  Click("vek_1_21");
  Choose("pmTunerFunctionDelete");
  ASSERT_TRUE(Tree().FamilyRoot(Family::kDorvex));
  EXPECT_EQ(Tree().FamilyRoot(Family::kDorvex)->childCount(), 0);
  // With the root focused there is nothing to delete.
  Tree().setCurrentItem(Tree().FamilyRoot(Family::kDorvex));
  client->prompts.shown.clear();
  Choose("pmTunerFunctionDelete");
  EXPECT_EQ(client->prompts.shown,
            std::vector<std::string>{"warn: Der erste Eintrag Dorvex kann nicht gelöscht werden."});
}

// ---- block ----

TEST_F(TunerTreeTest, BlockingFollowsTheFirstSelectedTuner) {
  Click("vek_1_13");
  Click("vek_1_12", Qt::ControlModifier);
  Tree().UpdatePopup();
  EXPECT_FALSE(Action("pmTunerFunctionBlock")->isChecked());
  client->told.clear();
  Choose("pmTunerFunctionBlock");
  for (const char* id : {"vek_1_12", "vek_1_13"}) {
    EXPECT_TRUE(client->Tuner(id)->GetBlocked()) << id;
    EXPECT_EQ(ServerTuner(id)->Value("Blocked"), "1") << id;
  }
  EXPECT_EQ(client->told, std::vector<std::string>{"state vek_1_12"})
      << "the shown tuner's page learns its blocked flag, once, without a selection change";
  const QImage shown = client->Node("vek_1_13")->icon(0).pixmap(16, QIcon::Normal).toImage();
  QImage unlocked = QImage(QStringLiteral(":/tree/tuner_unreachable.png")).convertToFormat(shown.format());
  EXPECT_NE(shown, unlocked) << "the padlock is drawn over the picture";

  // The first selected tuner is blocked now: the entry unblocks all.
  Tree().UpdatePopup();
  EXPECT_TRUE(Action("pmTunerFunctionBlock")->isChecked());
  Choose("pmTunerFunctionBlock");
  for (const char* id : {"vek_1_12", "vek_1_13"}) {
    EXPECT_FALSE(client->Tuner(id)->GetBlocked()) << id;
    EXPECT_EQ(ServerTuner(id)->Value("Blocked"), "0") << id;
  }
  EXPECT_EQ(client->link.PendingCount(), 0);
}

// ---- copy and paste ----

TEST_F(TunerTreeTest, PasteWritesTheCopiedSettingsIntoEverySelectedTunerOfTheFamily) {
  SetSimSetting(kStudioA, value_number::kFeroloFrequency, VekValue(int16_t(10010)));
  SetSimSetting(kStudioA, value_number::kFeroloInput, VekValue(uint8_t(2)));
  SetSimSetting(kStudioA, value_number::kFeroloIfMpx, VekValue(uint8_t(1)));
  SetSimSetting(kStudioA, value_number::kFeroloStereoThreshold, VekValue(uint8_t(30)));
  Click("vek_1_12");
  Await(Tree().CopySettings());
  ASSERT_TRUE(Tree().HasCopy());
  EXPECT_TRUE(client->prompts.shown.empty());

  Click("vek_1_13");
  Click("vek_1_14", Qt::ControlModifier);
  Await(Tree().PasteSettings());
  for (int address : {kStudioB, kStudioC}) {
    EXPECT_EQ(SimSetting(address, value_number::kFeroloFrequency), 10010) << address;
    EXPECT_EQ(SimSetting(address, value_number::kFeroloInput), 2) << address;
    EXPECT_EQ(SimSetting(address, value_number::kFeroloIfMpx), 1) << address;
    EXPECT_EQ(SimSetting(address, value_number::kFeroloStereoThreshold), 30) << address;
  }
  EXPECT_TRUE(client->messages.empty());
  EXPECT_EQ(client->link.PendingCount(), 0);

  // A satellite tuner selected: nothing of an FM copy goes there.
  const int64_t satellite_frequency = SimSetting(kSat, value_number::kDorvexFrequency);
  Click("vek_1_20");
  Await(Tree().PasteSettings());
  EXPECT_EQ(SimSetting(kSat, value_number::kDorvexFrequency), satellite_frequency);
}

TEST_F(TunerTreeTest, ASatelliteCopyGivesADorvexATunerOnlyItsAudioValues) {
  SetSimSetting(kSat, value_number::kDorvexFrequency, VekValue(int32_t(12100000)));
  SetSimSetting(kSat, AudioChannelValue(kAudioLevel, 2), VekValue(int16_t(7)));
  SetSimSetting(kSat, AudioChannelValue(kAudioMode, 3), VekValue(uint8_t(2)));
  const int64_t own_frequency = SimSetting(kSatA, value_number::kDorvexFrequency);
  Click("vek_1_20");
  Await(Tree().CopySettings());
  ASSERT_TRUE(Tree().HasCopy());
  Click("vek_1_21");
  Await(Tree().PasteSettings());
  EXPECT_EQ(SimSetting(kSatA, AudioChannelValue(kAudioLevel, 2)), 7);
  EXPECT_EQ(SimSetting(kSatA, AudioChannelValue(kAudioMode, 3)), 2);
  EXPECT_EQ(SimSetting(kSatA, value_number::kDorvexFrequency), own_frequency) << "no RF control on a Dorvex(A)";
  EXPECT_EQ(client->link.PendingCount(), 0);
}

// A value the copy could not read is unknown: it is not pasted (a paste of
// the "unknown" -1 would write nonsense into every tuner).
TEST_F(TunerTreeTest, ACopyThatCouldNotReadEverythingPastesOnlyWhatItRead) {
  SetSimSetting(kStudioA, value_number::kFeroloStereoThreshold, VekValue(uint8_t(33)));
  SetSimSetting(kStudioB, value_number::kFeroloFrequency, VekValue(int16_t(8990)));
  // The frequency read fails; the server's polls of the tuner meanwhile
  // are answered as ever.
  plant->sim().WithDevice(kStudioA, [](SimDevice& d) {
    d.QueueSettingReply(NumberToBusId(value_number::kFeroloFrequency), EncodeErrorRecord(201));
  });
  Click("vek_1_12");
  Await(Tree().CopySettings());
  ASSERT_TRUE(Tree().HasCopy());
  ASSERT_EQ(client->prompts.shown.size(), 1u);
  EXPECT_EQ(client->prompts.shown[0].rfind("warn: Nicht alle Einstellungen des Tuners \"Tuner vek_1_12\"", 0), 0u)
      << client->prompts.shown[0];

  Click("vek_1_13");
  Await(Tree().PasteSettings());
  EXPECT_EQ(SimSetting(kStudioB, value_number::kFeroloFrequency), 8990) << "the unread frequency stays";
  EXPECT_EQ(SimSetting(kStudioB, value_number::kFeroloStereoThreshold), 33);
  EXPECT_TRUE(client->messages.empty());

  // A tuner that answers nothing gives no copy at all.
  plant->sim().SetFault(SimFault::kNoAnswer, true, kStudioC);
  client->prompts.shown.clear();
  Click("vek_1_14");
  Await(Tree().CopySettings());
  EXPECT_FALSE(Tree().HasCopy());
  EXPECT_EQ(client->prompts.shown,
            std::vector<std::string>{
                "warn: Die Einstellungen des Tuners \"Tuner vek_1_14\" konnten nicht gelesen werden."});
  EXPECT_EQ(client->link.PendingCount(), 0);
}

}  // namespace
}  // namespace korvane
