// The booking editor of the operator program against the real tunerhub:
// the booking page (grid and editor) fed by a real link and the reload,
// with scripted message boxes. Each rule page is saved and read back as
// the server stores it, with the next run the grid shows; the editor's
// checks refuse what could never run or would not fit; a save never
// overwrites another operator's change made while the editor was open (the
// server refuses it, the operator is told and sees the booking as it now
// is), and the list never takes refused values; a booking of an
// unknown tuner keeps that tuner; the grid opens, adds and deletes through
// the editor. The main window's F5 makes a booking that falls due in
// seconds, runs on the simulated bus tuner and shows as running in the
// grid.
#include "tests/client/support/await.h"
#include "tests/client/support/grid_pixels.h"
#include "tests/client/support/plant.h"
#include "tests/client/support/window_on_server.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "client/lists/booking_editor.h"
#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/display_helpers.h"
#include "client/lists/element_grid.h"
#include "client/app/main_window.h"
#include "client/core/push_handler.h"
#include "client/core/reload.h"
#include "client/core/tcp_server_link.h"
#include "client/widgets/value_text_combo.h"
#include "client/widgets/widget_helpers.h"
#include "model/booking.h"
#include "model/booking_text.h"
#include "model/global_lists.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "tests/client/support/box_answerer.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/local_elements.h"
#include "tests/client/support/other_operator.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;

// A bound against hangs only; under the thread sanitizer everything is slow.
constexpr auto kBound = 60s;
// Model index of the next-run column; GridNextRun maps it to the shown position, since columns can
// be moved.
constexpr int kNextRunColumn = 5;
// Moments are days with the time of day as a fraction, so one second is 1/86400 day.
constexpr double kSecond = 1.0 / 86400;
// Day 0 of that count: DateOfDay(2.75) floors to 2 and gives 01.01.1900.
const QDate kDayZero(1899, 12, 30);

QDate DateOfDay(double day) { return kDayZero.addDays(static_cast<qint64>(std::floor(day))); }
double DayOf(const QDate& date) { return static_cast<double>(kDayZero.daysTo(date)); }
// The time adds its share of a day: 12:00 adds 0.5, 06:00 adds 0.25.
double Moment(const QDate& date, const QTime& time) { return DayOf(date) + time.msecsSinceStartOfDay() / 86400000.0; }
// Now() reads the platform clock, so a ScopedClock in a test also moves Today.
QDate Today() { return DateOfDay(Now()); }

// Dates follow Now, so b1 and b2 always lie two and three days ahead. "lost" names vek_1_99, which
// is no tuner of the ini, so the editor meets an unknown tuner. Tuners and presets come in the two
// families ferolo and dorvex.
std::string IniText() {
  return test::ServerIniBuilder()
      .Tuner(1, 12)
      .Tuner(1, 14, "dorvex")
      .Element("Preset", "p1", {{"Type", "ferolo"}, {"Name", "Nachrichten"}, {"RF_Frequency", "9870"}})
      .Element("Preset", "sat", {{"Type", "dorvex"}, {"Name", "Satellit"}})
      .Booking("b1", "vek_1_12", "p1", DateOfDay(Now() + 2).toString("dd.MM.yyyy").toStdString(), "10:00:00",
               "11:00:00", {{"Name", "Morgennachrichten"}, {"Comment", "Kommentar b1"}})
      .Booking("b2", "vek_1_12", "p1", DateOfDay(Now() + 3).toString("dd.MM.yyyy").toStdString(), "12:00:00",
               "13:00:00", {{"Name", "Mittag"}})
      .Booking("lost", "vek_1_99", "p1", DateOfDay(Now() + 2).toString("dd.MM.yyyy").toStdString(), "15:00:00",
               "16:00:00", {{"Name", "Verwaist"}})
      .Text();
}

// The booking page of an operator program: grid and editor, fed by a real
// link through the reload and the pushes. Its message boxes are scripted.
class BookingDesk {
 public:
  explicit BookingDesk(uint16_t port) {
    // The global lists must exist before the grid and editor are built on them.
    CreateLists();
    context.updating = false;
    // Status texts and saved ids are collected instead of shown, so the tests can compare them.
    context.show_message = [this](const std::string& text) { messages.push_back(text); };
    context.show_saved = [this](const TElement& element) { saved.push_back(element.Id()); };
    // The layout on page makes page the parent of grid and editor; they are deleted with it, and
    // the raw pointers below do not own them.
    auto* layout = new QVBoxLayout(&page);
    grid = new TGridView(GridKind::kBookings, context);
    layout->addWidget(grid, 1);
    editor = new BookingEditor(context, *grid);
    layout->addWidget(editor);
    for (int id = 0; id < grid->ColumnCount(); ++id) grid->Header().resizeSection(id, 150);
    page.resize(1000, 700);
    // Shown, since the tests check isVisible of the editor and its controls.
    page.show();
    // Started last, so grid and editor already exist when the reload's data arrive.
    link.Start("127.0.0.1", port);
  }
  ~BookingDesk() {
    // The link is closed first, then the lists that CreateLists made are emptied.
    link.Close();
    ClearThreadList(Bookings);
    ClearThreadList(Presets);
    ClearThreadList(Tuners);
  }

  test::DeskCore core{TcpServerLink::Options{.reply_timeout = 60s, .connect_timeout = 1s}};
  TcpServerLink& link = core.link;
  TSettings settings;
  test::ScriptedPrompts prompts;
  // Declared after core, link, settings and prompts, so everything it refers to is built before
  // it, members being built in declaration order.
  ClientContext context{link, core.state, settings, prompts};
  QWidget page;
  TGridView* grid = nullptr;
  BookingEditor* editor = nullptr;
  std::vector<std::string> messages;  // status bar
  std::vector<std::string> saved;     // "gespeichert" status
};

class BookingEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desk = std::make_unique<BookingDesk>(plant.hub().Port());
    other.Start("127.0.0.1", plant.hub().Port());
    ASSERT_TRUE(PumpUntil(
        [&] {
          // TickNow drives the other operator's connection inside the same loop.
          other.TickNow();
          // Three bookings (b1, b2, lost) and two tuners mean this desk's reload is through.
          return other.IsConnected() && desk->link.IsConnected() && Bookings.Count() == 3 && Tuners.Count() == 2;
        },
        kBound))
        << plant.hub().Log();
  }
  // The desk goes first, so its link closes while the plant's hub still runs.
  void TearDown() override { desk.reset(); }

  BookingEditor& Editor() { return *desk->editor; }
  template <typename T>
  T* Find(const char* name) {
    T* control = desk->page.findChild<T*>(name);
    // EXPECT rather than ASSERT: a missing control is reported by name and the helper returns
    // null.
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  ValueTextCombo* Combo(const char* name) { return Find<ValueTextCombo>(name); }
  // Null when the id is not in the list or is not a booking.
  BookingPtr Booking(const std::string& id) { return std::dynamic_pointer_cast<TBooking>(FindElement(id, Bookings)); }

  // ---- as an operator edits ----
  void Choose(const char* combo, const std::string& value) {
    ValueTextCombo* box = Combo(combo);
    // Entries are searched by value, not by shown text; -1 means none.
    const int index = FindEntryByValue(box->Entries(), value);
    // The ASSERT only leaves this helper.
    ASSERT_GE(index, 0) << combo << " has no " << value;
    test::ChooseEntry(box, index);
  }
  void Type(const char* name, const QString& text) {
    auto* edit = Find<QLineEdit>(name);
    // Selecting first makes the typed text replace the old one.
    edit->selectAll();
    test::TypeText(edit, text);
  }
  void SetCheck(const char* name, bool on) {
    auto* box = Find<QAbstractButton>(name);
    // Clicked only when the state differs, so the same toggle signals fire as for an operator and
    // a repeated call does nothing.
    if (box->isChecked() != on) box->click();
  }
  void SetPage(int page) { Find<QTabWidget>("pcBooking")->setCurrentIndex(page); }
  void SetStart(const QDate& date, const QTime& time) {
    Find<QDateEdit>("dtBookingStartDate")->setDate(date);
    Find<QTimeEdit>("dtBookingStartTime")->setTime(time);
  }
  void SetEnd(const QDate& date, const QTime& time) {
    Find<QDateEdit>("dtBookingEndDate")->setDate(date);
    Find<QTimeEdit>("dtBookingEndTime")->setTime(time);
  }
  // A new once booking of the FM tuner with its preset, as given.
  void NewOnce(const QString& name, const QDate& start_date, const QTime& start, const QDate& end_date,
               const QTime& end) {
    // The editor is opened before any control is set; the start comes before the end, since
    // setting the start moves the end.
    test::Await(Editor().NewBooking());
    Type("edBookingName", name);
    Choose("cbBookingTuner", "vek_1_12");
    Choose("cbBookingPreset", "p1");
    SetStart(start_date, start);
    SetEnd(end_date, end);
  }
  QDate ShownDate(const char* name) { return Find<QDateEdit>(name)->date(); }
  QTime ShownTime(const char* name) { return Find<QTimeEdit>(name)->time(); }

  // ---- the server's side ----
  std::optional<ItemList> Read(const std::string& id) {
    ItemList items{"Object=booking", "ObjectId=" + id};
    // Read over the other operator's connection, so it shows the server's state independent of
    // this desk's list.
    return other.SendAndWait(std::string(vocab::kCmdRead), items);
  }
  int ServerBookingCount() {
    ItemList items{"Object=booking"};
    const std::optional<ItemList> ids = other.SendAndWait(std::string(vocab::kCmdGetIds), items);
    // -1 when no reply came.
    return ids ? std::stoi(ids->Value(vocab::kKeyCount)) : -1;
  }
  // The booking as the server holds it, with its next run computed.
  std::shared_ptr<TBooking> ServerBooking(const std::string& id) {
    const std::optional<ItemList> reply = Read(id);
    if (!reply) return nullptr;
    auto booking = std::make_shared<TBooking>();
    booking->SetPropertyList(&*reply, true);
    // Run after the items are taken, so TimeTable holds the run the server's values give.
    booking->ComputeNextRun();
    return booking;
  }
  std::string GridNextRun(const std::string& id) {
    TGridView& grid = *desk->grid;
    for (size_t row = 0; row < grid.Rows().size(); ++row) {
      // Rows are matched by id and the column found through visualIndex, so a moved column still
      // reads right.
      if (grid.Rows()[row]->Id() == id) return grid.CellTextAt(static_cast<int>(row), grid.Header().visualIndex(kNextRunColumn));
    }
    // An id without a row gives a text no run text equals.
    return "<no row>";
  }

  // A ferolo and a dorvex device at 12 and 14, the numbers of the ini's two tuners.
  test::Plant plant{{.devices = {{SimFamily::kFerolo, 12}, {SimFamily::kDorvex, 14}}, .ini = IniText()}};
  std::unique_ptr<BookingDesk> desk;
  test::OtherOperator other;  // another operator
};

// ---- opening ----

TEST_F(BookingEditorTest, ANewBookingStartsAtTheNextMarkWithTheSelectedTuner) {
  const QDate day = Today().addDays(5);
  // Five days ahead at 23:35:10, so the start rounds up to 23:40 and a 60-minute booking ends at
  // 00:40 the next day.
  auto clock = std::make_shared<FixedClock>(Moment(day, QTime(23, 35, 10)));
  ScopedClock fixed(clock);
  desk->settings.FDefaultBookingDuration = 60;
  // The tuner selected elsewhere becomes the new booking's tuner.
  desk->context.selected_tuners = {std::dynamic_pointer_cast<TBaseTuner>(FindElement("vek_1_12", Tuners))};

  EXPECT_FALSE(Editor().isVisible()) << "closed at start";
  test::Await(Editor().NewBooking());
  EXPECT_TRUE(Editor().isVisible());
  EXPECT_EQ(Combo("cbBookingTuner")->Value(), "vek_1_12");
  EXPECT_EQ(Combo("cbBookingPreset")->Value(), "p1") << "the first preset of its family";
  EXPECT_EQ(ShownDate("dtBookingStartDate"), day);
  EXPECT_EQ(ShownTime("dtBookingStartTime"), QTime(23, 40));
  EXPECT_EQ(ShownDate("dtBookingEndDate"), day.addDays(1)) << "the end passes midnight";
  EXPECT_EQ(ShownTime("dtBookingEndTime"), QTime(0, 40));
  // 60 minutes are 1/24 day, checked within one second.
  EXPECT_NEAR(Editor().Duration(), 1.0 / 24, kSecond);
  EXPECT_EQ(Find<QTabWidget>("pcBooking")->currentIndex(), BookingEditor::kOncePage);
  EXPECT_TRUE(Find<QCheckBox>("cbBookingActive")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("cbBookingDeleteExpired")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("cbBookingUnlimited")->isVisible()) << "only for repeated bookings";
  EXPECT_FALSE(Find<QPushButton>("btBookingDelete")->isVisible()) << "not on the server yet";
  EXPECT_FALSE(Find<QPushButton>("btBookingApply")->isEnabled());
  EXPECT_FALSE(Editor().Edited());
  EXPECT_TRUE(Editor().IsNew());

  // The start moves the end with it, across midnight on a once booking.
  Find<QTimeEdit>("dtBookingStartTime")->setTime(QTime(22, 40));
  EXPECT_EQ(ShownDate("dtBookingEndDate"), day);
  EXPECT_EQ(ShownTime("dtBookingEndTime"), QTime(23, 40));
  Find<QTimeEdit>("dtBookingStartTime")->setTime(QTime(23, 50));
  EXPECT_EQ(ShownDate("dtBookingEndDate"), day.addDays(1));
  EXPECT_EQ(ShownTime("dtBookingEndTime"), QTime(0, 50));
  // Only this change marks the editor as edited; opening it did not.
  EXPECT_TRUE(Editor().Edited());
  EXPECT_TRUE(Find<QPushButton>("btBookingApply")->isEnabled());

  // Without a selected tuner a new booking is an alert: no preset, no end.
  Editor().Cancel();
  desk->context.selected_tuners.clear();
  test::Await(Editor().NewBooking());
  ValueTextCombo* tuners = Combo("cbBookingTuner");
  // Without a selected tuner, Schupo comes first and is chosen, the preset and end time are
  // disabled.
  EXPECT_EQ(tuners->Entries(), (std::vector<std::string>{"schupo|Schupo", "vek_1_12|Tuner vek_1_12",
                                                         "vek_1_14|Tuner vek_1_14"}));
  EXPECT_EQ(tuners->Value(), "schupo");
  EXPECT_FALSE(Combo("cbBookingPreset")->isEnabled());
  EXPECT_FALSE(Find<QTimeEdit>("dtBookingEndTime")->isEnabled());
  // The disabled preset list still holds both presets.
  EXPECT_EQ(Combo("cbBookingPreset")->Entries(), (std::vector<std::string>{"p1|Nachrichten", "sat|Satellit"}));
}

