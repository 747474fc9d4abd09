// The operator program's window against the real tunerhub with tuners on
// the bus simulator, next to a second client: what one operator adds,
// writes or deletes reaches the other; a tuner that stops answering turns
// unreachable in the tree after "poll tuner"; a Schupo booking that falls
// due brings up the alert window.
//
// The element lists are one per process, so the second operator here is a
// plain link that sends the requests a tree sends and records the pushes
// it gets.
#include "tests/client/support/await.h"
#include "tests/client/support/plant.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>


#include "client/app/main_window.h"
#include "client/core/desk_state.h"
#include "client/core/reload.h"
#include "client/app/schupo_window.h"
#include "client/tree/tuner_properties_dialog.h"
#include "client/tree/tuner_tree.h"
#include "model/global_lists.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "tests/client/support/fake_alert_player.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/other_operator.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::Plant;
using test::ServerIniBuilder;

// The sound the program ships with (client/sounds).
const std::string kShippedSound = std::string(KORVANE_SOURCE_DIR) + "/client/sounds/schupo.wav";

class TreeEndToEndTest : public ::testing::Test {
 protected:
  void Start(const ServerIniBuilder& ini, std::vector<std::pair<SimFamily, int>> devices) {
    plant = std::make_unique<Plant>(Plant::Options{.devices = std::move(devices), .ini = ini.Text()});
    MainWindowOptions options;
    options.ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" +
                                                           std::to_string(plant->hub().Port()) +
                                                           "\r\n[Schupo]\r\nAudioFile=" + kShippedSound + "\r\n");
    options.link.reply_timeout = 60s;  // the replies are awaited, not their deadline
    options.confirm_close = false;
    options.alert_player = [this] {
      auto fake = std::make_unique<test::FakeAlertPlayer>();
      player = fake.get();
      return fake;
    };
    window = std::make_unique<MainWindow>(options);
    window->resize(900, 500);
    window->show();

    other.Start("127.0.0.1", plant->hub().Port());
    ASSERT_TRUE(PumpUntil([&] { return window->Link().IsConnected() && other.IsConnected(); }));
  }
  void TearDown() override {
    window.reset();
    plant.reset();
  }

  // A bound against hangs only: a poll of every tuner, time-outs of the
  // silent ones included, takes many seconds when every core is busy.
  template <typename Done>
  bool PumpUntil(Done done, std::chrono::milliseconds bound = 60s) {
    return test::PumpTicking(other, done, bound);
  }
  TunerPtr Tuner(const std::string& id) { return window->State().Tuner(id); }
  QTreeWidgetItem* Node(const std::string& id) { return window->Tree().FindTunerNode(Tuner(id)); }
  std::string NodeText(const std::string& id) {
    QTreeWidgetItem* node = Node(id);
    return node ? node->text(0).toStdString() : std::string("(none)");
  }
  bool OtherSaw(const std::string& push) {
    return other.Saw(push);
  }
  // What the node's picture shows, compared with the picture of a state.
  bool ShowsPicture(const std::string& id, const char* picture) {
    QTreeWidgetItem* node = Node(id);
    if (!node) return false;
    const QImage shown = node->icon(0).pixmap(16, QIcon::Normal).toImage();
    return shown == QImage(QString(":/tree/") + picture).convertToFormat(shown.format());
  }
  static std::string BusTunerItems(int address, const std::string& name) {
    return "Type=ferolo|ComType=vek|ComPort=1|Address=" + std::to_string(address) + "|Name=" + name;
  }
  ItemList Items(const std::string& joined) {
    ItemList items;
    std::string rest = joined;
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest = rest.substr(bar + 1)) {
      items.Add(rest.substr(0, bar));
    }
    items.Add(rest);
    return items;
  }

  test::TempDir dir;
  std::unique_ptr<Plant> plant;
  std::unique_ptr<MainWindow> window;
  test::FakeAlertPlayer* player = nullptr;
  test::OtherOperator other;  // the other operator

};

