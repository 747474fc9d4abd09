// The Schupo alert window offscreen with a fake player: the way from
// hidden to playing to silent to hidden, the keys and clicks that lead
// there, the alert text as plain text, the choice of the sound file, a
// player that fails, and an alert acknowledged while a dialog of the main
// window is open.
#include "client/app/schupo_window.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/client/support/fake_alert_player.h"
#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

using test::FakeAlertPlayer;

// Builds a fresh SchupoWindow for each test around a FakeAlertPlayer that records the player
// calls, with a small file in a temporary folder as the window's default sound.
class SchupoWindowTest : public ::testing::Test {
 protected:
  SchupoWindowTest() {
    // The raw pointer is taken before the unique_ptr moves into the window. After the move `fake`
    // is empty, so `player` must be set first. The window owns the fake from then on.
    auto fake = std::make_unique<FakeAlertPlayer>();
    player = fake.get();
    // The file must exist on disk. The sound-file test expects the window to open this default
    // whenever the settings name no file.
    default_sound = QString::fromStdString(dir.WriteFile("schupo.wav", "RIFF"));
    // `settings` is passed as a member that the tests change later. The sound-file test relies on
    // the window seeing those later changes on each new alert.
    window = std::make_unique<SchupoWindow>(settings, std::move(fake), nullptr, default_sound);
  }

  // Looks the control up by object name. The helpers that use it dereference it directly, so a
  // renamed control crashes the test instead of failing it.
  QPlainTextEdit* Memo() { return window->findChild<QPlainTextEdit*>("mSchupoMsg"); }
  QPushButton* Button() { return window->findChild<QPushButton*>("btOK"); }
  std::string Text() { return Memo()->toPlainText().toStdString(); }
  // Clicks a point near the window's top-left corner, on the window itself rather than on the
  // text. This is the click that stops or closes it in the step table.
  void ClickWindow() { QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(3, 3)); }
  // Clicks into the text field's viewport, which takes the mouse events of a QPlainTextEdit,
  // rather than into the widget frame.
  void ClickMemo() { QTest::mouseClick(Memo()->viewport(), Qt::LeftButton, {}, QPoint(10, 10)); }
  void Key(QWidget* target, Qt::Key key) { QTest::keyClick(target, key); }

  // Declared first, so it is destroyed last: the window, and the fake player it owns, are gone
  // before the temporary folder is removed.
  test::TempDir dir;
  TSettings settings;
  QString default_sound;
  FakeAlertPlayer* player = nullptr;
  std::unique_ptr<SchupoWindow> window;
};

// Walks the whole life of one window as a table. Each step leaves the state that the next one
// starts from, so the order of the rows is part of the test.
TEST_F(SchupoWindowTest, HiddenPlayingSilentHidden) {
  struct Step {
    const char* what;
    std::function<void()> action;
    bool visible;
    bool playing;
    std::string text;
  };
  const std::vector<Step> steps = {
      {"first alert", [&] { window->Alert("12:00:00: Probe"); }, true, true, "12:00:00: Probe"},
      {"a playback ends: the sound starts again", [&] { player->EndPlayback(); }, true, true, "12:00:00: Probe"},
      {"a second alert adds its line", [&] { window->Alert("12:00:30: Zweite"); }, true, true,
       "12:00:00: Probe\n12:00:30: Zweite"},
      {"a click into the text stops the sound", [&] { ClickMemo(); }, true, false,
       "12:00:00: Probe\n12:00:30: Zweite"},
      {"a click into the silent text does nothing", [&] { ClickMemo(); }, true, false,
       "12:00:00: Probe\n12:00:30: Zweite"},
      {"an alert while silent: a line, no sound", [&] { window->Alert("12:01:00: Dritte"); }, true, false,
       "12:00:00: Probe\n12:00:30: Zweite\n12:01:00: Dritte"},
      {"a click on the silent window closes it", [&] { ClickWindow(); }, false, false,
       "12:00:00: Probe\n12:00:30: Zweite\n12:01:00: Dritte"},
      {"an alert after closing starts a fresh text and the sound", [&] { window->Alert("13:00:00: Neu"); }, true,
       true, "13:00:00: Neu"},
      {"Esc while playing stops the sound", [&] { Key(Memo(), Qt::Key_Escape); }, true, false, "13:00:00: Neu"},
      {"a second Esc closes", [&] { Key(Memo(), Qt::Key_Escape); }, false, false, "13:00:00: Neu"},
      {"another alert", [&] { window->Alert("14:00:00: Wieder"); }, true, true, "14:00:00: Wieder"},
      {"the button closes at once, stopping the sound", [&] { QTest::mouseClick(Button(), Qt::LeftButton); }, false,
       false, "14:00:00: Wieder"},
  };
  // After every action the window's own view, the fake player's flag, the visibility and the full
  // text must all agree with the row.
  for (const Step& step : steps) {
    step.action();
    EXPECT_EQ(window->isVisible(), step.visible) << step.what;
    EXPECT_EQ(window->Playing(), step.playing) << step.what;
    EXPECT_EQ(player->playing, step.playing) << step.what;
    EXPECT_EQ(Text(), step.text) << step.what;
  }
  // Traced through the table: the first alert, the replay after the ended playback, the alert at
  // 13:00 and the alert at 14:00 each play once, so four. The stops come from the memo click, the
  // first Esc and the button, so three.
  EXPECT_EQ(player->Count("play"), 4) << "three shows and one loop; alerts on a shown window start nothing";
  EXPECT_EQ(player->Count("stop"), 3);
}

