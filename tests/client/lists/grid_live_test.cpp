// The two grids of the main window offscreen, fed by the real tunerhub
// through the reload: what another operator adds, changes and deletes
// appears, changes and leaves its row; a conflict list colours the pair; a
// booking that starts on a simulated bus tuner turns the running colour;
// deleting from the grid goes to the server, and a refusal keeps the row.
//
// The plant comes first: the bus simulator's headers use a word that Qt
// defines as a macro.
#include "tests/client/support/await.h"
#include "tests/client/support/plant.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "client/lists/element_grid.h"
#include "client/app/main_window.h"
#include "client/core/tcp_server_link.h"
#include "client/widgets/widget_helpers.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "platform/ini_file.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "tests/client/support/box_answerer.h"
#include "tests/client/support/grid_pixels.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// TDateTime counts days, so one second is 1/86400 of a day; 4 * kSecond is about 0.0000463 days.
constexpr double kSecond = 1.0 / 86400;

// The event loop runs until done() or the bound passes.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds bound = 60s) {
  // Sets a default bound of 60 s for the live tests, which wait on a real server and a simulated
  // bus.
  return test::PumpUntil(done, bound);
}

// Date and time texts of the server ini for a moment.
struct Moment {
  std::string date, time;
  // The whole part of t is the day and the fraction is the time of day. For example, t = 47000.75
  // gives the date of day 47000 and the time three quarters into that day.
  explicit Moment(TDateTime t) {
    const FormatSettings& format = DefaultFormatSettings();
    date = format.DateToText(std::floor(t));
    time = format.TimeToText(t - std::floor(t));
  }
};

// Now() is read once, when the fixture builds its plant, so every moment here is relative to that
// construction.
std::string IniText() {
  const TDateTime now = Now();
  // "soon" begins four seconds after the ini is built and ends ten minutes later, so the server
  // starts it while a test is still running.
  const Moment begin(now + 4 * kSecond), end(now + 600 * kSecond);
  // Midnight at the start of the next day.
  const double tomorrow = std::floor(now) + 1;
  const std::string day_after = Moment(tomorrow + 1).date;
  // One tuner, three presets and five bookings: these are the counts OpenWindow waits for. "pair1"
  // and "pair2" share the tuner and overlap from 08:30 to 09:00.
  return test::ServerIniBuilder()
      .Tuner(1, 12)
      .Preset("p1")
      .Preset("p2")
      .Preset("sat", "dorvex")
      .Booking("soon", "vek_1_12", "p1", begin.date, begin.time, end.time, {{"EndDate", end.date}, {"Name", "Gleich"}})
      .Booking("later", "vek_1_12", "p1", Moment(tomorrow).date, "10:00:00", "11:00:00", {{"Name", "Morgen frueh"}})
      .Booking("pair1", "vek_1_12", "p1", day_after, "08:00:00", "09:00:00", {{"Name", "Zuerst"}})
      .Booking("pair2", "vek_1_12", "p2", day_after, "08:30:00", "09:30:00", {{"Name", "Danach"}})
      .Booking("off", "vek_1_12", "p2", day_after, "20:00:00", "21:00:00", {{"Name", "Ruht"}, {"Active", "0"}})
      .Text();
}

class GridLiveTest : public ::testing::Test {
 protected:
  // Empty settings make OpenWindow size every column to 150 px itself.
  void SetUp() override { OpenWindow(""); }
  void OpenWindow(const std::string& settings) {
    // The old window is destroyed first, so whatever it writes to the ini at close lands before
    // the file is rewritten below.
    window.reset();
    // The client connects to the hub's port. Any settings section is appended after [global].
    ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" +
                                                   std::to_string(plant.hub().Port()) + "\r\n" + settings);
    const std::string& ini = ini_path;
    MainWindowOptions options;
    options.ini_path = ini;
    options.link.reply_timeout = 60s;
    options.link.connect_timeout = 1s;
    // Without this, destroying the window would wait for the operator to confirm.
    options.confirm_close = false;
    window = std::make_unique<MainWindow>(options);
    window->resize(1000, 700);
    window->show();
    bookings = window->findChild<TGridView*>("pnlBookings");
    presets = window->findChild<TGridView*>("pnlPresets");
    ASSERT_TRUE(bookings && presets);
    if (settings.empty()) {
      for (TGridView* grid : {bookings, presets}) {
        // Sizing the columns before the first rows arrive makes their widths count as set by the
        // operator, so fitting to content leaves them alone.
        for (int id = 0; id < grid->ColumnCount(); ++id) grid->Header().resizeSection(id, 150);
      }
    }
    // Waits for the initial reload to fill both grids from the ini.
    ASSERT_TRUE(PumpUntil([&] { return bookings->Rows().size() == 5 && presets->Rows().size() == 3; }))
        << plant.hub().Log();
  }
  void TearDown() override {
    // The window goes before the second link, so it still closes against a live server.
    window.reset();
    other.reset();
  }

  // A second client connection acts as the other operator.
  void ConnectOther() {
    other = std::make_unique<TcpServerLink>(TcpServerLink::Options{});
    other->Start("127.0.0.1", plant.hub().Port());
    ASSERT_TRUE(PumpUntil([&] {
      // The link is ticked inside the loop so that its connection attempt makes progress while the
      // test waits.
      other->TickNow();
      return other->IsConnected();
    }));
  }
  // An empty result means no item list came back; the delete test relies on this to see that an
  // element is gone.
  std::optional<ItemList> OtherSends(std::string_view command, ItemList items) {
    return test::Await(other->SendAndWait(std::string(command), items));
  }

  std::string CellOf(TGridView& grid, const std::string& id, int position) {
    const int row = test::GridRowOf(grid, id);
    // An id with no row gives a readable text, so a comparison fails clearly instead of reading
    // row -1.
    return row < 0 ? std::string("<no row>") : grid.CellTextAt(row, position);
  }

  // Every test gets a fresh hub and ini, so changes made by one test never reach the next.
  test::Plant plant{{.devices = {{SimFamily::kFerolo, 12}}, .ini = IniText()}};
  test::TempDir dir;
  std::string ini_path;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TcpServerLink> other;
  TGridView* bookings = nullptr;
  TGridView* presets = nullptr;
};

