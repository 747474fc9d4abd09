// The main window offscreen against the real tunerhub: menus and their
// shortcuts, the connection shown in the status bar with the controls
// following it, page switching, the close question and what closing
// writes.
#include "client/app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <thread>

#include "client/app/about_box.h"
#include "client/app/help_window.h"
#include "client/app/version.h"
#include "client/tree/tuner_tree.h"
#include "model/global_lists.h"
#include "platform/ini_file.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tests/client/box_answerer.h"
#include "tests/client/qt_app_environment.h"
#include "tests/client/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

using test::PumpUntil;

// Each test gets its own running tunerhub, whose tuner list holds the single tuner vek_1_12, and a
// temporary directory for the window's ini file.
class MainWindowTest : public ::testing::Test {
 protected:
  // Writes Korvanegui.ini so that it points at the hub's port, with extra_ini appended after the
  // [global] section. A test must therefore set extra_ini before it calls Open.
  std::unique_ptr<MainWindow> Open(bool confirm_close = false) {
    ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" +
                                                   std::to_string(hub.Port()) + "\r\n" + extra_ini);
    MainWindowOptions options;
    options.ini_path = ini_path;
    options.link.reply_timeout = 2s;
    options.link.connect_timeout = 1s;
    // Open(true) is used only by the close-question test. Every other window closes without
    // asking.
    options.confirm_close = confirm_close;
    auto window = std::make_unique<MainWindow>(options);
    window->show();
    return window;
  }
  // Expects a QLabel with this object name among the window's children. The result is dereferenced
  // without a check.
  static QString PanelText(MainWindow& window, const char* name) {
    return window.findChild<QLabel*>(name)->text();
  }

  // With one tuner in the hub's list, the tree tests wait for exactly one top-level item.
  test::TunerhubProcess hub{KORVANE_TUNERHUB,
                            "[TunerList]\r\nID_1=vek_1_12\r\n"
                            "[Tuner_vek_1_12]\r\nLastChanged=46000,5\r\nName=Studio A\r\nType=ferolo\r\n"
                            "ComType=vek\r\nComPort=1\r\nAddress=12\r\n",
                            "TunerCount=1\r\nPoll_Delay=600000\r\n"};
  test::TempDir dir;
  // Kept so that a test can read back what the window wrote when it closed.
  std::string ini_path;
  std::string extra_ini;
};

TEST_F(MainWindowTest, MenusCarryTheirEntriesAndShortcuts) {
  auto window = Open();
  struct Case {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  // Each row holds the QAction object name, its caption with any & mnemonic, and the shortcut as
  // QKeySequence::toString text. An empty shortcut means the action has none.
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
    // ASSERT ends the test at a missing action, so the lines below never dereference null.
    ASSERT_TRUE(action) << c.name;
    EXPECT_EQ(action->text().toStdString(), c.caption) << c.name;
    EXPECT_EQ(action->shortcut().toString().toStdString(), c.shortcut) << c.name;
  }
  // The new-Ferolo-tuner entry has a second shortcut for desktops that keep
  // Ctrl+Alt+T for a terminal.
  EXPECT_EQ(window->findChild<QAction*>("mmFileNewTunerFerolo")->shortcuts().size(), 2);
  // The expected title is built from kFileVersion, so a version change does not break this check.
  EXPECT_EQ(window->windowTitle().toStdString(), std::string("Korvane Tunerdesk v") + kFileVersion);
}

TEST_F(MainWindowTest, TheConnectionShowsInTheStatusBarAndControlsFollowIt) {
  auto window = Open();
  // The status panel reads "Verbunden" only once the link to the hub is up. PumpUntil runs the
  // event loop until that happens or it gives up.
  ASSERT_TRUE(PumpUntil([&] { return PanelText(*window, "sbStatusConnection") == "Verbunden"; }));
  // The tree fills only after the connection, with the one tuner from the hub's config.
  ASSERT_TRUE(PumpUntil([&] { return window->findChild<QTreeWidget*>("tvTunerList")->topLevelItemCount() == 1; }));
  EXPECT_TRUE(window->centralWidget()->isEnabled());
  test::SaveScreenshot(*window, "main_window");

  // Once the hub is gone, the page area must be disabled while the menu bar stays usable, and the
  // command queue bar drops back to 0.
  hub.Stop();
  ASSERT_TRUE(PumpUntil([&] { return PanelText(*window, "sbStatusConnection") == "Nicht verbunden!"; }));
  EXPECT_FALSE(window->centralWidget()->isEnabled());
  EXPECT_TRUE(window->menuBar()->isEnabled()) << "the menus stay usable";
  EXPECT_EQ(window->findChild<QProgressBar*>("pbCommandQueue")->value(), 0);

  // No call here reconnects the window. It has to find the restarted hub on its own and show the
  // same single tuner again.
  hub.Start();
  ASSERT_TRUE(PumpUntil([&] { return PanelText(*window, "sbStatusConnection") == "Verbunden"; }));
  EXPECT_TRUE(window->centralWidget()->isEnabled());
  EXPECT_EQ(window->findChild<QTreeWidget*>("tvTunerList")->topLevelItemCount(), 1);
}

