// The main window offscreen against the real tunerhub: menus and their
// shortcuts, the connection shown in the status bar with the controls
// following it (also while a message box is open), the pending bar and the
// message panel, page switching, the first window's size, the close
// question, what closing writes, and closing while replies are awaited.
#include "client/app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "client/app/about_box.h"
#include "client/app/help_window.h"
#include "client/app/pending_bar.h"
#include "client/app/status_message.h"
#include "client/app/version.h"
#include "client/app/window_placement.h"
#include "client/core/desk_state.h"
#include "client/core/reload.h"
#include "client/core/reply.h"
#include "client/tree/tuner_tree.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "platform/ini_file.h"
#include "protocol/vocabulary.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tests/client/support/box_answerer.h"
#include "tests/client/support/box_script.h"
#include "tests/client/support/mini_hub.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_peer.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

using test::PumpUntil;

class MainWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<MainWindow> Open(bool confirm_close = false) {
    ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" +
                                                   std::to_string(hub.Port()) + "\r\n" + extra_ini);
    MainWindowOptions options;
    options.ini_path = ini_path;
    options.link.reply_timeout = reply_timeout;
    options.link.connect_timeout = 1s;
    options.confirm_close = confirm_close;
    options.message_lifetime = message_lifetime;
    auto window = std::make_unique<MainWindow>(options);
    window->show();
    return window;
  }
  static QString PanelText(MainWindow& window, const char* name) {
    return window.findChild<QLabel*>(name)->text();
  }
  // Connected, with the first reload done.
  static bool Settled(MainWindow& window) {
    return PanelText(window, "sbStatusConnection") == "Verbunden" && !window.Reloader().Running() &&
           window.State().AllTuners().size() == 1;
  }

  test::TunerhubProcess hub{KORVANE_TUNERHUB,
                            "[TunerList]\r\nID_1=vek_1_12\r\n"
                            "[Tuner_vek_1_12]\r\nLastChanged=46000,5\r\nName=Studio A\r\nType=ferolo\r\n"
                            "ComType=vek\r\nComPort=1\r\nAddress=12\r\n",
                            "TunerCount=1\r\nPoll_Delay=600000\r\n"};
  test::TempDir dir;
  std::string ini_path;
  std::string extra_ini;
  std::chrono::milliseconds reply_timeout = 60s;  // replies are awaited, not their deadline
  std::chrono::milliseconds message_lifetime = StatusMessage::kDefaultLifetime;
};

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(MainWindowTest, MenusCarryTheirEntriesAndShortcuts) {
  auto window = Open();
  struct Case {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  const Case cases[] = {
      {"mmFileNewTunerFerolo", "Ferolo Tuner", "Ctrl+Alt+T"},
      {"mmFileNewTunerDorvex", "Dorvex Tuner", ""},
      {"mmFileNewBooking", "Buchung", "F5"},
      {"mmFileNewPresetFerolo", "Ferolo Preset", "Ctrl+Alt+P"},
      {"mmFileNewPresetDorvex", "Dorvex Preset", ""},
      {"mmFilePageSetup", "&Seite einrichten...", ""},
      {"mmFilePrint", "Liste &Drucken...", "Ctrl+P"},
      {"mmFileSettings", "&Einstellungen...", "Ctrl+S"},
      {"mmFileExit", "&Beenden", "Ctrl+Q"},
      {"mmViewTunerSettings", "&Tunerdesk", "F4"},
      {"mmViewBookings", "&Buchungsliste", "F3"},
      {"mmViewPresets", "&Presetliste", "F2"},
      {"mmViewConflicts", "Buchungs&konflikte", "Ctrl+K"},
      {"mmViewRefresh", "Daten &Aktualisieren", "Shift+F5"},
      {"mmHelpHelp", "&Hilfe", ""},
      {"mmHelpAbout", "&Über...", ""},
  };
  for (const Case& c : cases) {
    auto* action = window->findChild<QAction*>(c.name);
    ASSERT_TRUE(action) << c.name;
    EXPECT_EQ(action->text().toStdString(), c.caption) << c.name;
    EXPECT_EQ(action->shortcut().toString().toStdString(), c.shortcut) << c.name;
  }
  // The new-Ferolo-tuner entry has a second shortcut for desktops that keep
  // Ctrl+Alt+T for a terminal.
  EXPECT_EQ(window->findChild<QAction*>("mmFileNewTunerFerolo")->shortcuts().size(), 2);
  EXPECT_EQ(window->windowTitle().toStdString(), std::string("Korvane Tunerdesk v") + kFileVersion);
}

TEST_F(MainWindowTest, TheConnectionShowsInTheStatusBarAndControlsFollowIt) {
  auto window = Open();
  ASSERT_TRUE(PumpUntil([&] { return PanelText(*window, "sbStatusConnection") == "Verbunden"; }));
  ASSERT_TRUE(PumpUntil([&] { return window->findChild<QTreeWidget*>("tvTunerList")->topLevelItemCount() == 1; }));
  EXPECT_TRUE(window->centralWidget()->isEnabled());
  test::SaveScreenshot(*window, "main_window");

  hub.Stop();
  ASSERT_TRUE(PumpUntil([&] { return PanelText(*window, "sbStatusConnection") == "Nicht verbunden!"; }));
  EXPECT_FALSE(window->centralWidget()->isEnabled());
  EXPECT_TRUE(window->menuBar()->isEnabled()) << "the menus stay usable";
  EXPECT_EQ(window->findChild<QProgressBar*>("pbCommandQueue")->value(), 0);

  hub.Start();
  ASSERT_TRUE(PumpUntil([&] { return PanelText(*window, "sbStatusConnection") == "Verbunden"; }));
  EXPECT_TRUE(window->centralWidget()->isEnabled());
  EXPECT_EQ(window->findChild<QTreeWidget*>("tvTunerList")->topLevelItemCount(), 1);
}

// Issue: "Nicht verbunden!" stayed while a dialog was open. The server
// goes and comes back (with a second tuner) while a window-modal message
// box or the settings dialog is open: the panel, the controls and the
// reloaded lists follow at once, before the box or dialog closes.
class MainWindowReconnectTest : public MainWindowTest {
 protected:
  struct Seen {
    bool went_down = false, came_back = false, reloaded = false, enabled = false, still_open = false;
  };
  // Restarts the server while `open_window` is open, and says what the
  // main window showed meanwhile.
  Seen RestartServerWhileOpen(MainWindow& window, const std::function<QWidget*()>& open_window) {
    Seen seen;
    const size_t tuners = window.State().AllTuners().size();
    hub.Stop();
    seen.went_down = PumpUntil([&] { return PanelText(window, "sbStatusConnection") == "Nicht verbunden!"; });
    {
      IniFile ini(hub.IniPath());
      const std::string id = "vek_1_" + std::to_string(13 + tuners);
      ini.WriteInteger("global", "TunerCount", static_cast<int>(tuners + 1));
      ini.WriteString("TunerList", "ID_" + std::to_string(tuners + 1), id);
      for (auto [key, value] : {std::pair{"LastChanged", "46000,5"}, {"Name", "Studio neu"}, {"Type", "ferolo"},
                                {"ComType", "vek"}, {"ComPort", "1"}}) {
        ini.WriteString("Tuner_" + id, key, value);
      }
      ini.WriteInteger("Tuner_" + id, "Address", static_cast<int>(13 + tuners));
    }
    hub.Start();
    seen.came_back = PumpUntil([&] { return PanelText(window, "sbStatusConnection") == "Verbunden"; });
    seen.reloaded = PumpUntil([&] { return window.State().AllTuners().size() == tuners + 1; });
    seen.enabled = window.centralWidget()->isEnabled();
    QWidget* open = open_window();
    seen.still_open = open && open->isVisible() && open->windowModality() == Qt::WindowModal;
    return seen;
  }
  static void Expect(const Seen& seen, const char* what) {
    EXPECT_TRUE(seen.still_open) << what << ": all of it happened while it was open";
    EXPECT_TRUE(seen.went_down) << what;
    EXPECT_TRUE(seen.came_back) << what;
    EXPECT_TRUE(seen.reloaded) << what;
    EXPECT_TRUE(seen.enabled) << what;
  }
};

TEST_F(MainWindowReconnectTest, AReconnectWhileABoxOrDialogIsOpenIsShownAndReloadedAtOnce) {
  auto window = Open();
  ASSERT_TRUE(PumpUntil([&] { return Settled(*window); }));

  Seen under_box;
  test::BoxScript boxes;
  boxes.Then(QMessageBox::Ok, [&] {
    under_box = RestartServerWhileOpen(*window, [] { return QApplication::activeModalWidget(); });
  });
  window->Context().prompts.Inform(QStringLiteral("Bitte bestätigen"));
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Bitte bestätigen"}));
  Expect(under_box, "message box");

  QAction* settings = window->findChild<QAction*>("mmFileSettings");
  settings->trigger();
  auto dialog = [&]() -> QWidget* { return window->findChild<QDialog*>("frmSettings"); };
  ASSERT_TRUE(PumpUntil([&] { return dialog() && dialog()->isVisible(); }));
  Expect(RestartServerWhileOpen(*window, dialog), "settings dialog");
  static_cast<QDialog*>(dialog())->reject();
  EXPECT_TRUE(PumpUntil([&] { return settings->isEnabled(); }));
}

// "Daten Aktualisieren" while a reload runs starts no second one beside it:
// the running reload is followed by one more, however often it was asked.
TEST_F(MainWindowTest, RefreshWhileAReloadRunsIsFollowedByOneMoreOnly) {
  reply_timeout = 60s;  // the reload waits for the server, not for its deadline
  auto window = Open();
  ASSERT_TRUE(PumpUntil([&] { return Settled(*window); }));
  int finished = 0;
  QObject::connect(&window->Reloader(), &Reload::finished, [&] { ++finished; });
  QAction* refresh = window->findChild<QAction*>("mmViewRefresh");

  hub.Pause();
  refresh->trigger();
  ASSERT_TRUE(window->Reloader().Running());
  const int sent = window->Link().LastCommandId();
  refresh->trigger();
  refresh->trigger();
  EXPECT_EQ(window->Link().LastCommandId(), sent) << "no second reload beside the first";
  hub.Resume();
  ASSERT_TRUE(PumpUntil([&] { return finished == 2 && !window->Reloader().Running(); }));
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(window->State().AllTuners().size(), 1u);
}

// The pending bar follows the link's count and is painted from the event
// loop only, never inside the call that changes it.
TEST(PendingBarTest, FollowsTheLinksCountAndNeverPaintsAtOnce) {
  test::ScriptedLink link;
  link.defer = true;
  QWidget host;
  auto* bar = new PendingBar(link, &host);
  auto* plain = new QProgressBar(&host);
  plain->setRange(0, 30);
  plain->move(0, 40);
  host.resize(200, 80);
  host.show();
  PaintCounter bar_paints, plain_paints;
  bar->installEventFilter(&bar_paints);
  plain->installEventFilter(&plain_paints);
  ASSERT_TRUE(PumpUntil([&] { return bar_paints.paints > 0 && plain_paints.paints > 0; }));

  // What the bar avoids: a plain progress bar paints inside setValue.
  const int plain_before = plain_paints.paints;
  plain->setValue(12);
  EXPECT_GT(plain_paints.paints, plain_before);

  const int before = bar_paints.paints;
  bar->ShowCount(12);
  EXPECT_EQ(bar_paints.paints, before) << "no paint at once";
  EXPECT_EQ(bar->value(), 12);
  EXPECT_TRUE(PumpUntil([&] { return bar_paints.paints > before; })) << "painted from the event loop";
  bar->ShowCount(99);
  EXPECT_EQ(bar->value(), PendingBar::kMaximum);
  bar->ShowCount(-1);
  EXPECT_EQ(bar->value(), 0);

  std::vector<QCoro::Task<std::optional<Reply>>> requests;
  for (int i = 0; i < 3; ++i) requests.push_back(link.Exchange("ping", {}));
  EXPECT_TRUE(PumpUntil([&] { return bar->value() == 3; }));
  link.AnswerDeferred();
  EXPECT_TRUE(PumpUntil([&] { return bar->value() == 0; }));
  EXPECT_EQ(bar->objectName(), "pbCommandQueue");
  EXPECT_EQ(bar->toolTip(), "Leerlauf");
}

// A message clears itself after its time; a new one starts the time again.
TEST(StatusMessageTest, AMessageClearsAfterItsTimeAndANewOneStartsItAgain) {
  StatusMessage panel;
  panel.SetLifetime(600ms);
  auto* timer = panel.findChild<QTimer*>("tStatusMessage");
  ASSERT_TRUE(timer);
  panel.Show(QStringLiteral("Suche beendet: 2 neue Tuner"));
  EXPECT_EQ(panel.text(), "Suche beendet: 2 neue Tuner");
  EXPECT_EQ(panel.toolTip(), panel.text());
  ASSERT_TRUE(PumpUntil([&] { return timer->remainingTime() < 400; })) << "the time runs";
  const int left = timer->remainingTime();
  panel.Show(QStringLiteral("Änderung abgelehnt"));
  EXPECT_GT(timer->remainingTime(), left) << "the new message starts the time again";
  EXPECT_EQ(panel.text(), "Änderung abgelehnt");
  ASSERT_TRUE(PumpUntil([&] { return panel.text().isEmpty(); }));
  EXPECT_TRUE(panel.toolTip().isEmpty());
  EXPECT_FALSE(timer->isActive());

  panel.Show(QStringLiteral("kurz"));
  panel.Show(QString());
  EXPECT_TRUE(panel.text().isEmpty()) << "an empty message clears at once";
  EXPECT_FALSE(timer->isActive());
}

// A text wider than the panel is shown shorter, never cut off at the edge:
// its brief with " …", else the brief or the text up to the last whole
// word that fits, with " …". The text and the tooltip stay whole; a click
// asks for the whole text only when it is shown shorter.
TEST(StatusMessageTest, ATextTooWideShowsItsBriefOrItsFirstWordsAndAClickAsksForTheWhole) {
  const QString whole = QStringLiteral("Die Daten konnten nicht vollständig geladen werden; neuer Versuch folgt.");
  const QString brief = QStringLiteral("Daten unvollständig geladen");
  const QString mark = QStringLiteral(" …");
  StatusMessage panel;
  const QFontMetrics metrics = panel.fontMetrics();
  const int whole_width = metrics.horizontalAdvance(whole);
  const int brief_width = metrics.horizontalAdvance(brief + mark);
  const int first_words = metrics.horizontalAdvance(QStringLiteral("Die Daten konnten") + mark);
  const struct {
    const char* what;
    int room;
    QString brief;
    QString shown;
  } cases[] = {
      {"room for the whole text", whole_width + 2, brief, whole},
      {"room for the brief", brief_width + 2, brief, brief + mark},
      {"no brief: the first words", first_words + 2, QString(), QStringLiteral("Die Daten konnten") + mark},
      {"a brief too wide: its first words", metrics.horizontalAdvance(QStringLiteral("Daten") + mark) + 2, brief,
       QStringLiteral("Daten") + mark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    panel.setFixedWidth(c.room);
    panel.Show(whole, c.brief);
    EXPECT_EQ(panel.ShownText(), c.shown);
    EXPECT_LE(metrics.horizontalAdvance(panel.ShownText()), panel.contentsRect().width());
    EXPECT_EQ(panel.text(), whole);
    EXPECT_EQ(panel.toolTip(), whole);
    std::vector<QString> asked;
    auto asking = QObject::connect(&panel, &StatusMessage::wholeTextRequested,
                                   [&](const QString& text) { asked.push_back(text); });
    QTest::mouseClick(&panel, Qt::LeftButton);
    QObject::disconnect(asking);
    EXPECT_EQ(asked, c.shown == whole ? std::vector<QString>{} : std::vector<QString>{whole});
  }
  // The lasting notice keeps its brief under a message.
  panel.setFixedWidth(brief_width + 2);
  panel.SetLasting(whole, brief);
  panel.Show(QStringLiteral("Preset gespeichert"));
  EXPECT_EQ(panel.ShownText(), "Preset gespeichert");
  panel.Show(QString());
  EXPECT_EQ(panel.ShownText(), brief + mark);
  // The panel never asks its layout for the room of its text.
  QWidget bar;
  auto* layout = new QHBoxLayout(&bar);
  auto* in_bar = new StatusMessage;
  layout->addWidget(in_bar);
  in_bar->Show(whole, brief);
  EXPECT_LT(layout->minimumSize().width(), brief_width);
}

// In the window: a message clears, the connection and the last save stay.
TEST_F(MainWindowTest, StatusMessagesClearWhileConnectionAndLastSaveStay) {
  message_lifetime = 300ms;
  auto window = Open();
  ASSERT_TRUE(PumpUntil([&] { return Settled(*window); }));
  window->Context().show_saved(*window->State().AllTuners().front());
  window->Context().show_message("Die Daten konnten nicht vollständig geladen werden");
  EXPECT_FALSE(PanelText(*window, "sbStatusMessage").isEmpty());
  ASSERT_TRUE(PumpUntil([&] { return PanelText(*window, "sbStatusMessage").isEmpty(); }));
  EXPECT_EQ(PanelText(*window, "sbStatusSaved"), "Tuner gespeichert (vek_1_12)");
  EXPECT_EQ(PanelText(*window, "sbStatusConnection"), "Verbunden");
}

TEST_F(MainWindowTest, ViewMenuAndTabsSwitchPages) {
  auto window = Open();
  auto* pages = window->findChild<QTabWidget*>("pcViews");
  EXPECT_EQ(pages->currentIndex(), MainWindow::kBookingPage) << "the designed start page";
  const char* names[] = {"mmViewTunerSettings", "mmViewBookings", "mmViewPresets"};
  for (int page = 0; page < 3; ++page) {
    window->findChild<QAction*>(names[page])->trigger();
    EXPECT_EQ(pages->currentIndex(), page);
    EXPECT_TRUE(pages->currentWidget()->isVisible());
  }
  EXPECT_EQ(pages->tabText(0).toStdString(), "Tunerdesk");
  EXPECT_EQ(pages->tabText(1).toStdString(), "Buchungsliste");
  EXPECT_EQ(pages->tabText(2).toStdString(), "Presetliste");
}

TEST_F(MainWindowTest, StoredPageAndBoundsComeBackAndClosingWritesThem) {
  extra_ini = "[settings]\r\nCurrent_Tab=2\r\nForm_Top=40\r\nForm_Left=30\r\nForm_Width=700\r\nForm_Height=500\r\n"
              "[timings]\r\nferolo_poll=0\r\n";
  auto window = Open();
  EXPECT_EQ(window->findChild<QTabWidget*>("pcViews")->currentIndex(), 2);
  EXPECT_EQ(window->SettingsFile().settings.FFeroloPoll, 60) << "a poll interval of 0 is clamped";
  window->findChild<QAction*>("mmViewTunerSettings")->trigger();
  window->close();
  PumpUntil([] { return false; }, 100ms);
  IniFile ini(ini_path);
  EXPECT_EQ(ini.ReadInteger("settings", "Current_Tab", -1), 0);
  EXPECT_EQ(ini.ReadInteger("settings", "Form_Width", -1), 700);
  EXPECT_TRUE(ini.ValueExists("global", "LastStarted"));
  EXPECT_FALSE(ini.ValueExists("global", "Host") && ini.ReadString("global", "Host", "") != "127.0.0.1");
  EXPECT_TRUE(ini.ValueExists("font", "prh_name"));
}

// Without stored bounds the first window takes the size that shows the
// tree and every booking column, as far as the screen's free area goes.
TEST_F(MainWindowTest, TheFirstWindowShowsEveryBookingColumnWithinTheScreen) {
  auto window = Open();
  const QRect available = window->screen()->availableGeometry();
  const QSize preferred = window->PreferredSize();
  const QRect expected = StartGeometry(preferred, available);
  EXPECT_EQ(window->geometry(), expected)
      << "preferred " << preferred.width() << "x" << preferred.height() << ", screen " << available.width() << "x"
      << available.height() << ", minimum " << window->minimumSizeHint().width() << "x"
      << window->minimumSizeHint().height() << ", got " << window->width() << "x" << window->height();
  EXPECT_TRUE(available.contains(window->frameGeometry()));

  // At that size every column of the booking list is in sight.
  window->findChild<QAction*>("mmViewBookings")->trigger();
  window->resize(preferred);
  auto* grid = window->findChild<QTableView*>("sgBookings");
  ASSERT_TRUE(grid);
  ASSERT_TRUE(PumpUntil([&] { return window->size() == preferred; }));
  EXPECT_TRUE(PumpUntil([&] { return grid->viewport()->width() >= grid->horizontalHeader()->length(); }))
      << grid->viewport()->width() << " < " << grid->horizontalHeader()->length();
  EXPECT_GE(window->Tree().width(), MainWindow::kTreeMinimumWidth);
}

// A stored size is used as it stands; opening the booking editor in a
// narrow window never squeezes the tree.
TEST_F(MainWindowTest, ANarrowWindowKeepsTheTreesWidthWhenTheBookingEditorOpens) {
  extra_ini = "[settings]\r\nForm_Top=10\r\nForm_Left=20\r\nForm_Width=640\r\nForm_Height=520\r\n";
  auto window = Open();
  EXPECT_EQ(window->geometry(), QRect(20, 10, 640, 520));
  ASSERT_TRUE(PumpUntil([&] { return Settled(*window); }));
  window->findChild<QAction*>("mmFileNewBooking")->trigger();
  auto* editor = window->findChild<QWidget*>("pnlBookingSettings");
  ASSERT_TRUE(editor);
  ASSERT_TRUE(PumpUntil([&] { return editor->isVisible(); }));
  QCoreApplication::processEvents();
  EXPECT_GE(window->Tree().width(), MainWindow::kTreeMinimumWidth);
  EXPECT_GE(window->Tree().minimumWidth(), MainWindow::kTreeMinimumWidth);
}

TEST(WindowPlacementTest, TheFirstWindowTakesItsSizeAsFarAsTheScreenGoes) {
  struct Case {
    const char* what;
    QSize preferred;
    QRect available;
    QRect expected;
  };
  const Case cases[] = {
      {"a large screen takes the whole size, centred", {1300, 705}, {0, 0, 1920, 1050}, {310, 172, 1300, 705}},
      {"a small screen: as much as it has, with room for the frame", {1300, 705}, {0, 0, 1024, 740},
       {8, 24, 1008, 692}},
      {"a second screen beside the first", {1300, 705}, {1920, 0, 1600, 1170}, {2070, 232, 1300, 705}},
      {"a panel on top of the screen", {800, 600}, {0, 40, 1920, 1040}, {560, 260, 800, 600}},
  };
  for (const Case& c : cases) {
    const QRect got = StartGeometry(c.preferred, c.available);
    EXPECT_EQ(got, c.expected) << c.what << ": " << got.x() << "," << got.y() << " " << got.width() << "x"
                               << got.height();
  }
}

TEST(WindowPlacementTest, AWindowPastAnEdgeMovesOntoTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    const char* what;
    QRect frame;
    QPoint expected;
  };
  const Case cases[] = {
      {"inside stays", {411, 165, 865, 705}, {411, 165}},
      {"past the right edge moves left", {1500, 100, 865, 705}, {1055, 100}},
      {"past the bottom moves up", {100, 700, 865, 705}, {100, 375}},
      {"before the left edge moves right", {-300, 100, 865, 705}, {0, 100}},
      {"above the top moves down", {100, -50, 865, 705}, {100, 0}},
      {"larger than the screen keeps its top left on it", {100, 100, 2000, 1200}, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitOnScreen(c.frame, screen).topLeft(), c.expected) << c.what;
}

TEST_F(MainWindowTest, TheCloseQuestionKeepsTheProgramOnNo) {
  auto window = Open(/*confirm_close=*/true);
  ASSERT_TRUE(PumpUntil([&] { return window->Link().IsConnected(); }));
  std::string asked;
  auto answer = [&](QMessageBox::StandardButton button) {
    QTimer::singleShot(50, [&asked, button] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
          asked = box->text().toStdString();
          box->button(button)->click();
        }
      }
    });
  };
  answer(QMessageBox::No);
  window->close();
  EXPECT_EQ(asked, "Möchten Sie Korvane wirklich beenden?");
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Link().IsConnected()) << "cancelling keeps the connection";

  answer(QMessageBox::Yes);
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Link().IsConnected());
}