// A new booking starts with the first preset (by name) of its tuner's
// family, also when a preset of the other family comes first.
TEST_F(BookingEditorTest, ANewBookingStartsWithAPresetOfItsTunersFamily) {
  // "Astra Kultur" sorts before "Nachrichten" and "Satellit", so the first preset by name is a
  // dorvex one.
  ItemList add{"Object=preset", "ObjectId=astra", "Type=dorvex", "Name=Astra Kultur"};
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdAdd), add));
  // Waits until the add's push has put astra into this desk's list.
  ASSERT_TRUE(PumpUntil([&] { return FindElement("astra", Presets) != nullptr; }, kBound));
  struct Case {
    std::string selected_tuner;  // none: a new alert
    std::string preset;
  };
  // vek_1_12 (ferolo) passes over astra for p1; vek_1_14 (dorvex) takes astra; an alert takes the
  // first preset of all, astra.
  const Case cases[] = {{"vek_1_12", "p1"}, {"vek_1_14", "astra"}, {"", "astra"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected_tuner);
    desk->context.selected_tuners.clear();
    if (!c.selected_tuner.empty()) {
      desk->context.selected_tuners = {std::dynamic_pointer_cast<TBaseTuner>(FindElement(c.selected_tuner, Tuners))};
    }
    test::Await(Editor().NewBooking());
    EXPECT_EQ(Combo("cbBookingPreset")->Value(), c.preset);
    EXPECT_FALSE(Find<QLabel>("lblBookingWarnTypeMismatch")->isVisible());
    // Cancel closes the new booking, so the next case starts afresh.
    Editor().Cancel();
  }
}

// Entries of the other family are drawn grey; the pseudo tuner never is,
// every preset is while it is chosen. A tuner with a preset of the other
// family shows the warning and cannot be applied.
TEST_F(BookingEditorTest, TheFamiliesOfTunerAndPresetAreCompared) {
  test::Await(Editor().NewBooking());
  ValueTextCombo* tuners = Combo("cbBookingTuner");
  ValueTextCombo* presets = Combo("cbBookingPreset");
  // Index 0 of the tuner list is Schupo, 1 and 2 are vek_1_12 and vek_1_14.
  EXPECT_FALSE(tuners->IsUnfit(0)) << "Schupo";
  EXPECT_TRUE(presets->IsUnfit(0) && presets->IsUnfit(1)) << "all presets grey for Schupo";

  Choose("cbBookingTuner", "vek_1_12");
  Choose("cbBookingPreset", "p1");
  EXPECT_FALSE(tuners->IsUnfit(1));
  // With the ferolo preset chosen, the dorvex tuner is the unfit one, and the dorvex preset in the
  // preset list.
  EXPECT_TRUE(tuners->IsUnfit(2)) << "the satellite tuner";
  EXPECT_FALSE(presets->IsUnfit(0));
  EXPECT_TRUE(presets->IsUnfit(1)) << "the satellite preset";
  EXPECT_FALSE(Find<QLabel>("lblBookingWarnTypeMismatch")->isVisible());

  Choose("cbBookingPreset", "sat");
  QLabel* warning = Find<QLabel>("lblBookingWarnTypeMismatch");
  // Mixed families show the warning and disable Apply.
  EXPECT_TRUE(warning->isVisible());
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), FromWinColor(0x0066FF)) << "orange";
  EXPECT_FALSE(Find<QPushButton>("btBookingApply")->isEnabled());
  test::SaveScreenshot(*desk->editor, "booking_editor_mismatch");

  // With a fitting preset again, the warning goes and Apply is enabled.
  Choose("cbBookingPreset", "p1");
  EXPECT_FALSE(warning->isVisible());
  EXPECT_TRUE(Find<QPushButton>("btBookingApply")->isEnabled());
}

// ---- each rule page ----

