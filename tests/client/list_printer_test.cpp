// Printing the lists to PDF, read back with pdftotext: the column layout
// on paper, the head with its filter line, pages with "(Fortsetzung)" and
// "Seite <p> von <n>", every shown row once and in order; what happens when
// nothing fits; and the page setup dialog. The whole way runs through the
// main window against the real tunerhub with a few hundred elements.
#include "client/lists/list_printer.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include "client/lists/element_grid.h"
#include "client/lists/filter_strip.h"
#include "client/app/main_window.h"
#include "model/global_lists.h"
#include "platform/ini_file.h"
#include "support/run_program.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tests/client/box_answerer.h"
#include "tests/client/qt_app_environment.h"
#include "tests/client/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The event loop runs until done() or the bound passes.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds bound = 20s) {
  // Forwards to the shared test::PumpUntil and only adds a default bound of 20 s, so callers here
  // may leave the bound out; it returns false when the bound passes first.
  return test::PumpUntil(done, bound);
}

// The text of a PDF file ("-layout": as laid out; "-bbox": every word with
// its box, as XHTML).
QString PdfText(const std::string& path, const char* mode = "-layout") {
  // The text file is named after the PDF plus the mode, e.g. "list.pdf-bbox.txt", so a layout read
  // and a bbox read of the same PDF keep separate files.
  const std::string text_file = path + mode + ".txt";
  // Any non-zero exit of pdftotext, for instance when no PDF was written, yields an empty string;
  // the tool's messages go to a ".log" file beside the PDF.
  if (test::RunProgram({"pdftotext", mode, path, text_file}, path + ".log") != 0) return {};
  return QString::fromStdString(test::TempDir::ReadFile(text_file));
}

// The left edge of the first word with this exact text on the first page
// that has it, from "pdftotext -bbox"; -1 when there is none.
double WordLeft(const QString& bbox, const QString& word) {
  // The word is escaped so that "(=x)" matches its parentheses literally; "[^>]*" skips the rest
  // of the tag's attributes, and the one group captures xMin.
  const QRegularExpression pattern(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>%1</word>")
                                       .arg(QRegularExpression::escape(word)));
  // match returns the first hit in document order, which is why the first page that carries the
  // word decides.
  const QRegularExpressionMatch match = pattern.match(bbox);
  // A missing word gives -1, which the callers' ASSERT_GT(one, 0) or EXPECT_GE(..., 0) then
  // report.
  return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Only sets the printer up for a PDF file at the given path; nothing is printed here. A4 is fixed
// so the margin cases are measured against a page of 210 by 297 mm.
void PrintToPdf(QPrinter& printer, const std::string& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  printer.setPageSize(QPageSize(QPageSize::A4));
}

// The middle column is twice as wide as the others (100, 200, 100), which the proportion test
// measures on paper; two rows keep the job on one page.
PrintJob SmallJob() {
  PrintJob job;
  job.title = "Presetliste";
  job.columns = {{"Eins", 100, {}}, {"Zwei", 200, {}}, {"Drei", 100, {}}};
  job.rows = {{"Alpha", "x", "y"}, {"Beta", "x", "y"}};
  return job;
}

// ---- the job on paper ----

class PrintJobTest : public ::testing::Test {
 protected:
  // PrintJobOn returns an empty string when it printed and otherwise the reason; the date is
  // passed in so the head can be checked word for word.
  QString Print(const PrintJob& job) {
    QPrinter printer(QPrinter::HighResolution);
    PrintToPdf(printer, pdf);
    return PrintJobOn(printer, job, settings, "09.12.2025 12:00:00");
  }

  test::TempDir dir;
  std::string pdf = dir.File("list.pdf");
  TSettings settings;
};

TEST_F(PrintJobTest, ColumnsKeepTheGridsProportionsAndTheFilterStandsUnderItsColumn) {
  PrintJob job = SmallJob();
  // The filter is set on the middle column, so its text must start at the left edge of "Zwei".
  job.columns[1].filter = "(=x)";
  ASSERT_EQ(Print(job), "");
  const QString bbox = PdfText(pdf, "-bbox");
  const double one = WordLeft(bbox, "Eins"), two = WordLeft(bbox, "Zwei"), three = WordLeft(bbox, "Drei");
  ASSERT_GT(one, 0);
  // Each header word starts at its column's left edge, so Drei minus Zwei is the width of the 200
  // column and Zwei minus Eins that of the 100 column: the ratio must stay 2 within one point.
  EXPECT_NEAR(three - two, 2 * (two - one), 1.0) << "a column twice as wide on screen is twice as wide on paper";
  EXPECT_NEAR(WordLeft(bbox, "(=x)"), two, 0.5);
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains("Seite 1 von 1"));
  EXPECT_TRUE(text.contains("09.12.2025 12:00:00"));
  // Two rows fit on one page, so no continuation head appears.
  EXPECT_FALSE(text.contains("Fortsetzung"));
}

