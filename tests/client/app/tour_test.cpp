// A tour of the operator program as a new operator meets it: a server with
// FM and satellite tuners on the simulated bus, presets and bookings (one
// running, two in conflict), and the main window on each of its pages.
// What every page shows is checked, and a picture of each goes to
// build/screenshots/tour_*.png (scripts/update-screenshots.sh copies them
// to docs/screenshots for the README).
//
// The plant comes first: the bus simulator's headers use a word that Qt
// defines as a macro.
#include "tests/client/support/plant.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>

#include "client/lists/element_grid.h"
#include "client/app/main_window.h"
#include "client/core/reload.h"
#include "client/tree/tuner_tree.h"
#include "client/tuner_page/tuner_view.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/format_settings.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;

constexpr auto kBound = 60s;
constexpr double kMinute = 1.0 / 1440;

std::string Date(TDateTime t) { return DefaultFormatSettings().DateToText(std::floor(t)); }
std::string Time(TDateTime t) { return DefaultFormatSettings().TimeToText(t - std::floor(t)); }

// Tuners on COM 1: two FM tuners and a satellite tuner answering, one FM
// tuner that is gone; presets of both families; bookings for today and
// the coming days.
std::string PlantIni() {
  const TDateTime now = Now();
  const TDateTime tomorrow = std::floor(now) + 1;
  test::ServerIniBuilder ini;
  ini.Element("Tuner", "vek_1_12", {{"Type", "ferolo"}, {"Name", "Studio A"}, {"Comment", "Regie 1"},
                                    {"ComType", "vek"}, {"ComPort", "1"}, {"Address", "12"}})
      .Element("Tuner", "vek_1_13", {{"Type", "ferolo"}, {"Name", "Studio B"}, {"Blocked", "1"},
                                     {"ComType", "vek"}, {"ComPort", "1"}, {"Address", "13"}})
      .Element("Tuner", "vek_1_14", {{"Type", "dorvex"}, {"Name", "Satellit"}, {"ComType", "vek"},
                                     {"ComPort", "1"}, {"Address", "14"}})
      .Element("Tuner", "vek_1_20", {{"Type", "ferolo"}, {"Name", "Sendeturm"}, {"ComType", "vek"},
                                     {"ComPort", "1"}, {"Address", "20"}})
      .Element("Preset", "p1", {{"Type", "ferolo"}, {"Name", "Nachrichten"}, {"RF_Frequency", "9950"},
                                {"RF_Input", "1"}, {"Filter_IFMPX", "1"}, {"Comment", "Stündlich"}})
      .Element("Preset", "p2", {{"Type", "ferolo"}, {"Name", "Verkehr"}, {"RF_Frequency", "10430"},
                                {"RF_Input", "2"}, {"Filter_IFMPX", "2"}})
      .Element("Preset", "p3", {{"Type", "ferolo"}, {"Name", "Klassik"}, {"RF_Frequency", "8870"},
                                {"RF_Input", "1"}, {"Filter_IFMPX", "0"}, {"Comment", "Konzert"}})
      .Element("Preset", "s1", {{"Type", "dorvex"}, {"Name", "Astra Kultur"}, {"RF_Freq", "1950"},
                                {"RF_LO_Freq", "10700"}, {"Demod_Rate", "27500"}, {"Audio1_Mode", "2"}})
      .Booking("now", "vek_1_12", "p1", Date(now - 5 * kMinute), Time(now - 5 * kMinute),
               Time(now + 55 * kMinute),
               {{"EndDate", Date(now + 55 * kMinute)}, {"Name", "Frühnachrichten"}, {"Comment", "läuft"}})
      .Booking("traffic", "vek_1_13", "p2", Date(tomorrow), "07:00:00", "07:15:00", {{"Name", "Verkehrsfunk"}})
      .Booking("c1", "vek_1_14", "s1", Date(tomorrow + 1), "20:00:00", "22:00:00", {{"Name", "Konzertabend"}})
      .Booking("c2", "vek_1_12", "p3", Date(tomorrow + 1), "20:00:00", "21:00:00", {{"Name", "Oper"}})
      .Booking("c3", "vek_1_12", "p1", Date(tomorrow + 1), "20:30:00", "21:30:00", {{"Name", "Spätnachrichten"}})
      .Booking("alert", "schupo", "", Date(tomorrow), "12:00:00", "12:01:00",
               {{"Name", "Mittagsmeldung"}, {"Comment", "Pegel prüfen"}});
  return Utf8ToCp1252(ini.Text());  // the server's file is Windows-1252
}