TEST_F(TreeEndToEndTest, WhatOneOperatorChangesReachesTheOther) {
  Start(ServerIniBuilder().Tuner(1, 12).Tuner(1, 13),
        {{SimFamily::kFerolo, 12}, {SimFamily::kFerolo, 13}, {SimFamily::kFerolo, 14}, {SimFamily::kFerolo, 15}});
  ASSERT_TRUE(PumpUntil([&] { return Node("vek_1_12") && Node("vek_1_13"); }));

  // The other operator adds, renames and deletes.
  ItemList add = Items("Object=tuner|ObjectId=vek_1_14|" + BusTunerItems(14, "Fremder Tuner"));
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdAdd), add));
  ASSERT_TRUE(PumpUntil([&] { return NodeText("vek_1_14") == "Fremder Tuner"; }));
  ItemList write = Items("Object=tuner|ObjectId=vek_1_12|Name=Umbenannt|LastChanged=" +
                         Tuner("vek_1_12")->GetText(TElement::kLastChanged));
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdWrite), write));
  ASSERT_TRUE(PumpUntil([&] { return NodeText("vek_1_12") == "Umbenannt"; }));
  ItemList del = Items("Object=tuner|ObjectId=vek_1_13");
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdDel), del));
  ASSERT_TRUE(PumpUntil([&] { return !Tuner("vek_1_13"); }));
  EXPECT_EQ(window->Tree().FamilyRoot(TunerTree::Family::kFerolo)->childCount(), 2);

  // This operator adds through the menu and the real dialog. While the
  // dialog is open the other operator's change waits; it shows afterwards.
  bool dialog_seen = false;
  QTimer::singleShot(100, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<TunerPropertiesDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      dialog_seen = dialog->isModal() && dialog->windowModality() == Qt::WindowModal;
      ItemList rename = Items("Object=tuner|ObjectId=vek_1_14|Name=Während des Dialogs|LastChanged=" +
                              Tuner("vek_1_14")->GetText(TElement::kLastChanged));
      const size_t queued = window->Link().QueuedPushes();
      other.SendAndWait(std::string(vocab::kCmdWrite), rename);
      // The push has come to this operator's link and waits there.
      EXPECT_TRUE(PumpUntil([&] { return window->Link().QueuedPushes() > queued; }));
      EXPECT_EQ(NodeText("vek_1_14"), "Fremder Tuner") << "pushes wait while the dialog is open";
      dialog->findChild<QSpinBox*>("edAddressVEKAddress")->setValue(15);
      dialog->findChild<QLineEdit*>("edName")->setText(QStringLiteral("Eigener Tuner"));
      dialog->findChild<QPushButton*>("btOK")->click();
    }
  });
  window->findChild<QAction*>("mmFileNewTunerFerolo")->trigger();
  EXPECT_TRUE(dialog_seen);
  ASSERT_TRUE(PumpUntil([&] { return NodeText("vek_1_15") == "Eigener Tuner"; }));
  ASSERT_TRUE(PumpUntil([&] { return OtherSaw("added vek_1_15"); }));
  ASSERT_TRUE(PumpUntil([&] { return NodeText("vek_1_14") == "Während des Dialogs"; }));

  // ... edits and deletes it (the question answered in its real box).
  ASSERT_EQ(window->Context().SingleSelectedTuner(), Tuner("vek_1_15"));
  window->Tree().SetDialogRunner([](TunerPropertiesDialog& dialog) {
    dialog.findChild<QLineEdit*>("edName")->setText(QStringLiteral("Eigener Tuner 2"));
    return true;
  });
  window->findChild<QAction*>("pmTunerFunctionEdit")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return OtherSaw("changed vek_1_15") && !window->Tree().FlowRunning(); }));
  std::string asked;
  QTimer::singleShot(100, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
        asked = box->text().toStdString();
        box->button(QMessageBox::Yes)->click();
      }
    }
  });
  window->findChild<QAction*>("pmTunerFunctionDelete")->trigger();
  EXPECT_EQ(asked, "Wollen Sie wirklich \"Eigener Tuner 2\" löschen?");
  ASSERT_TRUE(PumpUntil([&] { return !Tuner("vek_1_15"); }));
  ASSERT_TRUE(PumpUntil([&] { return OtherSaw("deleted vek_1_15"); }));
}