// The window closes (or goes) while a flow awaits the server's reply: the
// flows end without a box, the wait cursor goes, nothing touches the gone
// views.
TEST_F(MainWindowTest, ClosingWhileARequestAwaitsItsReplyEndsEveryFlowQuietly) {
  struct Case {
    const char* what;
    const char* action;
    bool close_first;
  };
  const Case cases[] = {
      {"settings read, window closed", "mmFileSettings", true},
      {"settings read, window deleted", "mmFileSettings", false},
      {"reload, window closed", "mmViewRefresh", true},
      {"reload, window deleted", "mmViewRefresh", false},
  };
  reply_timeout = 60s;  // the reply is still awaited when the window goes
  for (const Case& c : cases) {
    auto window = Open();
    ASSERT_TRUE(PumpUntil([&] { return Settled(*window); })) << c.what;
    test::BoxAnswerer boxes;
    hub.Pause();
    const int sent = window->Link().LastCommandId();
    window->findChild<QAction*>(c.action)->trigger();
    EXPECT_GT(window->Link().LastCommandId(), sent) << c.what << ": a request is out";
    if (c.close_first) {
      window->close();
      EXPECT_FALSE(window->isVisible()) << c.what;
    }
    window.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    hub.Resume();
    EXPECT_TRUE(boxes.texts.empty()) << c.what << ": " << (boxes.texts.empty() ? "" : boxes.texts.front());
    EXPECT_FALSE(QGuiApplication::overrideCursor()) << c.what;
  }
}