TEST_F(PrintJobTest, ColumnsAllResizedToNothingShareTheWidth) {
  PrintJob job = SmallJob();
  // With every width zero, PrintColumnSpans shares the width equally, so both gaps between the
  // header words must match.
  for (PrintColumn& column : job.columns) column.width = 0;
  ASSERT_EQ(Print(job), "");
  const QString bbox = PdfText(pdf, "-bbox");
  const double one = WordLeft(bbox, "Eins"), two = WordLeft(bbox, "Zwei"), three = WordLeft(bbox, "Drei");
  ASSERT_GT(one, 0);
  EXPECT_NEAR(three - two, two - one, 1.0);
  // Even with zero screen widths the rows' text is still printed.
  EXPECT_GE(WordLeft(bbox, "Alpha"), 0);
  EXPECT_GE(WordLeft(bbox, "Beta"), 0);
}

TEST_F(PrintJobTest, AnEmptyListPrintsOnePageWithOneEmptyRow) {
  PrintJob job = SmallJob();
  job.rows.clear();
  ASSERT_EQ(Print(job), "");
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains("Presetliste"));
  EXPECT_TRUE(text.contains("Seite 1 von 1"));
  // pdftotext ends every page with a form feed, so one '\f' means exactly one page, here with the
  // head and an empty row.
  EXPECT_EQ(text.count('\f'), 1) << "one page";
}

// Margins that leave no room for one row, or margins wider than the page:
// nothing is printed (no file at all) and the reason comes back.
TEST_F(PrintJobTest, MarginsThatLeaveNoRoomPrintNothingAndSayWhy) {
  // Margins are in 1/100 mm. On A4, 140 mm top and bottom leave 17 mm of 297; 120 mm left and
  // right add up to 240 mm, more than the 210 mm width; 210 mm plus 0 takes the whole width.
  const struct {
    int top, bottom, left, right;
  } cases[] = {{14000, 14000, 2500, 2500}, {2500, 2500, 12000, 12000}, {2500, 2500, 21000, 0}};
  for (const auto& c : cases) {
    settings.FPageTop = c.top;
    settings.FPageBottom = c.bottom;
    settings.FPageLeft = c.left;
    settings.FPageRight = c.right;
    const QString why = Print(SmallJob());
    EXPECT_TRUE(why.contains("Seitenränder")) << why.toStdString();
    // The same path is checked in every case, so none of them may create it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
  }
  // Back to 25 mm on every side, so only the font size can be what fails next.
  settings.FPageTop = settings.FPageBottom = 2500;
  settings.FPageLeft = settings.FPageRight = 2500;
  settings.FPrintFont.FFontSize = 400;  // one row higher than the page
  // The reason now names the fonts ("Schriften") instead of the margins.
  EXPECT_TRUE(Print(SmallJob()).contains("Schriften"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

TEST(PrintColumnSpans, ScaleTheWidthsAndShareWhenAllAreZero) {
  // Widths 100, 200, 100 sum to 400; scaled to 800 they become 200, 400, 200, laid out from 50: 50
  // to 250, 250 to 650, 650 to 850.
  const std::vector<PrintSpan> spans = PrintColumnSpans({100, 200, 100}, 50, 800);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].left, 50);
  EXPECT_EQ(spans[0].right, 250);
  EXPECT_EQ(spans[1].right, 650);
  EXPECT_EQ(spans[2].right, 850);
  // Four zero widths over 800 give 200 each.
  const std::vector<PrintSpan> equal = PrintColumnSpans({0, 0, 0, 0}, 0, 800);
  for (size_t i = 0; i < equal.size(); ++i) EXPECT_EQ(equal[i].right - equal[i].left, 200) << i;
  // Widths 0 and 50 are not all zero, so they are scaled, not shared: the first span keeps width 0
  // and ends at its left edge 0.
  EXPECT_EQ(PrintColumnSpans({0, 50}, 0, 100)[0].right, 0) << "one narrowed column stays narrow";
}

// ---- the whole way: main window, real server, a few hundred rows ----

std::string ServerIni() {
  test::ServerIniBuilder ini;
  ini.Tuner(1, 12);
  // 240 presets and 120 bookings, enough for several pages in both lists.
  for (int i = 1; i <= 240; ++i) {
    char id[8];
    // "%03d" pads to three digits, 7 giving "p007"; eight bytes hold the four characters and the
    // terminator.
    std::snprintf(id, sizeof id, "p%03d", i);
    // Even presets get RF_Input 2 and odd ones 1; the preset print filters on this column.
    ini.Element("Preset", id, {{"Type", "ferolo"}, {"Name", std::string("Preset ") + id},
                               {"RF_Input", i % 2 == 0 ? "2" : "1"}});
  }
  for (int i = 1; i <= 120; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "b%03d", i);
    char date[16];
    // Day 1 + i % 28 and month 1 + i / 28 always give valid dates: b001 falls on 02.01.2031, b120
    // on 09.05.2031.
    std::snprintf(date, sizeof date, "%02d.%02d.2031", 1 + i % 28, 1 + i / 28);
    // Even bookings use preset p002 and odd ones p001, so the filter on p001 keeps b001, b003 up
    // to b119.
    ini.Booking(id, "vek_1_12", i % 2 == 0 ? "p002" : "p001", date, "10:00:00", "11:00:00");
  }
  return ini.Text();
}

class PrintFromWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window's ini points it at the local hub's port.
    ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(hub.Port()) + "\r\n");
    MainWindowOptions options;
    options.ini_path = ini_path;
    options.link.reply_timeout = 3s;
    // Off so that window.reset() in the page setup test closes without a question.
    options.confirm_close = false;
    window = std::make_unique<MainWindow>(options);
    window->show();
    printer = window->findChild<ListPrinter*>("ListPrinter");
    ASSERT_TRUE(printer);
    // Replaces the printer choice: every print goes to the PDF in the temp dir, and returning true
    // lets the print go on.
    printer->choose_printer = [this](QPrinter& chosen) {
      PrintToPdf(chosen, pdf);
      return true;
    };
    // The reload must have filled the global lists before any page is printed.
    ASSERT_TRUE(PumpUntil([&] { return Bookings.Count() == 120 && Presets.Count() == 240; }));
  }

  void PickFilter(TGridView& grid, int position, const QString& text) {
    FilterCombo* box = grid.Filters().Box(position);
    // AboutToPopup is emitted first so the combo holds its entries, as when the operator drops it
    // down; then the entry is picked by its text and activated is emitted as for a click.
    emit box->AboutToPopup();
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
  }
  bool PrintEnabledOn(MainWindow::Page page) {
    window->ShowPage(page);
    // The menu's aboutToShow runs first, as when the operator opens it, and the action's enabled
    // state is read after it.
    emit window->findChild<QMenu*>("mmFile")->aboutToShow();
    return window->findChild<QAction*>("mmFilePrint")->isEnabled();
  }
  // Prints the page's list; returns its text, one entry per page.
  QStringList PrintPage(MainWindow::Page page) {
    // Removed first so a print that writes nothing cannot leave the previous PDF's text behind.
    QFile::remove(QString::fromStdString(pdf));
    window->ShowPage(page);
    window->findChild<QAction*>("mmFilePrint")->trigger();
    QStringList pages = PdfText(pdf).split('\f');
    // The text ends with a form feed after the last page, which leaves an empty last piece;
    // dropping it keeps one entry per page.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
  }
  // Each name once in the text, in the order given.
  static void ExpectOnceInOrder(const QString& text, const QStringList& names) {
    // at moves past each name found, so the next one is searched only after it; a name found only
    // earlier fails as out of order, and a count above one catches a row printed twice across a
    // page break.
    qsizetype at = 0;
    for (const QString& name : names) {
      EXPECT_EQ(text.count(name), 1) << name.toStdString();
      const qsizetype found = text.indexOf(name, at);
      ASSERT_GE(found, 0) << name.toStdString() << " out of order";
      at = found + name.size();
    }
  }
  static void ExpectPages(const QStringList& pages, const QString& title) {
    const int count = pages.size();
    ASSERT_GE(count, 2);
    // Captures the date and time that stand just before "Seite" in the page foot.
    const QRegularExpression date(QStringLiteral("(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)\\s*Seite"));
    std::string first_date;
    for (int p = 1; p <= count; ++p) {
      const QString& page = pages[p - 1];
      EXPECT_TRUE(page.contains(QStringLiteral("Seite %1 von %2").arg(p).arg(count))) << p;
      EXPECT_EQ(page.contains(title + " (Fortsetzung)"), p > 1) << p;
      EXPECT_TRUE(page.contains(title)) << p;
      const std::string stamp = date.match(page).captured(1).toStdString();
      if (p == 1) first_date = stamp;
      EXPECT_FALSE(stamp.empty()) << p;
      // Every page's stamp must equal the first page's.
      EXPECT_EQ(stamp, first_date) << "the date is taken once";
    }
  }

  test::TunerhubProcess hub{KORVANE_TUNERHUB, ServerIni(), "Poll_Delay=600000\r\n"};
  test::TempDir dir;
  std::string ini_path;
  std::string pdf = dir.File("printed.pdf");
  std::unique_ptr<MainWindow> window;
  ListPrinter* printer = nullptr;
};