TEST_F(SchupoWindowTest, TheWindowStaysOnTopWithoutCloseButtonAndKeepsTheCaretAtTheStart) {
  window->Alert("08:00:00: Erste");
  window->Alert("08:00:01: Zweite");
  EXPECT_EQ(window->windowTitle().toStdString(), "Schupo");
  EXPECT_EQ(window->parentWidget(), nullptr) << "a window of its own";
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(Memo()->isReadOnly());
  // After two alerts the caret is still at position 0 with no selection. Appending lines does not
  // move it.
  EXPECT_EQ(Memo()->textCursor().position(), 0);
  EXPECT_FALSE(Memo()->textCursor().hasSelection());
  EXPECT_EQ(Button()->text().toStdString(), "Schließen");
  test::SaveScreenshot(*window, "schupo_window");
}

// A scroll bar shows once the lines fill the text, not before.
TEST_F(SchupoWindowTest, TheScrollBarShowsOnlyWhenTheLinesNeedIt) {
  window->Alert("08:00:00: Erste");
  // Waits, for at most 60 seconds, until the window is really on screen. Before that, scroll bars
  // report themselves as hidden whatever the text holds.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
  QScrollBar* bar = Memo()->verticalScrollBar();
  EXPECT_FALSE(bar->isVisible()) << "no empty scroll bar";
  EXPECT_FALSE(Memo()->horizontalScrollBar()->isVisible());
  // Adds lines one at a time and stops as soon as the bar appears. Twenty lines is the upper bound
  // the test allows before failing.
  for (int i = 1; i <= 20 && !bar->isVisible(); ++i) {
    window->Alert("08:00:" + std::to_string(10 + i) + ": Weitere Meldung");
    // Lets the text field lay out the new line, so the bar's visibility reflects the current
    // content.
    QApplication::processEvents();
  }
  EXPECT_TRUE(bar->isVisible()) << "twenty lines do not fit";
  EXPECT_EQ(Memo()->textCursor().position(), 0) << "the first line stays in sight";
}

TEST_F(SchupoWindowTest, TheServersTextIsShownAsPlainText) {
  // The text carries tags, an entity and a link. Equality with the plain text proves nothing of it
  // was rendered as rich text.
  const std::string comment = "09:00:00: <b>Achtung</b> &amp; <a href='x'>Link</a>";
  window->Alert(comment);
  EXPECT_EQ(Text(), comment);
}

TEST_F(SchupoWindowTest, TheSoundFileFollowsTheSettings) {
  window->Alert("a");
  EXPECT_EQ(player->calls.front(), "open " + default_sound.toStdString()) << "no file set: the shipped sound";
  // Two clicks on the window: the first stops the sound and the second closes the now silent
  // window. The next alert must show a closed window again so that the file is opened anew.
  ClickWindow();
  ClickWindow();

  settings.FSchupoFile = dir.WriteFile("eigener.wav", "RIFF");
  // Cleared so that `front()` is the first call made for the next alert.
  player->calls.clear();
  window->Alert("b");
  EXPECT_EQ(player->calls.front(), "open " + settings.FSchupoFile);
  // The first Esc silences and the second closes, for the same reason as the two clicks above.
  Key(Memo(), Qt::Key_Escape);
  Key(Memo(), Qt::Key_Escape);

  // A file deleted from the disk: the player keeps the sound it had.
  settings.FSchupoFile = dir.File("geloescht.wav");
  player->calls.clear();
  // The settings name a file that was never written. The player then gets only "play", with no
  // "open", and still plays the previous sound.
  window->Alert("c");
  EXPECT_EQ(player->calls, std::vector<std::string>{"play"});
  EXPECT_TRUE(window->Playing());
}