TEST_F(GridLiveTest, AnotherOperatorsAddChangeAndDeleteFollowTheirRows) {
  ConnectOther();
  // The reply to the add carries LastChanged, which the following write must send back.
  std::optional<ItemList> added = OtherSends(vocab::kCmdAdd, {"Object=preset", "ObjectId=p3", "Type=ferolo",
                                                              "Name=Drittes", "RF_Frequency=9990"});
  ASSERT_TRUE(added);
  ASSERT_TRUE(PumpUntil([&] { return CellOf(*presets, "p3", 0) == "Drittes"; }));
  // The grid shows the frequency 9990 as "99,90 MHz", with a decimal comma.
  EXPECT_EQ(CellOf(*presets, "p3", 1), "99,90 MHz");

  ASSERT_TRUE(OtherSends(vocab::kCmdWrite, {"Object=preset", "ObjectId=p3", "Type=ferolo",
                                            "LastChanged=" + added->Value(vocab::kKeyLastChanged),
                                            "Name=Umbenannt"}));
  ASSERT_TRUE(PumpUntil([&] { return CellOf(*presets, "p3", 0) == "Umbenannt"; }));

  ASSERT_TRUE(OtherSends(vocab::kCmdDel, {"Object=preset", "ObjectId=p3"}));
  ASSERT_TRUE(PumpUntil([&] { return test::GridRowOf(*presets, "p3") < 0; }));
  // Back to the three presets from the ini.
  EXPECT_EQ(presets->Rows().size(), 3u);
}

TEST_F(GridLiveTest, AConflictingBookingColoursThePair) {
  const TSettings& settings = window->Context().settings;
  EXPECT_EQ(test::GridRowColor(*bookings, "later"), bookings->Grid().palette().color(QPalette::Base));
  ConnectOther();
  const double tomorrow = std::floor(Now()) + 1;
  // The date is sent as the day number. 0,4375 of a day is 10:30 and 0,5 is 12:00, which overlaps
  // "later" (10:00 to 11:00) on the same tuner.
  const std::string day = std::to_string(static_cast<int>(tomorrow));
  ASSERT_TRUE(OtherSends(vocab::kCmdAdd, {"Object=booking", "ObjectId=clash", "Name=Überschneidung",
                                          "TunerId=vek_1_12", "PresetId=p2", "StartDate=" + day, "EndDate=" + day,
                                          "StartTime=0,4375", "EndTime=0,5", "IntervallType=0", "Active=1"}));
  ASSERT_TRUE(PumpUntil([&] { return test::GridRowOf(*bookings, "clash") >= 0; }));
  ASSERT_TRUE(PumpUntil([&] {
    // "later", the earlier of the two, gets the high conflict colour; "clash" gets the low one.
    return test::GridRowColor(*bookings, "later") == FromWinColor(settings.FConflictHigh) &&
           test::GridRowColor(*bookings, "clash") == FromWinColor(settings.FConflictLow);
  })) << "the earlier booking runs, the later one does not";

  ASSERT_TRUE(OtherSends(vocab::kCmdDel, {"Object=booking", "ObjectId=clash"}));
  // Once "clash" is deleted, "later" falls back to the base colour.
  ASSERT_TRUE(PumpUntil([&] {
    return test::GridRowOf(*bookings, "clash") < 0 &&
           test::GridRowColor(*bookings, "later") == bookings->Grid().palette().color(QPalette::Base);
  }));
}