TEST_F(PrintFromWindowTest, BothListsPrintAsShownWithFiltersAcrossPages) {
  test::BoxAnswerer answerer;
  // The tuner page has no list to print.
  EXPECT_FALSE(PrintEnabledOn(MainWindow::kTunerPage));
  EXPECT_TRUE(PrintEnabledOn(MainWindow::kBookingPage));
  EXPECT_TRUE(PrintEnabledOn(MainWindow::kPresetPage));

  // Presets: only antenna B, sorted by name descending.
  auto* presets = window->findChild<TGridView*>("pnlPresets");
  // Column 2's entry "Antenne B" keeps the even presets, the ones with RF_Input 2 in ServerIni.
  PickFilter(*presets, 2, "Antenne B");
  // Column 0 descending, so the rows run p240, p238 down to p002.
  presets->SortList(0, false);
  presets->FilterList();
  QStringList shown;
  for (int i = 240; i >= 2; i -= 2) shown << QStringLiteral("Preset p%1").arg(i, 3, 10, QChar('0'));
  QStringList pages = PrintPage(MainWindow::kPresetPage);
  ExpectPages(pages, "Presetliste");
  QString all = pages.join('\n');
  EXPECT_TRUE(pages[0].contains("(=Antenne B)"));
  EXPECT_TRUE(pages[0].contains("Frequenz"));
  ExpectOnceInOrder(all, shown);
  EXPECT_FALSE(all.contains("Preset p001"));

  // Bookings: only those of preset p001, by name, with the schedule column
  // dragged to the front: it is printed first, and its two lines per row.
  auto* bookings = window->findChild<TGridView*>("pnlBookings");
  // Columns 2 to 5 narrowed, 0 and 1 widened, so the schedule column has room for its two lines.
  for (int column = 2; column < 6; ++column) bookings->Header().resizeSection(column, 50);
  bookings->Header().resizeSection(0, 120);
  bookings->Header().resizeSection(1, 160);
  // moveSection changes only the visual order: section 1 is now shown first, and the print follows
  // the screen's order.
  bookings->Header().moveSection(1, 0);
  PickFilter(*bookings, 3, "Preset p001");
  shown.clear();
  // The odd bookings b001 to b119 use p001: 60 rows.
  for (int i = 1; i <= 119; i += 2) shown << QStringLiteral("Booking b%1").arg(i, 3, 10, QChar('0'));
  pages = PrintPage(MainWindow::kBookingPage);
  ExpectPages(pages, "Buchungsliste");
  all = pages.join('\n');
  EXPECT_TRUE(pages[0].contains("(=Preset p001)"));
  ExpectOnceInOrder(all, shown);
  EXPECT_FALSE(all.contains("Booking b002"));
  const QStringList lines = all.split('\n');
  const auto first_row = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("Booking b001"); });
  ASSERT_NE(first_row, lines.end());
  // Printed first, the schedule cell's first line begins with "von ".
  EXPECT_TRUE(first_row->trimmed().startsWith("von ")) << first_row->toStdString();
  // b001's date is day 1 + 1 % 28 = 2 of month 1 + 1 / 28 = 1, and its end is 11:00:00.
  EXPECT_TRUE(all.contains("bis 02.01.2031 11:00:00")) << "the schedule's second line";
  // Only without a default printer is the box expected, once for each of the two prints.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    EXPECT_EQ(answerer.texts, (std::vector<std::string>(2, ListPrinter::NoPrinterText().toStdString())));
  }
}