TEST_F(BookingEditorTest, EachRulePageIsSavedAndReadBackAsTheServerComputesIt) {
  const QDate today = Today();
  // Three days ahead, so the weekly rule's next run falls on that day.
  const QDate weekly_day = today.addDays(3);
  // 40 days ahead is always in a later month; the 15th of that month is the monthly rule's run
  // day.
  const QDate monthly = today.addDays(40);
  const QDate nth = today.addDays(75);
  // The last day of nth's month, then back to its last Friday.
  QDate last_friday(nth.year(), nth.month(), nth.daysInMonth());
  while (last_friday.dayOfWeek() != Qt::Friday) last_friday = last_friday.addDays(-1);

  struct Case {
    const char* name;
    int page;
    QDate start_date, end_date;
    QTime start, end;
    IntervallRule rule;  // what the server is to hold
    QDate run_date;      // the next run begins on this day at `start`
    QDate run_end_date;  // and ends on this day at `end`
  };
  IntervallRule once;
  IntervallRule daily;
  daily.type = kDaily;
  daily.every_day = 2;
  IntervallRule weekly;
  weekly.type = kWeekly;
  weekly.unlimited = true;
  weekly.every_week = 1;
  // dayOfWeek counts Monday as 1 and wdays holds it in bit 0; only weekly_day's weekday is set.
  weekly.wdays = static_cast<uint16_t>(1u << (weekly_day.dayOfWeek() - 1));
  IntervallRule by_day;
  by_day.type = kMonthly;
  by_day.monthly_type = kDayOfMonth;
  by_day.day = 15;
  // Month m is bit m - 1; only monthly's month is set.
  by_day.months = static_cast<uint16_t>(1u << (monthly.month() - 1));
  IntervallRule by_weekday;
  by_weekday.type = kMonthly;
  by_weekday.unlimited = true;
  by_weekday.monthly_type = kNthWeekday;
  // With which_week 0 and wday 5 the expected run below is the month's last Friday.
  by_weekday.which_week = 0;
  by_weekday.wday = 5;
  by_weekday.months = static_cast<uint16_t>(1u << (nth.month() - 1));

  // The daily case runs from 22:00 to 02:00, so its first run begins tomorrow and ends the day
  // after; the monthly case runs on the 15th of monthly's month, before its end date 100 days
  // ahead.
  const Case cases[] = {
      {"once", BookingEditor::kOncePage, today.addDays(1), today.addDays(1), QTime(10, 0), QTime(11, 0), once,
       today.addDays(1), today.addDays(1)},
      {"daily", BookingEditor::kDailyPage, today.addDays(1), today.addDays(9), QTime(22, 0), QTime(2, 0), daily,
       today.addDays(1), today.addDays(2)},
      // Unlimited: the end date before the start does not matter.
      {"weekly", BookingEditor::kWeeklyPage, today.addDays(1), today, QTime(8, 0), QTime(9, 0), weekly, weekly_day,
       weekly_day},
      {"monthly", BookingEditor::kMonthlyPage, today.addDays(1), today.addDays(100), QTime(7, 0), QTime(7, 45),
       by_day, QDate(monthly.year(), monthly.month(), 15), QDate(monthly.year(), monthly.month(), 15)},
      {"monthly_weekday", BookingEditor::kMonthlyPage, today.addDays(1), today.addDays(1), QTime(18, 0),
       QTime(19, 30), by_weekday, last_friday, last_friday},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so any box shown during this save is caught below.
    desk->prompts.shown.clear();
    test::Await(Editor().NewBooking());
    Type("edBookingName", QString::fromLatin1(c.name));
    Type("edBookingComment", QStringLiteral("Regel ") + QString::fromLatin1(c.name));
    Choose("cbBookingTuner", "vek_1_12");
    Choose("cbBookingPreset", "p1");
    SetPage(c.page);
    SetStart(c.start_date, c.start);
    SetEnd(c.end_date, c.end);
    // Every control of every page is set from the rule, whatever page is shown; fields a rule type
    // does not use keep IntervallRule's defaults, which the stored rule must match too.
    SetCheck("cbBookingUnlimited", c.rule.unlimited);
    Find<QSpinBox>("seBookingDaily")->setValue(c.rule.every_day);
    Find<QSpinBox>("seBookingWeekly")->setValue(c.rule.every_week);
    const char* const weekdays[] = {"cbBookingWeeklyMo", "cbBookingWeeklyTu", "cbBookingWeeklyWe", "cbBookingWeeklyTh",
                                    "cbBookingWeeklyFr", "cbBookingWeeklySa", "cbBookingWeeklySu"};
    // Box i is bit i of wdays, Monday first.
    for (int i = 0; i < 7; ++i) SetCheck(weekdays[i], c.rule.wdays & (1u << i));
    const char* const months[] = {"cbBookingMonthlyJan", "cbBookingMonthlyFeb", "cbBookingMonthlyMar",
                                  "cbBookingMonthlyApr", "cbBookingMonthlyMay", "cbBookingMonthlyJun",
                                  "cbBookingMonthlyJul", "cbBookingMonthlyAug", "cbBookingMonthlySep",
                                  "cbBookingMonthlyOct", "cbBookingMonthlyNov", "cbBookingMonthlyDec"};
    // Box i is bit i of months, January first.
    for (int i = 0; i < 12; ++i) SetCheck(months[i], c.rule.months & (1u << i));
    SetCheck(c.rule.monthly_type == kDayOfMonth ? "rbBookingMonthlyDay" : "rbBookingMonthlyWDay", true);
    Find<QSpinBox>("seBookingMonthlyDay")->setValue(c.rule.day);
    // Combos are chosen by value, here the number as text.
    Choose("cbBookingMonthlyWhichWeek", std::to_string(c.rule.which_week));
    Choose("cbBookingMonthlyWDay", std::to_string(c.rule.wday));
    // The end date is disabled exactly when the rule is unlimited.
    EXPECT_EQ(Find<QDateEdit>("dtBookingEndDate")->isEnabled(), !c.rule.unlimited);
    test::SaveScreenshot(*desk->editor, std::string("booking_editor_") + c.name);

    // The click only starts the save; the loop runs until the editor is no longer busy.
    Find<QPushButton>("btBookingApply")->click();
    ASSERT_TRUE(PumpUntil([&] { return !Editor().IsBusy(); }, kBound));
    EXPECT_TRUE(desk->prompts.shown.empty()) << (desk->prompts.shown.empty() ? "" : desk->prompts.shown[0]);
    EXPECT_FALSE(Editor().isVisible()) << "a successful apply closes the editor";
    ASSERT_FALSE(desk->saved.empty());
    // The new id comes from the saved hook.
    const std::string id = desk->saved.back();

    const std::shared_ptr<TBooking> stored = ServerBooking(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetText(TElement::kName), c.name);
    EXPECT_EQ(stored->TunerId(), "vek_1_12");
    EXPECT_EQ(stored->PresetId(), "p1");
    EXPECT_EQ(stored->Intervall().Rule(), c.rule);
    EXPECT_EQ(DateOfDay(stored->GetInt(TBooking::kStartDate)), c.start_date);
    EXPECT_EQ(DateOfDay(stored->GetInt(TBooking::kEndDate)), c.end_date);
    const TTimeTable run = stored->TimeTable();
    // Begin and end must match within a tenth of a second.
    EXPECT_NEAR(run.begin, Moment(c.run_date, c.start), kSecond / 10);
    EXPECT_NEAR(run.end, Moment(c.run_end_date, c.end), kSecond / 10);
    // The grid's text must be the one NextRunText builds from the server's run.
    EXPECT_EQ(GridNextRun(id), NextRunText(run)) << "the grid shows the run the server computes";
    // The list took the stamp the server gave the booking.
    EXPECT_EQ(Booking(id)->GetText(TElement::kLastChanged), stored->GetText(TElement::kLastChanged));
  }
  // The three bookings of the ini plus one per case.
  EXPECT_EQ(ServerBookingCount(), 3 + static_cast<int>(std::size(cases)));

  // Opens b1 and selects its row for a screenshot of the whole page.
  test::Await(Editor().OpenBooking("b1"));
  desk->grid->SelectElement(Booking("b1"));
  test::SaveScreenshot(desk->page, "booking_page");
}

// ---- the checks ----