// Labels without a component name of their own, as the operator reads
// them: the tuner page, the preset editor and the tuner properties dialog.
TEST_F(MainWindowTest, LabelsAreSpelledAsTheOperatorReadsThem) {
  auto window = Open();
  window->Tree().PropertiesDialog();
  QStringList labels;
  for (const QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
  for (const char* text : {"Stereo-\nSchwelle", "Stereo-Schwelle", "Adressierung:"}) {
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  }
  for (const QString& label : labels) {
    EXPECT_FALSE(label.contains("Treshhold") || label.contains("Addressierung")) << label.toStdString();
  }
}

// The README's steps name the menu entries as the menus show them: an
// entry quoted there with or without a trailing "..." is spelled as its
// menu spells it.
TEST_F(MainWindowTest, TheReadmeNamesMenuEntriesAsTheMenusShowThem) {
  auto window = Open();
  QFile readme(QStringLiteral(KORVANE_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  auto without_dots = [](QString caption) {
    if (caption.endsWith(QStringLiteral("..."))) caption.chop(3);
    return caption;
  };
  QStringList entries;
  for (const QAction* action : window->findChildren<QAction*>()) {
    if (!action->text().isEmpty()) entries << QString(action->text()).remove(QChar('&'));
  }
  ASSERT_TRUE(entries.contains(QStringLiteral("Tuner scannen")));
  int compared = 0;
  const QRegularExpression quoted(QStringLiteral("\"([^\"\n]+)\""));
  for (const QRegularExpressionMatch& match : quoted.globalMatch(text)) {
    const QString named = match.captured(1);
    for (const QString& entry : entries) {
      if (without_dots(entry) != without_dots(named)) continue;
      ++compared;
      EXPECT_EQ(named.toStdString(), entry.toStdString()) << "the README names a menu entry otherwise";
    }
  }
  EXPECT_GT(compared, 0) << "the README names no menu entry";
}

// Info › Hilfe shows the help pages in the program's own window: no web
// browser is needed. Asked again, the same window comes to the front.
TEST_F(MainWindowTest, HelpShowsTheHelpPagesInItsOwnWindow) {
  auto window = Open();
  test::BoxAnswerer answerer;
  window->findChild<QAction*>("mmHelpHelp")->trigger();
  auto* help = window->findChild<HelpWindow*>("frmHelp");
  ASSERT_TRUE(help) << (answerer.texts.empty() ? "" : answerer.texts.front());
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->isWindow());
  EXPECT_FALSE(help->isModal()) << "the operator works on beside it";
  const QString text = help->findChild<QTextBrowser*>("tbHelp")->toPlainText();
  EXPECT_TRUE(text.contains("Einleitung"));
  EXPECT_TRUE(text.contains(QStringLiteral("Änderungen anderer Bediener erscheinen sofort"))) << text.toStdString();
  EXPECT_EQ(help->windowTitle().toStdString(), "Korvane Tunerdesk – Hilfe");
  test::SaveScreenshot(*help, "help");

  help->close();
  window->findChild<QAction*>("mmHelpHelp")->trigger();
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(window->findChildren<HelpWindow*>().size(), 1);
  EXPECT_TRUE(answerer.texts.empty());

  // A page that is not there is refused and shows nothing new.
  EXPECT_FALSE(help->ShowPage(QString::fromStdString(dir.File("fehlt.html"))));
  EXPECT_TRUE(help->findChild<QTextBrowser*>("tbHelp")->toPlainText().contains("Einleitung"));
}

// The notice that an element could not be read goes once its retry has
// read it, not when its time is up.
TEST(MainWindowWithPeer, TheNoticeOfAnElementTheReloadCouldNotReadGoesWhenItsRetryReadsIt) {
  test::MiniHub hub;
  // b5's read is refused until the test allows it.
  hub.Misbehave({.prepare = [](test::MiniHub& hub) { hub.Put(vocab::kObjectBooking, {"b5", "", "Fünf", "45000,5"}); },
                 .answer = [](const test::PeerRequest& request, test::MiniHub& hub) -> test::MiniHub::Lines {
                   if (request.Is(vocab::kCmdRead) && request.Id() == "b5" && hub.Allowed() == 0) {
                     return {test::MiniHub::Refused(request, kCodeReadFailed)};
                   }
                   return hub.Usual(request);
                 }});
  test::ScriptedPeer peer([&](test::PeerConnection& connection) { hub.Serve(connection); });
  test::StopHubOnExit stop_hub(hub);
  test::TempDir dir;
  MainWindowOptions options = test::WindowOptionsOn(peer.Port(), dir);
  options.link.connect_timeout = 1s;
  options.message_lifetime = 600s;  // far beyond the waits below
  auto window = std::make_unique<MainWindow>(options);
  window->show();
  auto* panel = window->findChild<QLabel*>("sbStatusMessage");

  ASSERT_TRUE(PumpUntil([&] { return panel->text().contains(QStringLiteral("\"b5\"")); }, 30s));
  EXPECT_FALSE(window->State().Booking("b5"));
  hub.Allow(1);
  EXPECT_TRUE(PumpUntil([&] { return window->State().Booking("b5") && !window->Reloader().Running(); }, 30s))
      << "the retry";
  EXPECT_TRUE(PumpUntil([&] { return panel->text().isEmpty(); }, 60s)) << panel->text().toStdString();
  window.reset();
  hub.Stop();
}

// ---- the status bar's notices at the window's first size ----

// What can go wrong for one notice, and what its shown text must say.
struct NoticeCase {
  const char* what;
  std::vector<std::string> unread;  // new bookings whose reads the hub refuses
  bool change_unread = false;       // a change of b2 is pushed, and its read refused
  bool conflicts_refused = false;   // the reload cannot read the conflicts
  std::string message;              // a message as the editors show a refusal
  const char* whole_says;           // part of the whole text: the notice is there
  const char* shown_says;           // what the panel shows says at least this
};

// Booking ids as long as operators make them.
std::vector<std::string> LongIds(int count) {
  std::vector<std::string> ids;
  for (int i = 1; i <= count; ++i) ids.push_back("morgenmagazin_studio_a_2031_03_" + std::to_string(10 + i));
  return ids;
}

test::MiniHub::Misbehaviour NoticeMisbehaviour(const NoticeCase& c) {
  return {.prepare = [c](test::MiniHub& hub) {
            for (const std::string& id : c.unread) hub.Put(vocab::kObjectBooking, {id, "", "Neu " + id, "45000,7"});
            if (c.change_unread) hub.Rename(vocab::kObjectBooking, "b2", "Zwei neu");
          },
          .answer = [c](const test::PeerRequest& request, test::MiniHub& hub) -> test::MiniHub::Lines {
            const bool unread = std::find(c.unread.begin(), c.unread.end(), request.Id()) != c.unread.end() ||
                                (c.change_unread && request.Id() == "b2");
            if (request.Is(vocab::kCmdRead) && unread) return {test::MiniHub::Refused(request, kCodeReadFailed)};
            if (c.conflicts_refused && request.Is(vocab::kCmdGetConflicts)) {
              return {test::MiniHub::Refused(request, kCodeUnknownError)};
            }
            return hub.Usual(request);
          },
          .stream = [c](int, test::MiniHub& hub) -> std::string {
            if (!c.change_unread || hub.done) return {};
            hub.done = true;
            return "300 \"Info=changed\" \"Object=booking\" \"ObjectId=b2\" \"LastChanged=" +
                   hub.ReadItems("booking", "b2")->Value(vocab::kKeyLastChanged) + "\"\r\n";
          }};
}

// The part of the message panel's text room that lies in sight: within the
// status bar, the window and the screen.
QRect VisibleRoom(MainWindow& window, QLabel& panel) {
  const QRect contents = panel.contentsRect();
  QRect room(panel.mapTo(&window, contents.topLeft()), contents.size());
  room = room.intersected(window.statusBar()->geometry()).intersected(window.rect());
  QRect on_screen(window.mapToGlobal(room.topLeft()), room.size());
  if (QScreen* screen = window.screen()) on_screen = on_screen.intersected(screen->geometry());
  return on_screen;
}

// A notice is read whole: what the panel shows fits the room in sight and
// says what matters; when it is shorter than the whole text, the whole
// text is its tooltip, and a click opens it.
void ExpectReadWhole(MainWindow& window, const NoticeCase& c) {
  auto* panel = window.findChild<StatusMessage*>("sbStatusMessage");
  const QString whole = panel->text();
  const QString shown = panel->ShownText();
  const int room = VisibleRoom(window, *panel).width();
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), room)
      << c.what << ": \"" << shown.toStdString() << "\" in " << room << " px";
  EXPECT_TRUE(shown.contains(QString::fromUtf8(c.shown_says), Qt::CaseInsensitive)) << c.what << ": "
                                                                                      << shown.toStdString();
  if (shown == whole) return;
  EXPECT_EQ(panel->toolTip(), whole) << c.what;
  test::BoxAnswerer answerer;
  QTest::mouseClick(panel, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !answerer.texts.empty(); })) << c.what << ": a click opens the whole text";
  EXPECT_EQ(answerer.texts.front(), whole.toStdString()) << c.what;
}