TEST_F(TreeEndToEndTest, ATunerThatStopsAnsweringTurnsUnreachableAfterPoll) {
  ServerIniBuilder ini;
  ini.Tuner(1, 12).Tuner(1, 13).Tuner(1, 14).Element(
      "Tuner", "vek_1_15",
      {{"Type", "ferolo"}, {"Name", "Gesperrt"}, {"ComType", "vek"}, {"ComPort", "1"}, {"Address", "15"},
       {"Blocked", "1"}});
  ini.Preset("p1").Booking("b1", "vek_1_13", "p1", "01.01.2030", "10:00:00", "11:00:00");
  Start(ini, {{SimFamily::kFerolo, 12}, {SimFamily::kFerolo, 13}, {SimFamily::kFerolo, 15}});
  ASSERT_TRUE(PumpUntil([&] { return Tuners.Count() == 4; }));

  window->Reloader().PollTuners();
  ASSERT_TRUE(PumpUntil([&] {
    return Tuner("vek_1_12")->GetState() == kTunerFree && Tuner("vek_1_13")->GetState() == kTunerBooked &&
           Tuner("vek_1_15")->GetState() == kTunerFree;
  })) << plant->hub().Log();
  EXPECT_TRUE(ShowsPicture("vek_1_12", "tuner_free.png"));
  EXPECT_TRUE(ShowsPicture("vek_1_13", "tuner_booked.png"));
  EXPECT_TRUE(ShowsPicture("vek_1_14", "tuner_unreachable.png")) << "no device at its address";
  EXPECT_FALSE(ShowsPicture("vek_1_15", "tuner_free.png")) << "blocked: the padlock is drawn over it";
  window->Tree().setCurrentItem(Node("vek_1_12"));
  test::SaveScreenshot(window->Tree(), "tuner_tree");

  plant->sim().SetFault(SimFault::kNoAnswer, true, 12);
  // The window sends no poll while its last one (the one above, or one of
  // its timer) still waits for its reply: asked until a poll goes out.
  ASSERT_TRUE(PumpUntil([&] {
    const int sent = window->Link().LastCommandId();
    window->Reloader().PollTuners();
    return window->Link().LastCommandId() > sent;
  }));
  ASSERT_TRUE(PumpUntil([&] { return Tuner("vek_1_12")->GetState() == kTunerUnreachable; })) << plant->hub().Log();
  EXPECT_TRUE(ShowsPicture("vek_1_12", "tuner_unreachable.png"));
  EXPECT_EQ(Tuner("vek_1_13")->GetState(), kTunerBooked);
}

TEST_F(TreeEndToEndTest, ASchupoBookingThatFallsDueBringsUpTheAlertWindow) {
  const QDateTime due = QDateTime::currentDateTime().addSecs(4);
  const std::string day = due.toString(QStringLiteral("dd.MM.yyyy")).toStdString();
  const std::string time = due.toString(QStringLiteral("HH:mm:ss")).toStdString();
  ServerIniBuilder ini;
  ini.Booking("alarm", "schupo", "", day, time, time, {{"Comment", "Probealarm"}});
  Start(ini, {});
  SchupoWindow& alert = window->Schupo();
  EXPECT_FALSE(alert.isVisible());

  ASSERT_TRUE(PumpUntil([&] { return alert.isVisible(); })) << plant->hub().Log();
  const std::string text = alert.findChild<QPlainTextEdit*>("mSchupoMsg")->toPlainText().toStdString();
  EXPECT_NE(text.find(": Probealarm"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << "one alert, one line";
  ASSERT_TRUE(player);
  EXPECT_TRUE(alert.Playing());
  EXPECT_TRUE(player->playing);
  EXPECT_EQ(player->calls.front(), "open " + kShippedSound) << "the sound of the settings";
  test::SaveScreenshot(alert, "schupo_alert");
  alert.findChild<QPushButton*>("btOK")->click();
  EXPECT_FALSE(alert.isVisible());
  EXPECT_FALSE(player->playing);
}

}  // namespace
}  // namespace korvane