// Every check stops the apply before anything is sent and keeps the
// editor's content; the cases that pass are stored.
TEST_F(BookingEditorTest, TheChecksRefuseWhatCouldNotRunOrWouldNotFit) {
  // Two days ahead, so NewOnce's 10:00 to 11:00 passes every check until a case changes it.
  const QDate day = Today().addDays(2);
  const std::string never = "warn: Diese Buchung würde nie ausgeführt!\n";
  const std::string dates = never + "Bitte überprüfen Sie Start- und Enddatum bzw. -zeit!";
  struct Case {
    const char* what;
    std::function<void()> fill;
    std::string shown;  // empty: stored
  };
  const Case cases[] = {
      {"no preset", [&] { Combo("cbBookingPreset")->setCurrentIndex(-1); }, "warn: Es wurde kein Preset ausgewählt!"},
      {"tuner and preset of different families", [&] { Choose("cbBookingPreset", "sat"); },
       "warn: Tuner und Preset sind unterschiedlichen Typs!"},
      {"end day before start day", [&] { SetEnd(day.addDays(-1), QTime(11, 0)); }, dates},
      {"once from 22:00 to 02:00 on one day",
       [&] {
         // On one day 02:00 lies before 22:00, so a once booking would end before it starts.
         SetStart(day, QTime(22, 0));
         SetEnd(day, QTime(2, 0));
       },
       dates},
      {"weekly without a weekday",
       [&] {
         SetPage(BookingEditor::kWeeklyPage);
         // Every weekday box is cleared, with the rule unlimited.
         for (const char* box : {"cbBookingWeeklyMo", "cbBookingWeeklyTu", "cbBookingWeeklyWe", "cbBookingWeeklyTh",
                                 "cbBookingWeeklyFr", "cbBookingWeeklySa", "cbBookingWeeklySu"}) {
           SetCheck(box, false);
         }
         SetCheck("cbBookingUnlimited", true);
       },
       never + "Bitte wählen Sie mindestens einen Wochentag aus!"},
      {"monthly without a month",
       [&] {
         SetPage(BookingEditor::kMonthlyPage);
         // The month boxes are found by their name prefix and clicked off where checked.
         for (QCheckBox* box : desk->page.findChildren<QCheckBox*>(QRegularExpression("^cbBookingMonthly"))) {
           if (box->isChecked()) box->click();
         }
       },
       never + "Bitte wählen Sie mindestens einen Monat aus!"},
      {"once in the past, deleted after its run",
       [&] {
         // Yesterday, with deleting after the run left on: no run remains, so the booking would be
         // deleted at once.
         SetStart(Today().addDays(-1), QTime(10, 0));
         SetEnd(Today().addDays(-1), QTime(11, 0));
       },
       never + "Sie hat keinen Lauf mehr und würde nach dem Speichern sofort gelöscht.\n"
               "Bitte überprüfen Sie Start- und Enddatum bzw. -zeit!"},
      {"once in the past, kept after its run",
       [&] {
         SetStart(Today().addDays(-1), QTime(10, 0));
         SetEnd(Today().addDays(-1), QTime(11, 0));
         // Kept after its run, the same past booking is stored.
         SetCheck("cbBookingDeleteExpired", false);
       },
       ""},
      {"daily from 22:00 to 02:00",
       [&] {
         SetPage(BookingEditor::kDailyPage);
         SetStart(day, QTime(22, 0));
         // Over three days with the end at 02:00; the duration is one night's four hours.
         SetEnd(day.addDays(3), QTime(2, 0));
         EXPECT_NEAR(Editor().Duration(), 4.0 / 24, kSecond) << "four hours over midnight";
       },
       ""},
      {"unlimited weekly ending before its start",
       [&] {
         SetPage(BookingEditor::kWeeklyPage);
         SetEnd(day.addDays(-1), QTime(11, 0));
         SetCheck("cbBookingUnlimited", true);
       },
       ""},
      {"an alert whose end time lies before its start",
       [&] {
         // An alert; its end time is set straight on the control, before its start, and the save
         // still goes through.
         Choose("cbBookingTuner", "schupo");
         Find<QTimeEdit>("dtBookingEndTime")->setTime(QTime(9, 0));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a valid new once booking and changes only what it checks.
    NewOnce(QString::fromUtf8(c.what), day, QTime(10, 0), day, QTime(11, 0));
    c.fill();
    desk->prompts.shown.clear();
    desk->saved.clear();
    // Last command id and server count are taken before Apply, so "nothing sent" can be checked
    // after it.
    const int sent = desk->link.LastCommandId();
    const int on_server = ServerBookingCount();
    const bool stored = test::Await(Editor().Apply());
    if (c.shown.empty()) {
      EXPECT_TRUE(stored);
      EXPECT_TRUE(desk->prompts.shown.empty()) << (desk->prompts.shown.empty() ? "" : desk->prompts.shown[0]);
      EXPECT_EQ(ServerBookingCount(), on_server + 1);
      continue;
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(desk->prompts.shown, std::vector<std::string>{c.shown});
    EXPECT_EQ(desk->link.LastCommandId(), sent) << "nothing sent";
    EXPECT_EQ(ServerBookingCount(), on_server);
    EXPECT_TRUE(Editor().isVisible() && Editor().Edited()) << "the editor keeps its content";
    EXPECT_EQ(Find<QLineEdit>("edBookingName")->text(), QString::fromUtf8(c.what));
    // Cancel, so the next NewOnce finds no edited booking.
    Editor().Cancel();
  }
  // The alert's end is its start.
  const std::shared_ptr<TBooking> alert = ServerBooking(desk->saved.back());
  ASSERT_TRUE(alert);
  EXPECT_TRUE(alert->IsAlert());
  EXPECT_EQ(alert->GetTime(TBooking::kEndTime), alert->GetTime(TBooking::kStartTime));
}

// A booking whose tuner is not in the list is shown with that tuner, not
// as an alert, and is not applied until a known tuner is chosen.
TEST_F(BookingEditorTest, ABookingOfAnUnknownTunerKeepsItsTuner) {
  // vek_1_99 is no tuner of the list.
  test::Await(Editor().OpenBooking("lost"));
  ASSERT_TRUE(Editor().isVisible());
  EXPECT_EQ(Combo("cbBookingTuner")->Value(), "vek_1_99");
  // The combo shows the unknown id with "(unbekannt)" added.
  EXPECT_EQ(Combo("cbBookingTuner")->Text(), "vek_1_99 (unbekannt)");
  EXPECT_TRUE(Combo("cbBookingPreset")->isEnabled());
  EXPECT_FALSE(Find<QLabel>("lblBookingWarnTypeMismatch")->isVisible()) << "its family is not known";

  Type("edBookingName", QStringLiteral("Verwaist, geändert"));
  const int sent = desk->link.LastCommandId();
  // Apply refuses before anything is sent: the command id stays.
  EXPECT_FALSE(test::Await(Editor().Apply()));
  EXPECT_EQ(desk->prompts.shown,
            (std::vector<std::string>{"warn: Der Tuner \"vek_1_99\" ist nicht bekannt!\n"
                                      "Bitte wählen Sie einen anderen Tuner aus."}));
  EXPECT_EQ(desk->link.LastCommandId(), sent);
  EXPECT_EQ(ServerBooking("lost")->TunerId(), "vek_1_99");

  // Dropping the list down keeps the entry while it is chosen.
  Combo("cbBookingTuner")->showPopup();
  Combo("cbBookingTuner")->hidePopup();
  EXPECT_EQ(Combo("cbBookingTuner")->Value(), "vek_1_99");

  // With a known tuner the save goes through; server and list both take it.
  Choose("cbBookingTuner", "vek_1_12");
  EXPECT_TRUE(test::Await(Editor().Apply()));
  EXPECT_EQ(ServerBooking("lost")->TunerId(), "vek_1_12");
  EXPECT_EQ(Booking("lost")->TunerId(), "vek_1_12");

  // Another booking shown later has no trace of the unknown entry.
  test::Await(Editor().OpenBooking("b1"));
  // Schupo and the two known tuners: the unknown entry is gone.
  EXPECT_EQ(Combo("cbBookingTuner")->count(), 3);
}

// ---- refusals ----

const std::string kChangedMeanwhile =
    "warn: Die Buchung wurde inzwischen von einem anderen Bediener geändert.\n"
    "Ihre Änderungen wurden nicht gespeichert; angezeigt wird jetzt der aktuelle Stand.";

// Another operator changes the booking open here, and the change reaches
// this program's list; the operator then edits the name and saves. The
// write carries the stamp of the values the editor was filled with, so the
// server refuses it and the other change stays: the operator is told, and
// the editor shows the booking as it now is. A second save, made from those
// values, goes through with both changes.
TEST_F(BookingEditorTest, ASaveNeverOverwritesAChangeThatReachedTheListMeanwhile) {
  test::Await(Editor().OpenBooking("b1"));
  ASSERT_EQ(Find<QLineEdit>("edBookingComment")->text(), QStringLiteral("Kommentar b1"));
  // The other operator writes with the server's current stamp, so the server takes it.
  ItemList write{"Object=booking", "ObjectId=b1", "Comment=vom Kollegen",
                 "LastChanged=" + ServerBooking("b1")->GetText(TElement::kLastChanged)};
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdWrite), write));
  // The change reaches this list through its push.
  ASSERT_TRUE(PumpUntil([&] { return Booking("b1")->GetText(TElement::kComment) == "vom Kollegen"; }, kBound));
  EXPECT_EQ(Find<QLineEdit>("edBookingComment")->text(), QStringLiteral("Kommentar b1"))
      << "the editor keeps its values";

  // This save carries the stamp b1 had when the editor was filled, now older than the server's, so
  // it is refused.
  Type("edBookingName", QStringLiteral("Abendnachrichten"));
  Find<QPushButton>("btBookingApply")->click();
  ASSERT_TRUE(PumpUntil([&] { return !Editor().IsBusy(); }, kBound));
  std::shared_ptr<TBooking> stored = ServerBooking("b1");
  EXPECT_EQ(stored->GetText(TElement::kComment), "vom Kollegen") << "the other operator's change stays";
  EXPECT_EQ(stored->GetText(TElement::kName), "Morgennachrichten");
  EXPECT_EQ(desk->prompts.shown, std::vector<std::string>{kChangedMeanwhile});
  ASSERT_FALSE(desk->messages.empty());
  // The status line ends with the server's own reason text.
  EXPECT_EQ(desk->messages.back(), "Buchung nicht gespeichert: element was changed by someone");
  EXPECT_TRUE(Editor().isVisible());
  EXPECT_EQ(Editor().ShownId(), "b1");
  // The editor was refilled from the current booking, so it is not edited and Apply is off.
  EXPECT_FALSE(Editor().Edited());
  EXPECT_FALSE(Find<QPushButton>("btBookingApply")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>("edBookingName")->text(), QStringLiteral("Morgennachrichten"));
  EXPECT_EQ(Find<QLineEdit>("edBookingComment")->text(), QStringLiteral("vom Kollegen")) << "the booking as it now is";

  desk->prompts.shown.clear();
  // Made now from the current stamp, the same rename goes through and keeps the comment.
  Type("edBookingName", QStringLiteral("Abendnachrichten"));
  EXPECT_TRUE(test::Await(Editor().Apply()));
  stored = ServerBooking("b1");
  EXPECT_EQ(stored->GetText(TElement::kName), "Abendnachrichten");
  EXPECT_EQ(stored->GetText(TElement::kComment), "vom Kollegen");
  // The list took the server's new stamp.
  EXPECT_EQ(Booking("b1")->GetText(TElement::kLastChanged), stored->GetText(TElement::kLastChanged));
  EXPECT_TRUE(desk->prompts.shown.empty());
}