class Tour : public ::testing::Test {
 protected:
  void SetUp() override {
    plant = std::make_unique<test::Plant>(test::Plant::Options{
        .devices = {{SimFamily::kFerolo, 12}, {SimFamily::kFerolo, 13}, {SimFamily::kDorvex, 14}},
        .ini = PlantIni()});
    window = test::OpenWindowOn(plant->hub().Port(), dir, "[settings]\r\nshow tuner presets=1\r\n", QSize(1180, 800));
    ASSERT_TRUE(PumpUntil([&] { return window->Link().IsConnected() && Bookings.Count() == 6; }, kBound));
    // The server probes its tuners: the answering ones leave state 4.
    window->Reloader().PollTuners();
    ASSERT_TRUE(PumpUntil([&] { return State("vek_1_12") != kTunerUnreachable && State("vek_1_14") != kTunerUnreachable; },
                          kBound));
  }
  void TearDown() override {
    window.reset();
    plant.reset();
  }

  int State(const std::string& id) {
    auto tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
    return tuner ? tuner->GetState() : -1;
  }
  void SelectTuner(const std::string& id) {
    TunerTree& tree = window->Tree();
    tree.setCurrentItem(tree.FindTunerNode(std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners))));
  }
  QString Cell(GridKind grid, int row, int column) {
    QAbstractItemModel* model = window->Grid(grid).findChild<QTableView*>()->model();
    return model->data(model->index(row, column)).toString();
  }

  test::TempDir dir;
  std::unique_ptr<test::Plant> plant;
  std::unique_ptr<MainWindow> window;
};

TEST_F(Tour, EveryPageShowsTheServersPlant) {
  // The booking list: every booking with its next run, the running one and
  // the conflicting pair coloured.
  window->ShowPage(MainWindow::kBookingPage);
  ASSERT_TRUE(PumpUntil([&] {
    auto running = std::dynamic_pointer_cast<TBooking>(FindElement("now", Bookings));
    return running && running->GetState() == bsRunning;
  }, kBound)) << plant->hub().Log();
  auto second = std::dynamic_pointer_cast<TBooking>(FindElement("c3", Bookings));
  ASSERT_TRUE(PumpUntil([&] { return second->GetConflictNotExecuted(); }, kBound));
  EXPECT_EQ(window->Grid(GridKind::kBookings).findChild<QTableView*>()->model()->rowCount(), 6);
  EXPECT_EQ(State("vek_1_12"), kTunerRunning);
  EXPECT_EQ(State("vek_1_20"), kTunerUnreachable);
  test::SaveScreenshot(*window, "tour_bookings");

  // A booking opened in the editor below the list.
  window->Grid(GridKind::kBookings).SelectElement(FindElement("c3", Bookings));
  emit window->Grid(GridKind::kBookings).OpenRequested("c3");
  QApplication::processEvents();
  test::SaveScreenshot(*window, "tour_booking_editor");

  // The preset list with the editor below it.
  window->ShowPage(MainWindow::kPresetPage);
  window->Grid(GridKind::kPresets).SelectElement(FindElement("p1", Presets));
  emit window->Grid(GridKind::kPresets).OpenRequested("p1");
  QApplication::processEvents();
  EXPECT_EQ(window->Grid(GridKind::kPresets).findChild<QTableView*>()->model()->rowCount(), 4);
  test::SaveScreenshot(*window, "tour_presets");

  // The tuner page of the running FM tuner: its settings, RDS and levels.
  window->ShowPage(MainWindow::kTunerPage);
  SelectTuner("vek_1_12");
  ASSERT_TRUE(window->TunerPage().ContentVisible());
  auto* ps = window->findChild<QLabel*>("pnlTunerFeroloRdsPS");
  ASSERT_TRUE(ps);
  EXPECT_TRUE(PumpUntil([&] { return !ps->text().trimmed().isEmpty(); }, kBound));
  EXPECT_EQ(window->findChild<QLabel*>("pnlTunerFeroloFrequency")->text().toStdString(), "99,50 MHz")
      << "the running booking's preset";
  test::SaveScreenshot(*window, "tour_tuner_ferolo");

  // The satellite tuner.
  SelectTuner("vek_1_14");
  ASSERT_TRUE(window->TunerPage().ContentVisible());
  for (const char* measurement : {"pnlTunerDorvexCToN", "pnlTunerDorvexBER", "pnlTunerDorvexTsRate"}) {
    auto* panel = window->findChild<QLabel*>(measurement);
    ASSERT_TRUE(panel) << measurement;
    EXPECT_TRUE(PumpUntil([&] { return !panel->text().trimmed().isEmpty(); }, kBound))
        << measurement << ": one round of the live display";
  }
  test::SaveScreenshot(*window, "tour_tuner_dorvex");
}

}  // namespace
}  // namespace korvane