TEST_F(PrintFromWindowTest, MarginsTooLargeSayWhyAndPrintNothing) {
  test::BoxAnswerer answerer;
  // 150 mm top plus 150 mm bottom exceed A4's 297 mm height.
  window->Context().settings.FPageTop = 15000;
  window->Context().settings.FPageBottom = 15000;
  // No PDF is written, so pdftotext fails and the page list comes back empty.
  EXPECT_TRUE(PrintPage(MainWindow::kPresetPage).join("").trimmed().isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
  ASSERT_FALSE(answerer.texts.empty());
  EXPECT_NE(answerer.texts.back().find("keine Zeile"), std::string::npos) << answerer.texts.back();
}

// "Seite einrichten": four margins in mm, kept in 1/100 mm; cancel changes
// nothing; closing writes them to the settings file.
TEST_F(PrintFromWindowTest, PageSetupEditsTheFourMargins) {
  // trigger blocks while the modal dialog runs, so the values are set and the button clicked from
  // a timer that fires 50 ms later inside the dialog's own event loop.
  auto run_dialog = [&](double left, double top, double right, double bottom, bool ok) {
    QTimer::singleShot(50, [=] {
      QWidget* dialog = nullptr;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "dlgPageSetup" && widget->isVisible()) dialog = widget;
      }
      ASSERT_TRUE(dialog);
      // Both runs find 25 mm, the second one too, which shows that the cancel kept the settings.
      EXPECT_DOUBLE_EQ(dialog->findChild<QDoubleSpinBox*>("sePageLeft")->value(), 25.0);
      dialog->findChild<QDoubleSpinBox*>("sePageLeft")->setValue(left);
      dialog->findChild<QDoubleSpinBox*>("sePageTop")->setValue(top);
      dialog->findChild<QDoubleSpinBox*>("sePageRight")->setValue(right);
      dialog->findChild<QDoubleSpinBox*>("sePageBottom")->setValue(bottom);
      auto* buttons = dialog->findChild<QDialogButtonBox*>("bbPageSetup");
      buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    window->findChild<QAction*>("mmFilePageSetup")->trigger();
  };
  const TSettings& settings = window->Context().settings;
  run_dialog(10, 11, 12, 13, false);
  EXPECT_EQ(settings.FPageLeft, 2500);
  // Millimetres become 1/100 mm: 10.5 gives 1050, 12.25 gives 1225, 30 gives 3000.
  run_dialog(10.5, 0, 12.25, 30, true);
  EXPECT_EQ(settings.FPageLeft, 1050);
  EXPECT_EQ(settings.FPageTop, 0);
  EXPECT_EQ(settings.FPageRight, 1225);
  EXPECT_EQ(settings.FPageBottom, 3000);
  // Closing the window writes the margins to its ini file, which is read back below.
  window.reset();
  IniFile ini(ini_path);
  // The default -1 would reveal a key that was never written.
  EXPECT_EQ(ini.ReadInteger("printer page", "left", -1), 1050);
  EXPECT_EQ(ini.ReadInteger("printer page", "bottom", -1), 3000);
}

}  // namespace
}  // namespace korvane