// Another operator changed the booking and its push has not been handled
// here yet, so the server refuses the write (stale LastChanged). The list
// never takes the refused values; the operator is told and the editor
// shows the booking as the server now has it. The same holds for a save
// that the save question starts, which then stays on this booking.
TEST_F(BookingEditorTest, AWriteRefusedAsStaleShowsTheBookingAsItNowIs) {
  test::Await(Editor().OpenBooking("b1"));
  ASSERT_EQ(Editor().ShownId(), "b1");
  EXPECT_TRUE(Find<QPushButton>("btBookingDelete")->isVisible());
  Type("edBookingName", QStringLiteral("Abendnachrichten"));
  // Name and start time both change, so the refill must undo both.
  Find<QTimeEdit>("dtBookingStartTime")->setTime(QTime(19, 0));

  // The other operator's write; its push is not applied here yet.
  ItemList write{"Object=booking", "ObjectId=b1", "Comment=vom Kollegen",
                 "LastChanged=" + Booking("b1")->GetText(TElement::kLastChanged)};
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdWrite), write));

  // The save carries the older stamp and is refused.
  EXPECT_FALSE(test::Await(Editor().Apply()));
  EXPECT_EQ(desk->prompts.shown, std::vector<std::string>{kChangedMeanwhile});
  ASSERT_FALSE(desk->messages.empty());
  EXPECT_EQ(desk->messages.back().rfind("Buchung nicht gespeichert: ", 0), 0u) << desk->messages.back();
  // Something follows the prefix: the server's reason.
  EXPECT_GT(desk->messages.back().size(), std::string("Buchung nicht gespeichert: ").size()) << "the server's reason";
  EXPECT_TRUE(Editor().isVisible());
  EXPECT_FALSE(Editor().Edited());
  EXPECT_EQ(Find<QLineEdit>("edBookingName")->text(), QStringLiteral("Morgennachrichten"));
  EXPECT_EQ(Find<QLineEdit>("edBookingComment")->text(), QStringLiteral("vom Kollegen"));
  // Back to the stored start, 10:00.
  EXPECT_EQ(ShownTime("dtBookingStartTime"), QTime(10, 0));
  EXPECT_EQ(Booking("b1")->GetText(TElement::kName), "Morgennachrichten") << "the refused values never reach the list";
  // The list was read anew, so it shows the other operator's comment.
  EXPECT_EQ(Booking("b1")->GetText(TElement::kComment), "vom Kollegen") << "read anew";
  EXPECT_EQ(ServerBooking("b1")->GetText(TElement::kName), "Morgennachrichten");

  // Opening another booking asks to save; once more the other operator
  // wrote first, so the save is refused and the editor stays on this
  // booking, showing it as it now is.
  Type("edBookingName", QStringLiteral("Abendnachrichten"));
  write.SetValue(vocab::kKeyComment, "wieder vom Kollegen");
  // The second write uses the server's current stamp and is taken too.
  write.SetValue(vocab::kKeyLastChanged, ServerBooking("b1")->GetText(TElement::kLastChanged));
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdWrite), write));
  desk->prompts.shown.clear();
  // Yes to the save question.
  desk->prompts.answers = {PromptAnswer::kYes};
  test::Await(Editor().OpenBooking("b2"));
  EXPECT_EQ(desk->prompts.shown,
            (std::vector<std::string>{"ask: Der aktuelle Datensatz wurde geändert.\nMöchten Sie die Änderungen speichern?",
                                      kChangedMeanwhile}));
  EXPECT_EQ(Editor().ShownId(), "b1");
  EXPECT_EQ(Find<QLineEdit>("edBookingName")->text(), QStringLiteral("Morgennachrichten"));
  EXPECT_EQ(Find<QLineEdit>("edBookingComment")->text(), QStringLiteral("wieder vom Kollegen"));

  // Cancel in the question keeps everything.
  Type("edBookingName", QStringLiteral("Abendnachrichten"));
  // Cancel: the editor neither saves nor moves on.
  desk->prompts.answers = {PromptAnswer::kCancel};
  test::Await(Editor().OpenBooking("b2"));
  EXPECT_EQ(Editor().ShownId(), "b1");
  EXPECT_EQ(Find<QLineEdit>("edBookingName")->text(), QStringLiteral("Abendnachrichten"));
  EXPECT_TRUE(Editor().Edited());

  // Made from current values, the save goes through, and the editor goes
  // on to the booking asked for.
  desk->prompts.shown.clear();
  // Yes again; the editor now holds the current stamp, so the save goes through and b2 opens.
  desk->prompts.answers = {PromptAnswer::kYes};
  test::Await(Editor().OpenBooking("b2"));
  // Only the save question appears.
  EXPECT_EQ(desk->prompts.shown.size(), 1u);
  EXPECT_EQ(Editor().ShownId(), "b2");
  EXPECT_EQ(Find<QLineEdit>("edBookingName")->text(), QStringLiteral("Mittag"));
  const std::shared_ptr<TBooking> stored = ServerBooking("b1");
  EXPECT_EQ(stored->GetText(TElement::kName), "Abendnachrichten");
  EXPECT_EQ(stored->GetText(TElement::kComment), "wieder vom Kollegen");
  EXPECT_EQ(Booking("b1")->GetText(TElement::kName), "Abendnachrichten");
  EXPECT_EQ(Booking("b1")->GetText(TElement::kLastChanged), stored->GetText(TElement::kLastChanged));
}

// ---- the grid ----