TEST_F(SchupoWindowTest, TheSettingsTestPlaysTheChosenFileWithoutCheckingIt) {
  window->Alert("älter");
  // Closing the window first makes the test's text start fresh, without the earlier "älter" line.
  QTest::mouseClick(Button(), Qt::LeftButton);
  player->calls.clear();
  const std::string chosen = dir.File("noch_nicht_gespeichert.wav");
  // The chosen file was never written, yet it is opened and played as given.
  window->Test(chosen);
  EXPECT_EQ(player->calls, (std::vector<std::string>{"open " + chosen, "play"}));
  EXPECT_EQ(Text(), "Schupo-Test");
  // A second test while the window is shown adds its line to the text.
  window->Test(chosen);
  EXPECT_EQ(Text(), "Schupo-Test\nSchupo-Test");
}

TEST_F(SchupoWindowTest, APlayerThatFailsLeavesTheWindowSilent) {
  // With this flag the fake refuses to play. The window then shows the alert but stays silent, so
  // one click closes it.
  player->play_fails = true;
  window->Alert("10:00:00: ohne Ton");
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->Playing());
  ClickWindow();
  EXPECT_FALSE(window->isVisible()) << "the first click closes a silent window";

  // Loading fails after the playback was asked for.
  player->play_fails = false;
  window->Alert("10:01:00: Ton fällt aus");
  ASSERT_TRUE(window->Playing());
  // Simulates a load failure after playback was asked for. The window must drop to silent at once.
  player->Fail();
  EXPECT_FALSE(window->Playing());
  // An end of playback after the failure must not start a replay. The play count stays at one per
  // alert, failed or not: two.
  player->EndPlayback();
  EXPECT_EQ(player->Count("play"), 2) << "no replay after a failure";
  // One Esc closes the window, because it is already silent.
  Key(Memo(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
}

// The program's dialogs are modal to the main window only: an alert that
// comes up meanwhile can be acknowledged. Qt tells a window that a modal
// window blocks it (WindowBlocked), and a click through the window system
// does not reach a blocked window.
class BlockSpy : public QObject {
 public:
  // Holds the last of WindowBlocked or WindowUnblocked seen on the watched object.
  bool blocked = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowBlocked) blocked = true;
    if (event->type() == QEvent::WindowUnblocked) blocked = false;
    // The event is passed on unchanged. The spy only watches.
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(SchupoWindowTest, AnAlertCanBeAcknowledgedWhileADialogOfTheMainWindowIsOpen) {
  QWidget main_window;
  main_window.resize(400, 300);
  main_window.show();
  BlockSpy main_spy, alert_spy;
  main_window.installEventFilter(&main_spy);
  window->installEventFilter(&alert_spy);
  QDialog dialog(&main_window);
  // A window-modal dialog blocks only its parent's window, not the separate alert window.
  dialog.setWindowModality(Qt::WindowModal);  // as every box and dialog of the program
  dialog.show();
  // Blocking is reported only once the dialog is actually shown, so the test waits for it before
  // checking the spy.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
  EXPECT_TRUE(main_spy.blocked) << "the dialog blocks its main window";

  window->Alert("11:00:00: während eines Dialogs");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
  EXPECT_FALSE(alert_spy.blocked);
  // Clicks through the alert window's QWindow rather than the widget, so the click takes the
  // window-system path that a blocked window would drop. The button's centre is mapped into the
  // window's coordinates.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, Button()->mapTo(window.get(), Button()->rect().center()));
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible()) << "the alert window took the click";
  EXPECT_FALSE(window->Playing());
  // Closes the dialog so the main window is no longer blocked when the locals go out of scope.
  dialog.reject();
}

}  // namespace
}  // namespace korvane