TEST_F(GridLiveTest, ABookingThatStartsShowsTheRunningColour) {
  const TSettings& settings = window->Context().settings;
  auto soon = std::dynamic_pointer_cast<TBooking>(FindElement("soon", Bookings));
  ASSERT_TRUE(soon);
  // Waits until the server has started "soon", about four seconds after the ini was built.
  ASSERT_TRUE(PumpUntil([&] { return soon->GetState() == bsRunning; }, 60s)) << plant.hub().Log();
  EXPECT_EQ(test::GridRowColor(*bookings, "soon"), FromWinColor(settings.FRunning));
  // These colours came from the conflict list of the initial reload, not from a live change.
  EXPECT_EQ(test::GridRowColor(*bookings, "pair1"), FromWinColor(settings.FConflictHigh)) << "the conflicts of the reload";
  EXPECT_EQ(test::GridRowColor(*bookings, "pair2"), FromWinColor(settings.FConflictLow));
  window->ShowPage(MainWindow::kBookingPage);
  // With the selection cleared, no highlight covers the row colours in the screenshot.
  bookings->Grid().selectionModel()->clear();
  QApplication::processEvents();
  test::SaveScreenshot(*bookings, "grid_bookings");
  window->ShowPage(MainWindow::kPresetPage);
  presets->Grid().selectionModel()->clear();
  QApplication::processEvents();
  test::SaveScreenshot(*presets, "grid_presets");
}

TEST_F(GridLiveTest, DeletingFromTheGridAsksAndARefusalKeepsTheRow) {
  // Answers the message boxes and records their texts in order.
  test::BoxAnswerer answerer;
  ConnectOther();
  ASSERT_TRUE(OtherSends(vocab::kCmdAdd, {"Object=preset", "ObjectId=spare", "Type=ferolo", "Name=Frei"}));
  ASSERT_TRUE(PumpUntil([&] { return test::GridRowOf(*presets, "spare") >= 0; }));

  // p1 is used by the bookings: the server refuses, the row stays.
  presets->SelectElement(FindElement("p1", Presets));
  window->findChild<QAction*>("pmPresetFunctionDelete")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !presets->IsDeleting(); }));
  // The confirmation comes first, then the report that the server refused.
  EXPECT_EQ(answerer.texts, (std::vector<std::string>{"Den Ausgewählten Datensatz wirklich löschen?",
                                                      "Nicht alle Elemente konnten gelöscht werden!"}));
  EXPECT_GE(test::GridRowOf(*presets, "p1"), 0);
  EXPECT_FALSE(window->findChild<QLabel*>("sbStatusMessage")->text().isEmpty()) << "the server's reason";

  presets->SelectElement(FindElement("spare", Presets));
  window->findChild<QAction*>("pmPresetFunctionDelete")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !presets->IsDeleting(); }));
  EXPECT_EQ(test::GridRowOf(*presets, "spare"), -1);
  // The read is repeated until the server no longer returns the preset.
  ASSERT_TRUE(PumpUntil([&] { return !OtherSends(vocab::kCmdRead, {"Object=preset", "ObjectId=spare"}); }))
      << "gone on the server too";
}

// The columns, their widths and the sort mark come from the settings file
// at start and go back at close.
TEST_F(GridLiveTest, ColumnsComeFromTheSettingsFileAndGoBackAtClose) {
  // Position 0 holds column 2 with a width of 90 and position 2 holds column 0. Sort_ID 0 names
  // the column at position 0, so the mark falls on column 2, and Dir 1 means descending.
  OpenWindow("[settings]\r\nPreset_Col_0_ID=2\r\nPreset_Col_0_Width=90\r\nPreset_Col_2_ID=0\r\n"
             "Preset_Sort_ID=0\r\nPreset_Sort_Dir=1\r\n");
  EXPECT_EQ(presets->ColumnIdAt(0), 2);
  EXPECT_EQ(presets->ColumnWidthAt(0), 90);
  EXPECT_EQ(presets->ColumnIdAt(2), 0);
  ASSERT_TRUE(presets->Mark());
  EXPECT_EQ(presets->Mark()->column_id, 2);
  EXPECT_FALSE(presets->Mark()->ascending);

  // The column at position 5 moves to the front. resizeSection takes the logical index, so the
  // same column 5 becomes 222 px.
  bookings->Header().moveSection(5, 0);
  bookings->Header().resizeSection(5, 222);
  // Destroying the window writes its columns back to the ini.
  window.reset();
  IniFile ini(ini_path);
  EXPECT_EQ(ini.ReadInteger("settings", "Booking_Col_0_ID", -1), 5);
  EXPECT_EQ(ini.ReadInteger("settings", "Booking_Col_0_Width", -1), 222);
  EXPECT_EQ(ini.ReadInteger("settings", "Booking_Col_1_ID", -1), 0);
  // The name column, id 0, now sits at position 1. The stored sort id is that position.
  EXPECT_EQ(ini.ReadInteger("settings", "Booking_Sort_ID", -1), 1) << "the name column carries the mark";
  EXPECT_EQ(ini.ReadInteger("settings", "Preset_Col_0_ID", -1), 2);
  EXPECT_EQ(ini.ReadInteger("settings", "Preset_Sort_Dir", -1), 1);
}

}  // namespace
}  // namespace korvane