TEST_F(BookingEditorTest, TheGridOpensAddsAndDeletesThroughTheEditor) {
  TGridView& grid = *desk->grid;
  QAction* add = grid.findChild<QAction*>("pmBookingFunctionNew");
  QAction* edit = grid.findChild<QAction*>("pmBookingFunctionEdit");
  ASSERT_TRUE(add && edit);
  // The "&" marks each entry's shortcut letter.
  EXPECT_EQ(add->text().toStdString(), "Buchung &hinzufügen");
  EXPECT_EQ(edit->text().toStdString(), "Buchung &bearbeiten");
  const QList<QAction*> entries = grid.PopupMenu().actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0], add);
  EXPECT_EQ(entries[1], edit);

  // No current row.
  grid.Grid().setCurrentIndex(QModelIndex());
  // The menu's aboutToShow sets the actions' enabled state.
  emit grid.PopupMenu().aboutToShow();
  EXPECT_TRUE(add->isEnabled());
  EXPECT_FALSE(edit->isEnabled()) << "no current row";

  grid.SelectElement(Booking("b2"));
  emit grid.PopupMenu().aboutToShow();
  EXPECT_TRUE(edit->isEnabled());
  edit->trigger();
  // Opening runs asynchronously, so the loop waits until b2 is shown and the editor idle.
  ASSERT_TRUE(PumpUntil([&] { return Editor().ShownId() == "b2" && !Editor().IsBusy(); }, kBound));
  EXPECT_EQ(Editor().ShownId(), "b2") << "the current row's booking";
  EXPECT_EQ(Find<QLineEdit>("edBookingName")->text(), QStringLiteral("Mittag"));

  grid.SelectElement(Booking("b1"));
  // Return on the grid opens the current row.
  test::PressKey(&grid.Grid(), Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return Editor().ShownId() == "b1" && !Editor().IsBusy(); }, kBound));
  EXPECT_EQ(Editor().ShownId(), "b1") << "Enter opens the current row";

  add->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !Editor().IsBusy(); }, kBound));
  EXPECT_TRUE(Editor().IsNew());
  // A new booking has no id yet.
  EXPECT_TRUE(Editor().ShownId().empty());

  // "Löschen" deletes the booking shown, whatever row is selected, and
  // closes the editor.
  test::Await(Editor().OpenBooking("b1"));
  // Another row is selected on purpose: the delete takes the booking shown.
  grid.SelectElement(Booking("b2"));
  desk->prompts.shown.clear();
  // Yes to the delete question.
  desk->prompts.answers = {PromptAnswer::kYes};
  Find<QPushButton>("btBookingDelete")->click();
  ASSERT_TRUE(PumpUntil([&] { return !Editor().IsBusy(); }, kBound));
  EXPECT_EQ(desk->prompts.shown, (std::vector<std::string>{"ask: Den Ausgewählten Datensatz wirklich löschen?"}));
  EXPECT_FALSE(Booking("b1"));
  EXPECT_TRUE(Booking("b2"));
  // Read gets no reply for a deleted id.
  EXPECT_FALSE(Read("b1")) << "gone on the server";
  EXPECT_FALSE(Editor().isVisible());
}

// Another operator adds a tuner while the editor is open: dropping the
// tuner list down shows it and keeps the choice.
TEST_F(BookingEditorTest, DroppingDownRefillsAChangedListAndKeepsTheChoice) {
  test::Await(Editor().NewBooking());
  Choose("cbBookingTuner", "vek_1_12");
  // "Aaa Neu" sorts before "Tuner vek_1_12", so after the refill it is entry 1, right after
  // Schupo.
  ItemList add{"Object=tuner", "ObjectId=vek_1_15", "Type=ferolo", "ComType=vek",
               "ComPort=1",    "Address=15",        "Name=Aaa Neu"};
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdAdd), add));
  ASSERT_TRUE(PumpUntil([&] { return FindElement("vek_1_15", Tuners) != nullptr; }, kBound));
  ValueTextCombo* tuners = Combo("cbBookingTuner");
  // The list stays as it was until dropped down.
  EXPECT_EQ(tuners->count(), 3) << "not refilled before the drop-down";
  tuners->showPopup();
  tuners->hidePopup();
  EXPECT_EQ(tuners->Entry(1), "vek_1_15|Aaa Neu");
  // The choice stays vek_1_12 though its index moved.
  EXPECT_EQ(tuners->Value(), "vek_1_12");
  EXPECT_EQ(tuners->count(), 4);
}

// ---- while the server's answer is awaited ----

// The booking page over a scripted server: while the "write" of a changed
// booking is awaited the editor is disabled and shows the busy cursor, a
// second save sends nothing, and the answer closes the editor and updates
// the list.
TEST(BookingEditorAwaitTest, ASaveWhileTheAnswerIsAwaited) {
  // No server runs here: the global lists are filled directly and the scripted link answers.
  CreateLists();
  test::ScriptedLink link;
  test::ScriptedPrompts prompts;
  TSettings settings;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  context.updating = false;
  // Only get timestamp and write are answered; write's reply brings the stamp 46001.
  link.responder = [](const test::ScriptedLink::Request& request) -> std::optional<Reply> {
    if (request.command == vocab::kCmdGetTimestamp) return test::ScriptedLink::Ok({"LastChanged=46000,5"});
    if (request.command == vocab::kCmdWrite) {
      return test::ScriptedLink::Ok({"ObjectId=" + request.items.Value(vocab::kKeyObjectId), "LastChanged=46001"});
    }
    return std::nullopt;
  };
  test::AddFeroloTuner("vek_1_12", "Studio");
  test::AddFeroloPreset("p1", "Nachrichten");
  const QDate day = Today().addDays(2);
  // StartTime and EndTime are fractions of a day with a decimal comma: 10/24 is 10:00 and 11/24 is
  // 11:00.
  test::AddBooking("b1", {"Name=Morgen", "TunerId=vek_1_12", "PresetId=p1", "LastChanged=46000,5",
                          "StartDate=" + std::to_string(static_cast<int>(DayOf(day))),
                          "EndDate=" + std::to_string(static_cast<int>(DayOf(day))), "StartTime=0,4166666667",
                          "EndTime=0,4583333333"});
  // The desk state is filled for every element kind.
  for (ElementKind kind : kAllElementKinds) state.ReplaceAll(kind, state.All(kind));
  {
    // The inner block ends page, grid and editor before the state and lists are cleared.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* grid = new TGridView(GridKind::kBookings, context);
    layout->addWidget(grid, 1);
    auto* editor = new BookingEditor(context, *grid);
    layout->addWidget(editor);
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(test::Await(editor->OpenBooking("b1")));
    auto* name = editor->findChild<QLineEdit*>("edBookingName");
    auto* apply = editor->findChild<QPushButton*>("btBookingApply");
    name->selectAll();
    test::TypeText(name, QStringLiteral("Mittag"));

    // From here replies are held back; after the click one request waits.
    link.defer = true;
    apply->click();
    ASSERT_EQ(link.Deferred(), 1u);
    // While it waits, the editor is busy and disabled and the busy cursor shows.
    EXPECT_TRUE(editor->IsBusy());
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Both calls return false at once while the save waits.
    EXPECT_FALSE(test::Await(editor->Apply())) << "a second save does not start";
    EXPECT_FALSE(test::Await(editor->OpenBooking("b1"))) << "nor does opening";
    QApplication::processEvents();  // the window goes on
    // The command list shows no second write.
    EXPECT_EQ(link.Commands(), (std::vector<std::string>{"get timestamp", "write"}));
    EXPECT_EQ(state.Booking("b1")->GetText(TElement::kName), "Morgen") << "nothing taken before the answer";

    // Releasing the reply ends the save within this call, with no further pumping.
    link.AnswerDeferred();
    EXPECT_FALSE(editor->IsBusy());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_EQ(state.Booking("b1")->GetText(TElement::kName), "Mittag");
    // The list takes the reply's stamp.
    EXPECT_EQ(state.Booking("b1")->GetText(TElement::kLastChanged), "46001");
    // The grid's first row shows the new name.
    EXPECT_EQ(grid->CellTextAt(0, 0), "Mittag");
    EXPECT_TRUE(prompts.shown.empty());
  }
  // Cleared after the widgets are gone and before FreeLists.
  state.Clear();
  FreeLists();
}

