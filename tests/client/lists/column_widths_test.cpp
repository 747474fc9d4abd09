// The column widths of the main window's grids across starts, against the
// real tunerhub: only widths the operator set go into the settings file
// and stay; the other columns fit the rows as they are at each start and
// fit again as rows come, change and go while the window runs; a double
// click on a section's border hands a column back to fitting.
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/app/main_window.h"
#include "client/core/client_settings.h"
#include "client/core/tcp_server_link.h"
#include "client/lists/element_grid.h"
#include "client/lists/grid_cell_delegate.h"
#include "platform/cp1252.h"
#include "platform/ini_file.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tests/client/support/await.h"
#include "tests/client/support/grid_pixels.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr int kName = 0;     // booking column ids
constexpr int kTuner = 2;
constexpr int kComment = 4;
const QString kLongName = QStringLiteral("Sendung 1 Nachrichtenüberblick am Morgen");

template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds bound = 60s) {
  return test::PumpUntil(done, bound);
}

std::string ServerIni() {
  test::ServerIniBuilder ini;
  ini.Element("Tuner", "vek_1_12", {{"Type", "ferolo"}, {"Name", "Regionalprogramm Süd"}, {"ComType", "vek"},
                                    {"ComPort", "1"}, {"Address", "12"}});
  ini.Preset("p1");
  for (const char* id : {"b1", "b2", "b3"}) {
    ini.Booking(id, "vek_1_12", "p1", "01.01.2031", "10:00:00", "11:00:00",
                {{"Name", std::string("Kurz ") + id}, {"Comment", "kurz"}});
  }
  return Utf8ToCp1252(ini.Text());
}

class ColumnWidthsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    window.reset();
    other.reset();
  }
  // A start of the program with the settings file as the last one left it.
  void Start() {
    window.reset();
    MainWindowOptions options;
    options.ini_path = ini_path;
    options.link.reply_timeout = 60s;
    options.confirm_close = false;
    window = std::make_unique<MainWindow>(options);
    window->resize(1400, 700);
    window->ShowPage(MainWindow::kBookingPage);
    window->show();
    bookings = window->findChild<TGridView*>("pnlBookings");
    ASSERT_TRUE(bookings);
  }
  // The program ends: it writes its settings.
  void Close() { window.reset(); }

  void ConnectOther() {
    other = std::make_unique<TcpServerLink>(TcpServerLink::Options{});
    other->Start("127.0.0.1", hub.Port());
    ASSERT_TRUE(PumpUntil([&] {
      other->TickNow();
      return other->IsConnected();
    }));
  }
  void AddBooking(const std::string& id, const QString& name) {
    const std::string day = "47000";  // far ahead
    ASSERT_TRUE(test::Await(other->SendAndWait(
        std::string(vocab::kCmdAdd),
        {"Object=booking", "ObjectId=" + id, "Name=" + name.toStdString(), "TunerId=vek_1_12", "PresetId=p1",
         "StartDate=" + day, "EndDate=" + day, "StartTime=0,4375", "EndTime=0,5", "IntervallType=0", "Active=1"})));
  }

  int WidthOf(int column_id) const { return bookings->Header().sectionSize(column_id); }
  // The width that shows the text whole in the grid's font.
  int WidthFor(const QString& text) const {
    return CellContentWidth(text, QFontMetrics(bookings->Grid().font()));
  }
  bool Shows(int column_id, const QString& text) const { return WidthOf(column_id) >= WidthFor(text); }
  // The grid holds these rows and has fitted its columns to them.
  bool FittedTo(size_t rows) const {
    return bookings->Rows().size() == rows && Shows(kTuner, QStringLiteral("Regionalprogramm Süd"));
  }

  test::TunerhubProcess hub{KORVANE_TUNERHUB, ServerIni(), "Poll_Delay=600000\r\n"};
  test::TempDir dir;
  std::string ini_path =
      dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(hub.Port()) + "\r\n");
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TcpServerLink> other;
  TGridView* bookings = nullptr;
};

// The first start fits the columns to three short names; the operator
// narrows the comment column. Only that width is stored: the next start,
// with a long name on the server by then, fits the name column to it and
// keeps the comment column as the operator left it.
TEST_F(ColumnWidthsTest, OnlyTheOperatorsWidthsAreStoredTheOthersFitEachStart) {
  Start();
  ASSERT_TRUE(PumpUntil([&] { return FittedTo(3); }));
  EXPECT_FALSE(Shows(kName, kLongName)) << "fitted to the short names";
  bookings->Header().resizeSection(kComment, 90);
  Close();

  IniFile settings(ini_path);
  for (int position = 0; position < kBookingColumnCount; ++position) {
    const std::string key = "Booking_Col_" + std::to_string(position) + "_Width";
    EXPECT_EQ(settings.ValueExists("settings", key), position == kComment) << key;
  }
  for (int position = 0; position < kPresetColumnCount; ++position) {
    EXPECT_FALSE(settings.ValueExists("settings", "Preset_Col_" + std::to_string(position) + "_Width"));
  }
  EXPECT_EQ(settings.ReadInteger("settings", "Booking_Col_4_Width", -1), 90);

  ConnectOther();
  AddBooking("long", kLongName);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return FittedTo(4); }));
  EXPECT_TRUE(PumpUntil([&] { return Shows(kName, kLongName); }))
      << "the name column keeps " << WidthOf(kName) << " px of the first start";
  EXPECT_EQ(WidthOf(kComment), 90);
}

// While the window runs, a booking with a long name comes: its column
// widens to show it; when it goes again the column narrows. A width the
// operator set stays through it all, until a double click on its border
// hands it back to fitting.
TEST_F(ColumnWidthsTest, ColumnsFitAgainAsRowsComeAndGo) {
  Start();
  ASSERT_TRUE(PumpUntil([&] { return FittedTo(3); }));
  const int short_names = WidthOf(kName);
  bookings->Header().resizeSection(kComment, 70);

  ConnectOther();
  AddBooking("long", kLongName);
  ASSERT_TRUE(PumpUntil([&] { return test::GridRowOf(*bookings, "long") >= 0; }));
  EXPECT_TRUE(PumpUntil([&] { return Shows(kName, kLongName); }))
      << "the name column keeps " << WidthOf(kName) << " px";
  EXPECT_EQ(WidthOf(kComment), 70);

  ASSERT_TRUE(test::Await(other->SendAndWait(std::string(vocab::kCmdDel), {"Object=booking", "ObjectId=long"})));
  EXPECT_TRUE(PumpUntil([&] { return test::GridRowOf(*bookings, "long") < 0 && WidthOf(kName) == short_names; }))
      << WidthOf(kName) << " px, " << short_names << " before";
  EXPECT_EQ(WidthOf(kComment), 70);

  // A double click on the comment section's right border.
  QHeaderView& header = bookings->Header();
  const QPoint border(header.sectionViewportPosition(kComment) + header.sectionSize(kComment) - 1,
                      header.height() / 2);
  QTest::mouseDClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, border);
  EXPECT_TRUE(PumpUntil([&] { return Shows(kComment, QStringLiteral("Bemerkung")) && WidthOf(kComment) != 70; }));
  Close();
  EXPECT_FALSE(IniFile(ini_path).ValueExists("settings", "Booking_Col_4_Width"));
}

}  // namespace
}  // namespace korvane