// Every notice the status bar shows is read whole in the window of a fresh
// settings file, however many elements it names and however long their
// ids or the server's reason: in shorter words, or shortened with the
// whole text a click away. The window keeps its size.
TEST(StatusBarNotices, EveryNoticeIsReadWholeAtTheWindowsFirstSize) {
  const NoticeCase cases[] = {
      {"reload incomplete", {}, false, true, "", "nicht vollständig geladen", "unvollständig"},
      {"one new element", {"b5"}, false, false, "", "Das neue Element", "nicht gelesen"},
      {"one changed element", {}, true, false, "", "Die Änderung von", "nicht gelesen"},
      {"two elements", {"b5", "b6"}, false, false, "", "2 Elemente", "nicht gelesen"},
      {"many elements with long ids", LongIds(12), false, false, "", "12 Elemente", "nicht gelesen"},
      {"a refusal with the server's error item", {}, false, false,
       "Buchung nicht gespeichert: " +
           RefusalText(ParseReplyLine("403 \"AnswerID=7\" \"Error=Booking morgenmagazin_studio_a_2031_03_11: "
                                      "element was changed by someone\"")),
       "element was changed by someone", "nicht gespeichert"},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::MiniHub hub;
    test::ScriptedPeer peer([&](test::PeerConnection& connection) { hub.Serve(connection); });
    test::StopHubOnExit stop_hub(hub);
    test::TempDir dir;
    MainWindowOptions options = test::WindowOptionsOn(peer.Port(), dir);
    options.link.connect_timeout = 1s;
    options.link.reply_timeout = 2s;
    options.message_lifetime = 600s;  // far beyond the waits below
    options.pushes.reads.first_pause = 100ms;
    options.pushes.reads.longest_pause = 400ms;
    auto window = std::make_unique<MainWindow>(options);
    window->show();
    ASSERT_TRUE(PumpUntil(
        [&] { return window->State().AllBookings().size() == 4 && !window->Reloader().Running(); }, 30s));
    const QSize first_size = window->size();

    hub.Misbehave(NoticeMisbehaviour(c));
    if (!c.message.empty()) {
      window->Context().show_message(c.message);
    } else if (!c.change_unread) {
      window->Reloader().Start();  // the operator's "Daten Aktualisieren"
    }
    auto* panel = window->findChild<QLabel*>("sbStatusMessage");
    ASSERT_TRUE(PumpUntil([&] { return panel->text().contains(QString::fromUtf8(c.whole_says)); }, 30s))
        << panel->text().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), first_size) << "the notice does not widen the window";
    ExpectReadWhole(*window, c);
    // The last save takes its room in the status bar: a new booking's
    // widest id.
    TBooking saved;
    saved.SetText(TElement::kId, "9999");
    window->Context().show_saved(saved);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), first_size);
    ExpectReadWhole(*window, c);
    if (c.unread.size() == 2) test::SaveScreenshot(*window, "status_notice");
    window.reset();
    hub.Stop();
  }
}

TEST_F(MainWindowTest, TheAboutBoxShowsBothVersions) {
  AboutBox box;
  EXPECT_EQ(box.windowTitle().toStdString(), "Info");
  EXPECT_EQ(box.findChild<QLabel*>("lblVersion")->text(), AboutBox::VersionText());
  EXPECT_EQ(AboutBox::VersionText().toStdString(), std::string(kProductVersion) + " / " + kFileVersion);
  box.show();
  test::SaveScreenshot(box, "about_box");
}

}  // namespace
}  // namespace korvane