// A booking that the server starts while its write waits: the state pushed
// meanwhile stays when the reply comes, and the "changed" push of the write
// (it carries the reply's stamp, so nothing is read again) leaves it too.
TEST(BookingEditorAwaitTest, AStatePushedWhileTheWriteWaitsStays) {
  CreateLists();
  test::ScriptedLink link;
  test::ScriptedPrompts prompts;
  TSettings settings;
  DeskState state;
  // Reload and PushHandler share the link, so pushes reach the state.
  Reload reload{link, state};
  PushHandler pushes{link, state, reload};
  ClientContext context{link, state, settings, prompts};
  context.updating = false;
  link.responder = [](const test::ScriptedLink::Request& request) -> std::optional<Reply> {
    if (request.command == vocab::kCmdGetTimestamp) return test::ScriptedLink::Ok({"LastChanged=46000,5"});
    if (request.command == vocab::kCmdWrite) {
      return test::ScriptedLink::Ok({"ObjectId=" + request.items.Value(vocab::kKeyObjectId), "LastChanged=46001"});
    }
    return std::nullopt;
  };
  test::AddFeroloTuner("vek_1_12", "Studio");
  test::AddFeroloPreset("p1", "Nachrichten");
  const QDate day = Today().addDays(2);
  test::AddBooking("b1", {"Name=Morgen", "TunerId=vek_1_12", "PresetId=p1", "LastChanged=46000,5", "State=0",
                          "StartDate=" + std::to_string(static_cast<int>(DayOf(day))),
                          "EndDate=" + std::to_string(static_cast<int>(DayOf(day))), "StartTime=0,4166666667",
                          "EndTime=0,4583333333"});
  for (ElementKind kind : kAllElementKinds) state.ReplaceAll(kind, state.All(kind));
  std::vector<int> announced;
  // Records the booking state of each change announced; the last one is what the grid was told.
  QObject::connect(&state, &DeskState::changed, [&](ElementKind kind, const ElementPtr& element) {
    if (kind == ElementKind::kBooking) announced.push_back(std::static_pointer_cast<TBooking>(element)->GetState());
  });
  {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* grid = new TGridView(GridKind::kBookings, context);
    layout->addWidget(grid, 1);
    auto* editor = new BookingEditor(context, *grid);
    layout->addWidget(editor);
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(test::Await(editor->OpenBooking("b1")));
    auto* name = editor->findChild<QLineEdit*>("edBookingName");
    name->selectAll();
    test::TypeText(name, QStringLiteral("Mittag"));

    link.defer = true;
    editor->findChild<QPushButton*>("btBookingApply")->click();
    ASSERT_EQ(link.Deferred(), 1u);
    // A state push for b1 while the write waits.
    link.Push(ItemList{"Info=bookingstate", "BookingId=b1", "State=3"});
    // Waits until the push has set b1 running.
    ASSERT_TRUE(PumpUntil([&] { return state.Booking("b1")->GetState() == bsRunning; }));

    // The reply's name and stamp are taken, the pushed state is kept.
    link.AnswerDeferred();
    ASSERT_FALSE(editor->IsBusy());
    const BookingPtr saved = state.Booking("b1");
    EXPECT_EQ(saved->GetText(TElement::kName), "Mittag");
    EXPECT_EQ(saved->GetText(TElement::kLastChanged), "46001");
    EXPECT_EQ(saved->GetState(), bsRunning) << "the pushed state stays";
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), bsRunning) << "the grid is told the running state";

    // A changed push carrying the stamp the list already holds.
    link.Push(ItemList{"Info=changed", "Object=booking", "ObjectId=b1", "LastChanged=46001"});
    // Waits until the push is handled, then runs pending events before the commands are checked.
    ASSERT_TRUE(PumpUntil([&] { return link.QueuedPushes() == 0; }));
    QApplication::processEvents();
    EXPECT_EQ(state.Booking("b1")->GetState(), bsRunning);
    // The push found its stamp already in the list and read nothing.
    EXPECT_EQ(link.Commands(), (std::vector<std::string>{"get timestamp", "write"})) << "nothing read again";
  }
  state.Clear();
  FreeLists();
}

// ---- in the main window ----

TEST(BookingEditorWindowTest, ABookingDueInSecondsRunsOnTheTunerAndShowsInTheGrid) {
  // One simulated ferolo device at 12 with its tuner and preset, and no bookings.
  test::Plant plant({.devices = {{SimFamily::kFerolo, 12}},
                     .ini = test::ServerIniBuilder()
                                .Tuner(1, 12)
                                .Element("Preset", "p1",
                                         {{"Type", "ferolo"}, {"Name", "Nachrichten"}, {"RF_Frequency", "9870"}})
                                .Text()});
  test::TempDir dir;
  // A main window of 1100 by 760 on the plant's hub.
  std::unique_ptr<MainWindow> opened = test::OpenWindowOn(plant.hub().Port(), dir, "", QSize(1100, 760));
  MainWindow& window = *opened;
  ASSERT_TRUE(PumpUntil([&] { return Tuners.Count() == 1 && Presets.Count() == 1; }, kBound));
  // Catches any message box that opens.
  test::BoxAnswerer answerer;

  // The menu's new booking switches to the booking page and opens the editor.
  window.findChild<QAction*>("mmFileNewBooking")->trigger();
  EXPECT_EQ(window.findChild<QTabWidget*>("pcViews")->currentIndex(), MainWindow::kBookingPage);
  auto* editor = window.findChild<BookingEditor*>("pnlBookingSettings");
  ASSERT_TRUE(editor && editor->isVisible());
  auto* tuner = editor->findChild<ValueTextCombo*>("cbBookingTuner");
  test::ChooseEntry(tuner, FindEntryByValue(tuner->Entries(), "vek_1_12"));
  auto* preset = editor->findChild<ValueTextCombo*>("cbBookingPreset");
  test::ChooseEntry(preset, FindEntryByValue(preset->Entries(), "p1"));
  auto* name = editor->findChild<QLineEdit*>("edBookingName");
  name->selectAll();
  test::TypeText(name, QStringLiteral("Gleich"));
  // Far enough ahead for the editing to end before it, also under the
  // thread sanitizer.
  const double start = Now() + 12 * kSecond;
  editor->findChild<QDateEdit*>("dtBookingStartDate")->setDate(DateOfDay(start));
  // The time of day comes from the fraction: (start - floor(start)) * 86400000 ms.
  editor->findChild<QTimeEdit*>("dtBookingStartTime")
      ->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>((start - std::floor(start)) * 86400000.0)));
  editor->findChild<QPushButton*>("btBookingApply")->click();
  ASSERT_TRUE(PumpUntil([&] { return !editor->IsBusy(); }, kBound));
  EXPECT_TRUE(answerer.texts.empty()) << answerer.texts.front();
  EXPECT_FALSE(editor->isVisible());
  const std::string saved = window.findChild<QLabel*>("sbStatusSaved")->text().toStdString();
  ASSERT_EQ(saved.rfind("Buchung gespeichert (", 0), 0u) << saved;
  // The status reads "Buchung gespeichert (<id>)": the prefix is 21 characters, and dropping it
  // and the closing bracket leaves size minus 22.
  const std::string id = saved.substr(21, saved.size() - 22);

  auto booking = std::dynamic_pointer_cast<TBooking>(FindElement(id, Bookings));
  ASSERT_TRUE(booking);
  TGridView& grid = window.Grid(GridKind::kBookings);
  // The server starts the booking on the simulated tuner; the hub's log explains a miss.
  ASSERT_TRUE(PumpUntil([&] { return booking->GetState() == bsRunning; }, kBound)) << plant.hub().Log();
  // The grid row takes the running color from the settings.
  ASSERT_TRUE(PumpUntil([&] { return test::GridRowColor(grid, id) == FromWinColor(window.Context().settings.FRunning); },
                        kBound));
  EXPECT_TRUE(PumpUntil([&] { return plant.sim().Setting(12, 0, 12) == VekValue(int16_t(9870)); }, kBound))
      << "the preset's frequency on the tuner";
}

}  // namespace
}  // namespace korvane