TEST_F(MainWindowTest, ViewMenuAndTabsSwitchPages) {
  auto window = Open();
  auto* pages = window->findChild<QTabWidget*>("pcViews");
  // Before any view action is triggered, the window starts on the booking page.
  EXPECT_EQ(pages->currentIndex(), MainWindow::kBookingPage) << "the designed start page";
  const char* names[] = {"mmViewTunerSettings", "mmViewBookings", "mmViewPresets"};
  // The order of names must match the tab indices 0, 1 and 2.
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
  // Stores page 2 and the window bounds, and sets a ferolo poll interval of 0 to exercise the
  // clamp.
  extra_ini = "[settings]\r\nCurrent_Tab=2\r\nForm_Top=40\r\nForm_Left=30\r\nForm_Width=700\r\nForm_Height=500\r\n"
              "[timings]\r\nferolo_poll=0\r\n";
  auto window = Open();
  EXPECT_EQ(window->findChild<QTabWidget*>("pcViews")->currentIndex(), 2);
  EXPECT_EQ(window->SettingsFile().settings.FFeroloPoll, 60) << "a poll interval of 0 is clamped";
  // Switching to page 0 makes the written Current_Tab differ from the stored 2. This shows the
  // value comes from closing and not from the old file.
  window->findChild<QAction*>("mmViewTunerSettings")->trigger();
  window->close();
  // The condition is never true, so this only runs the event loop for 100 ms to let the close
  // finish its writes. The result is ignored on purpose.
  PumpUntil([] { return false; }, 100ms);
  IniFile ini(ini_path);
  EXPECT_EQ(ini.ReadInteger("settings", "Current_Tab", -1), 0);
  EXPECT_EQ(ini.ReadInteger("settings", "Form_Width", -1), 700);
  EXPECT_TRUE(ini.ValueExists("global", "LastStarted"));
  // Host may be absent. If it is present, it must still be 127.0.0.1.
  EXPECT_FALSE(ini.ValueExists("global", "Host") && ini.ReadString("global", "Host", "") != "127.0.0.1");
  EXPECT_TRUE(ini.ValueExists("font", "prh_name"));
}

TEST_F(MainWindowTest, TheCloseQuestionKeepsTheProgramOnNo) {
  auto window = Open(/*confirm_close=*/true);
  ASSERT_TRUE(PumpUntil([&] { return window->Link().IsConnected(); }));
  std::string asked;
  // Schedules a 50 ms single shot that fires inside the event loop of the modal box opened by
  // close(). It records the text of every visible QMessageBox and clicks the chosen button on it.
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
  // close() returns only after the box has been answered, so asked is already set on the next
  // line.
  window->close();
  EXPECT_EQ(asked, "Möchten Sie Korvane wirklich beenden?");
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Link().IsConnected()) << "cancelling keeps the connection";

  // Answering Yes lets the window hide and drops the link.
  answer(QMessageBox::Yes);
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Link().IsConnected());
}

// Labels without a component name of their own, as the operator reads
// them: the tuner page, the preset editor and the tuner properties dialog.
TEST_F(MainWindowTest, LabelsAreSpelledAsTheOperatorReadsThem) {
  auto window = Open();
  // Opening the properties dialog makes its labels part of the window's children as well.
  window->Tree().PropertiesDialog();
  QStringList labels;
  for (const QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
  // The same threshold text appears both broken over two lines and on one line.
  for (const char* text : {"Stereo-\nSchwelle", "Stereo-Schwelle", "Adressierung:"}) {
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  }
  for (const QString& label : labels) {
    // No label may carry either misspelling.
    EXPECT_FALSE(label.contains("Treshhold") || label.contains("Addressierung")) << label.toStdString();
  }
}

// Info › Hilfe shows the help pages in the program's own window: no web
// browser is needed. Asked again, the same window comes to the front.
TEST_F(MainWindowTest, HelpShowsTheHelpPagesInItsOwnWindow) {
  auto window = Open();
  // If the help window does not appear, the first recorded box text is printed to show why.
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
  // Triggering help again shows the same HelpWindow instead of creating a second one.
  window->findChild<QAction*>("mmHelpHelp")->trigger();
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(window->findChildren<HelpWindow*>().size(), 1);
  // No message box may appear on either trigger.
  EXPECT_TRUE(answerer.texts.empty());

  // A page that is not there is refused and shows nothing new.
  EXPECT_FALSE(help->ShowPage(QString::fromStdString(dir.File("fehlt.html"))));
  // The refused page leaves the earlier content in place.
  EXPECT_TRUE(help->findChild<QTextBrowser*>("tbHelp")->toPlainText().contains("Einleitung"));
}

// The about box is built on its own, without opening the main window.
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
