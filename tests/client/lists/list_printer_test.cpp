// Printing the lists to PDF, read back with pdftotext: the column layout
// on paper, the head with its filter line, pages with "(Fortsetzung)" and
// "Seite <p> von <n>", every shown row once and in order; words kept whole
// by smaller rows or a landscape page; what happens when nothing fits; the
// folder the print dialog offers; the page setup dialog. The whole way runs through the main window against
// the real tunerhub with a few hundred elements, and with names as long as
// operators write them.
#include "client/lists/list_printer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "client/app/main_window.h"
#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/lists/element_grid.h"
#include "client/lists/filter_strip.h"
#include "client/widgets/widget_helpers.h"
#include "model/global_lists.h"
#include "platform/cp1252.h"
#include "platform/ini_file.h"
#include "support/run_program.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tests/client/support/box_answerer.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The event loop runs until done() or the bound passes.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds bound = 60s) {
  return test::PumpUntil(done, bound);
}

// The text of a PDF file ("-layout": as laid out; "-bbox": every word with
// its box, as XHTML).
QString PdfText(const std::string& path, const char* mode = "-layout") {
  const std::string text_file = path + mode + ".txt";
  if (test::RunProgram({"pdftotext", mode, path, text_file}, path + ".log") != 0) return {};
  return QString::fromStdString(test::TempDir::ReadFile(text_file));
}

// The left edge of the first word with this exact text on the first page
// that has it, from "pdftotext -bbox"; -1 when there is none.
double WordLeft(const QString& bbox, const QString& word) {
  const QRegularExpression pattern(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>%1</word>")
                                       .arg(QRegularExpression::escape(word)));
  const QRegularExpressionMatch match = pattern.match(bbox);
  return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

void PrintToPdf(QPrinter& printer, const std::string& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  printer.setPageSize(QPageSize(QPageSize::A4));
}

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
  job.columns[1].filter = "(=x)";
  ASSERT_EQ(Print(job), "");
  const QString bbox = PdfText(pdf, "-bbox");
  const double one = WordLeft(bbox, "Eins"), two = WordLeft(bbox, "Zwei"), three = WordLeft(bbox, "Drei");
  ASSERT_GT(one, 0);
  EXPECT_NEAR(three - two, 2 * (two - one), 1.0) << "a column twice as wide on screen is twice as wide on paper";
  EXPECT_NEAR(WordLeft(bbox, "(=x)"), two, 0.5);
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains("Seite 1 von 1"));
  EXPECT_TRUE(text.contains("09.12.2025 12:00:00"));
  EXPECT_FALSE(text.contains("Fortsetzung"));
}

TEST_F(PrintJobTest, ColumnsAllResizedToNothingShareTheWidth) {
  PrintJob job = SmallJob();
  for (PrintColumn& column : job.columns) column.width = 0;
  ASSERT_EQ(Print(job), "");
  const QString bbox = PdfText(pdf, "-bbox");
  const double one = WordLeft(bbox, "Eins"), two = WordLeft(bbox, "Zwei"), three = WordLeft(bbox, "Drei");
  ASSERT_GT(one, 0);
  EXPECT_NEAR(three - two, two - one, 1.0);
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
  EXPECT_EQ(text.count('\f'), 1) << "one page";
}

// The words of a PDF page by page, from "pdftotext -bbox", in reading
// order (top to bottom, then left to right).
struct PdfWord {
  double left, top, right, bottom;
  QString text;
};
std::vector<std::vector<PdfWord>> PdfWords(const QString& bbox) {
  std::vector<std::vector<PdfWord>> pages;
  const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  for (const QString& page : bbox.split(QStringLiteral("<page ")).mid(1)) {
    std::vector<PdfWord> words;
    for (const QRegularExpressionMatch& m : word.globalMatch(page)) {
      words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble(), m.captured(5)});
    }
    std::sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
      return std::abs(a.top - b.top) > 0.5 ? a.top < b.top : a.left < b.left;
    });
    pages.push_back(std::move(words));
  }
  return pages;
}

// Text wider than its column wraps within its row, which grows: every
// character is printed, every word within its column, and the rows below
// move down. A title that does not fit its column wraps the same way.
TEST_F(PrintJobTest, TextWiderThanItsColumnWrapsWithinTheRow) {
  PrintJob job;
  job.title = "Buchungsliste";
  job.lines_per_row = 1;
  job.columns = {{"Name", 100, {}}, {"Zeitplan", 100, {}}, {"Bemerkung", 400, {}}};
  const QString name = "Morgennachrichten aus dem Studio Nord";
  const QString schedule = "von 15.12.2026 20:00:00\rbis 15.12.2026 22:00:00";
  const QString long_title = "Nächste Ausführung des Tuners";
  job.columns[1].title = long_title;
  job.rows = {{name, schedule, ""}, {"Kurz", "Ende", "Schluss"}};
  ASSERT_EQ(Print(job), "");
  const std::vector<std::vector<PdfWord>> pages = PdfWords(PdfText(pdf, "-bbox"));
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<PdfWord>& words = pages[0];
  auto left_of = [&](const QString& text) {
    for (const PdfWord& w : words) {
      if (w.text == text) return w.left;
    }
    ADD_FAILURE() << text.toStdString() << " not printed";
    return -1.0;
  };
  // Columns by their titles' left edges; text starts a cell spacing in.
  const double cell_spacing = 0.05 * 72;
  const double column[] = {left_of("Name") - cell_spacing, left_of("Nächste") - cell_spacing,
                           left_of("Bemerkung") - cell_spacing};
  // The table lies between the title box and the footer.
  double table_top = 0, table_bottom = 1e9;
  for (const PdfWord& w : words) {
    if (w.text == "Buchungsliste") table_top = w.bottom;
    if (w.text == "Seite") table_bottom = w.top;
  }
  // What one column shows, read top to bottom, without blanks.
  auto column_text = [&](int c) {
    std::string text;
    for (const PdfWord& w : words) {
      if (w.top <= table_top || w.bottom >= table_bottom) continue;
      if (w.left < column[c] || (c < 2 && w.left >= column[c + 1])) continue;
      EXPECT_LE(w.right, (c < 2 ? column[c + 1] : 1e9) - cell_spacing + 0.5)
          << w.text.toStdString() << " crosses into the next column";
      text += w.text.toStdString();
    }
    return text;
  };
  auto squeezed = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))).toStdString(); };
  EXPECT_EQ(column_text(0), squeezed("Name" + name + "Kurz"));
  EXPECT_EQ(column_text(1), squeezed(long_title + schedule + "Ende"));
  EXPECT_EQ(column_text(2), "BemerkungSchluss");
  // The name took several lines, and the next row begins below them.
  double name_bottom = 0, next_row_top = 0;
  for (const PdfWord& w : words) {
    if (w.text == "Nord") name_bottom = w.bottom;
    if (w.text == "Kurz") next_row_top = w.top;
  }
  EXPECT_GT(name_bottom, 0);
  EXPECT_GT(next_row_top, name_bottom) << "the row grew";
}

// The words of a cell text (lines separated by "\r").
QStringList WordsIn(const QString& text) {
  return QString(text).replace(QChar('\r'), QChar(' ')).split(QChar(' '), Qt::SkipEmptyParts);
}

// The words a column prints between the title box and the footer, in
// reading order (a column's titles included).
QStringList ColumnWords(const std::vector<PdfWord>& words, double left, double right) {
  double table_top = 0, table_bottom = 1e9;
  for (const PdfWord& w : words) {
    if (w.text == "Buchungsliste") table_top = w.bottom;
    if (w.text == "Seite") table_bottom = std::min(table_bottom, w.top);
  }
  QStringList column;
  for (const PdfWord& w : words) {
    if (w.top > table_top && w.bottom < table_bottom && w.left >= left && w.left < right) column << w.text;
  }
  return column;
}

// A cell's text breaks between words: a word that fits its column is never
// split over two lines, whatever stands before it; only a word wider than
// the column alone is broken inside.
TEST_F(PrintJobTest, TextBreaksBetweenWordsAndInsideOnlyAWordWiderThanItsColumn) {
  const QString longest = QStringLiteral("Morgennachrichten");
  QPrinter printer(QPrinter::HighResolution);
  PrintToPdf(printer, pdf);
  const QFontMetrics metrics(ToQFont(settings.FPrintFont), &printer);
  const int dpi = printer.logicalDpiX();
  const int margin = static_cast<int>(std::nearbyint(settings.FPageLeft / 100.0 / 25.4 * dpi));
  const int cell_spacing = static_cast<int>(std::nearbyint(0.05 * dpi));
  const int printable = printer.pageLayout().paintRectPixels(printer.resolution()).width() - 2 * margin;
  // The first column holds the longest word with a quarter to spare, far
  // from two words.
  const int first = metrics.horizontalAdvance(longest) * 5 / 4 + 2 * cell_spacing;
  ASSERT_LT(first, printable / 2);

  const struct {
    QString text;
    QStringList printed;  // the column's words, read top to bottom
  } cases[] = {
      {"Die Morgennachrichten", {"Die", "Morgennachrichten"}},
      {"Verkehrsfunk Morgennachrichten Nord", {"Verkehrsfunk", "Morgennachrichten", "Nord"}},
      {"Morgennachrichten aus dem Studio", {"Morgennachrichten", "aus", "dem", "Studio"}},
  };
  for (const auto& c : cases) {
    PrintJob job;
    job.title = "Buchungsliste";
    job.columns = {{"Name", first, {}}, {"Rest", printable - first, {}}};
    job.rows = {{c.text, "x"}};
    ASSERT_EQ(PrintJobOn(printer, job, settings, "09.12.2025 12:00:00"), "");
    const std::vector<std::vector<PdfWord>> pages = PdfWords(PdfText(pdf, "-bbox"));
    ASSERT_EQ(pages.size(), 1u);
    const double rest_left = WordLeft(PdfText(pdf, "-bbox"), "Rest");
    ASSERT_GT(rest_left, 0);
    QStringList printed = ColumnWords(pages[0], 0, rest_left - 1);
    printed.removeAll("Name");
    EXPECT_EQ(printed, c.printed) << c.text.toStdString();
    QFile::remove(QString::fromStdString(pdf));
  }

  // A word wider than the page, even turned to landscape with the rows at
  // 6 pt: broken inside, every letter kept.
  const QString endless = longest.repeated(24);
  QFont smallest = ToQFont(settings.FPrintFont);
  smallest.setPointSizeF(6);
  QPageLayout landscape = printer.pageLayout();
  landscape.setOrientation(QPageLayout::Landscape);
  ASSERT_GT(QFontMetrics(smallest, &printer).horizontalAdvance(endless),
            landscape.paintRectPixels(printer.resolution()).width() - 2 * margin);
  PrintJob job;
  job.title = "Buchungsliste";
  job.columns = {{"Name", 100, {}}};
  job.rows = {{endless}};
  ASSERT_EQ(PrintJobOn(printer, job, settings, "09.12.2025 12:00:00"), "");
  QStringList printed = ColumnWords(PdfWords(PdfText(pdf, "-bbox"))[0], 0, 1e9);
  printed.removeAll("Name");
  EXPECT_GE(printed.size(), 2);
  EXPECT_EQ(printed.join(""), endless);
}

// The booking list as the program first shows it: on paper its narrow
// name column is narrower than a name that fits it on screen. A column
// takes the room its longest word needs from those with room to spare, so
// the names print whole.
TEST_F(PrintJobTest, ColumnsTooNarrowOnPaperForTheirWordsTakeRoomFromOthers) {
  PrintJob job;
  job.title = "Buchungsliste";
  job.lines_per_row = 4;
  job.columns = {{"Name", 140, {}},  {"Beginn/Ende", 200, {}}, {"Tuner", 130, {}},
                 {"Preset", 130, {}}, {"Bemerkung", 160, {}},   {"Nächste Ausführung", 260, {}}};
  const QStringList names = {"Morgennachrichten", "Verkehrsfunk", "Nachrichtenmagazin"};
  for (const QString& name : names) {
    job.rows.push_back({name, "von 16.12.2026 07:00:00\rbis 16.12.2026 07:15:00", "Studio A", "Nachrichten", "",
                        "16.12.2026 07:00:00"});
  }
  ASSERT_EQ(Print(job), "");
  const QString bbox = PdfText(pdf, "-bbox");
  const double schedule_left = WordLeft(bbox, "Beginn/Ende");
  ASSERT_GT(schedule_left, 0);
  const std::vector<PdfWord> words = PdfWords(bbox)[0];
  QStringList printed = ColumnWords(words, 0, schedule_left - 1);
  printed.removeAll("Name");
  EXPECT_EQ(printed, names);
  // The other columns keep their words whole too.
  QStringList whole;
  for (const PrintColumn& column : job.columns) whole << column.title.split(' ');
  for (const std::vector<QString>& cells : job.rows) {
    for (const QString& cell : cells) whole << QString(cell).replace('\r', ' ').split(' ', Qt::SkipEmptyParts);
  }
  for (const QString& word : ColumnWords(words, 0, 1e9)) {
    EXPECT_TRUE(whole.contains(word)) << word.toStdString() << " is part of a word";
  }
}

// The width of a PDF's first page in points, from "pdftotext -bbox".
double PageWidth(const QString& bbox) {
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\"")).match(bbox);
  return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// Where the page cannot give every column the room of its widest word, the
// rows are printed smaller, down to 6 pt; where even 6 pt is too large, a
// portrait page turns to landscape, and the rows are as large as it holds
// them. Words stay whole, and the title box keeps its size. A word that
// not even a landscape page holds at 6 pt leaves the page and the size as
// they are and breaks inside.
TEST_F(PrintJobTest, WordsStayWholeOnSmallerRowsOrALandscapePage) {
  settings.FPrintFont = {"DejaVu Sans", 10, false, false};
  settings.FPrintHeaderFont = settings.FPrintFont;
  const QString word = QStringLiteral("Nachrichtenüberblick");
  QPrinter printer(QPrinter::HighResolution);
  PrintToPdf(printer, pdf);
  const int dpi = printer.logicalDpiX();
  const int cell_spacing = static_cast<int>(std::nearbyint(0.05 * dpi));
  const int margins = 2 * static_cast<int>(std::nearbyint(settings.FPageLeft / 100.0 / 25.4 * dpi));
  // The room a column needs for the word at a size, the room of the page.
  auto need = [&](double points) {
    QFont font = ToQFont(settings.FPrintFont);
    font.setPointSizeF(points);
    return QFontMetrics(font, &printer).horizontalAdvance(word) + 2 * cell_spacing + 1;
  };
  auto room = [&](QPageLayout::Orientation orientation) {
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(orientation);
    return layout.paintRectPixels(printer.resolution()).width() - margins;
  };
  const int portrait = room(QPageLayout::Portrait);
  // More columns than the page holds at 10 pt, but not at 6 pt; and more
  // than it holds at 6 pt, but not on a landscape page.
  const int smaller = portrait / need(10) + 1;
  const int turned = portrait / need(6) + 1;
  ASSERT_LE(smaller * need(6), portrait);
  ASSERT_LE(turned * need(6), room(QPageLayout::Landscape));

  constexpr double kPortrait = 595.28, kLandscape = 841.89;
  const struct {
    int columns;
    QString cell;
    double page_width;
    bool rows_smaller;
  } cases[] = {
      {smaller - 1, word, kPortrait, false},
      {smaller, word, kPortrait, true},
      {turned, word, kLandscape, false},  // landscape, as large as it holds the words
      {1, word.repeated(12), kPortrait, false},
  };
  for (const auto& c : cases) {
    PrintJob job;
    job.title = "Buchungsliste";
    for (int i = 0; i < c.columns; ++i) job.columns.push_back({"Spalte", 100, {}});
    job.rows.assign(3, std::vector<QString>(static_cast<size_t>(c.columns), c.cell));
    const std::string what = std::to_string(c.columns) + " columns of " + c.cell.toStdString();
    QFile::remove(QString::fromStdString(pdf));
    QPrinter fresh(QPrinter::HighResolution);
    PrintToPdf(fresh, pdf);
    ASSERT_EQ(PrintJobOn(fresh, job, settings, "09.12.2025 12:00:00"), "") << what;
    const QString bbox = PdfText(pdf, "-bbox");
    EXPECT_NEAR(PageWidth(bbox), c.page_width, 1) << what;
    const std::vector<PdfWord> words = PdfWords(bbox)[0];
    double title_height = 0, cell_height = 0;
    QString printed;
    for (const PdfWord& w : words) {
      if (w.text == "Buchungsliste") title_height = w.bottom - w.top;
      if (c.cell.startsWith(w.text) || c.cell.contains(w.text)) {
        cell_height = w.bottom - w.top;
        printed += w.text;
      }
    }
    ASSERT_GT(title_height, 0) << what;
    if (c.rows_smaller) {
      EXPECT_LT(cell_height, 0.95 * title_height) << what;
      EXPECT_GE(cell_height, 0.6 * title_height - 0.5) << what << ": not below 6 pt";
    } else if (c.page_width == kPortrait) {
      EXPECT_NEAR(cell_height, title_height, 0.5) << what;
    }
    if (c.columns > 1) {
      for (const QString& text : ColumnWords(words, 0, 1e9)) {
        EXPECT_TRUE(text == word || text == "Spalte") << what << ": " << text.toStdString() << " is part of a word";
      }
    } else {
      EXPECT_EQ(printed, c.cell.repeated(3)) << "broken inside, every letter kept";
    }
  }
}

// The page of a PDF as a picture (gray levels), `dpi` pixels per inch.
QImage PdfPage(const std::string& pdf, int page, int dpi) {
  const std::string prefix = pdf + "-page" + std::to_string(page);
  const std::string p = std::to_string(page);
  if (test::RunProgram({"pdftoppm", "-r", std::to_string(dpi), "-f", p, "-l", p, "-gray", "-png", "-singlefile", pdf,
                        prefix},
                       pdf + ".ppm.log") != 0) {
    return {};
  }
  return QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_Grayscale8);
}

// The share of a pixel row between two x positions that is dark.
double DarkShare(const QImage& image, int y, int left, int right) {
  int dark = 0;
  for (int x = left; x < right; ++x) dark += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
  return right > left ? static_cast<double>(dark) / (right - left) : 0;
}

// Whether a line runs across the table somewhere between two heights (in
// points).
bool RuleBetween(const QImage& image, int dpi, double top, double bottom, double left, double right) {
  const double scale = dpi / 72.0;
  for (int y = static_cast<int>(top * scale) + 1; y < static_cast<int>(bottom * scale); ++y) {
    if (DarkShare(image, y, static_cast<int>(left * scale), static_cast<int>(right * scale)) > 0.9) return true;
  }
  return false;
}

// The table is closed: a line runs under the last row of every page, as
// one runs between the rows.
TEST_F(PrintJobTest, TheTableIsClosedUnderTheLastRowOfEveryPage) {
  PrintJob job = SmallJob();
  job.rows.clear();
  for (int i = 1; i <= 80; ++i) job.rows.push_back({QStringLiteral("Zeile%1").arg(i), "x", "y"});
  ASSERT_EQ(Print(job), "");
  const std::vector<std::vector<PdfWord>> pages = PdfWords(PdfText(pdf, "-bbox"));
  ASSERT_GE(pages.size(), 2u);
  constexpr int kDpi = 150;
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::vector<PdfWord>& words = pages[p];
    // The rows of the page by their first cell, the footer, the table's
    // width from the column titles to the right margin.
    std::vector<PdfWord> rows;
    double footer_top = 1e9, table_left = 1e9;
    for (const PdfWord& w : words) {
      if (w.text.startsWith("Zeile")) rows.push_back(w);
      if (w.text == "Seite") footer_top = std::min(footer_top, w.top);
      if (w.text == "Eins") table_left = w.left - 0.05 * 72;
    }
    ASSERT_GE(rows.size(), 2u) << "page " << p + 1;
    const double table_right = 595.28 - settings.FPageRight / 100.0 / 25.4 * 72;
    const QImage image = PdfPage(pdf, static_cast<int>(p) + 1, kDpi);
    ASSERT_FALSE(image.isNull());
    const PdfWord& before_last = rows[rows.size() - 2];
    const PdfWord& last = rows.back();
    EXPECT_TRUE(RuleBetween(image, kDpi, before_last.bottom, last.top, table_left + 2, table_right - 2))
        << "no line between the rows on page " << p + 1;
    EXPECT_TRUE(RuleBetween(image, kDpi, last.bottom, footer_top, table_left + 2, table_right - 2))
        << "no line under the last row on page " << p + 1 << " (" << last.text.toStdString() << ")";
  }
}

// A column resized to nothing on screen stays hidden on paper: its text
// does not wrap into a letter a line and the rows keep their height.
TEST_F(PrintJobTest, AColumnResizedToNothingLeavesTheRowsTheirHeight) {
  PrintJob job = SmallJob();
  job.columns[0].width = 0;
  job.rows.clear();
  for (int i = 0; i < 30; ++i) job.rows.push_back({"Versteckt", QStringLiteral("Zeile%1").arg(i), "y"});
  ASSERT_EQ(Print(job), "");
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains("Seite 1 von 1"));
  EXPECT_TRUE(text.contains("Zeile29"));
}

// A row taller than a page goes on over the next pages; the footer counts
// them, and no line runs into the footer.
TEST_F(PrintJobTest, ARowTallerThanAPageGoesOnOverTheNextPages) {
  PrintJob job = SmallJob();
  QStringList lines;
  for (int i = 1; i <= 150; ++i) lines << QStringLiteral("Zeile%1").arg(i);
  job.rows.insert(job.rows.begin() + 1, {"Lang", lines.join('\r'), "z"});
  ASSERT_EQ(Print(job), "");
  const std::vector<std::vector<PdfWord>> pages = PdfWords(PdfText(pdf, "-bbox"));
  ASSERT_GE(pages.size(), 2u);
  QStringList printed;
  for (size_t p = 0; p < pages.size(); ++p) {
    double footer_top = 1e9, lowest_line = 0;
    for (const PdfWord& w : pages[p]) {
      if (w.text == "Seite") footer_top = std::min(footer_top, w.top);
      if (w.text.startsWith("Zeile")) {
        printed << w.text;
        lowest_line = std::max(lowest_line, w.bottom);
      }
    }
    EXPECT_LT(lowest_line, footer_top) << "page " << p + 1;
  }
  EXPECT_EQ(printed, lines) << "every line once, in order";
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von %1").arg(pages.size())));
  EXPECT_TRUE(text.contains("Alpha") && text.contains("Beta"));
}

// Margins that leave no room for one row, or margins wider than the page:
// nothing is printed (no file at all) and the reason comes back.
TEST_F(PrintJobTest, MarginsThatLeaveNoRoomPrintNothingAndSayWhy) {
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
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
  }
  settings.FPageTop = settings.FPageBottom = 2500;
  settings.FPageLeft = settings.FPageRight = 2500;
  settings.FPrintFont.FFontSize = 400;  // one row higher than the page
  EXPECT_TRUE(Print(SmallJob()).contains("Schriften"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

// A column that needs more than its share takes it from those with room
// beyond their own needs, in proportion to that room; as far as it goes.
TEST(PrintColumnSpans, ColumnsShortOfTheirNeedsTakeRoomFromOthers) {
  struct Case {
    std::vector<int> widths, needs;
    std::vector<int> expected;  // the widths on paper
  };
  const Case cases[] = {
      {{100, 200, 100}, {50, 50, 50}, {200, 400, 200}},   // every need met: proportions
      {{100, 300}, {300, 100}, {300, 500}},               // the first takes the 100 it lacks
      {{100, 100, 200}, {300, 100, 100}, {300, 175, 325}},  // from both others, by their spare room
      {{100, 100, 200}, {500, 100, 300}, {400, 100, 300}},  // not enough: all the spare room, no more
      {{100, 100}, {700, 600}, {400, 400}},               // none to spare: proportions
      {{0, 100}, {300, 10}, {0, 800}},                    // a column resized to nothing stays so
  };
  for (const Case& c : cases) {
    const std::vector<PrintSpan> spans = PrintColumnSpans(c.widths, 0, 800, c.needs);
    std::vector<int> widths;
    for (const PrintSpan& span : spans) widths.push_back(span.right - span.left);
    EXPECT_EQ(widths, c.expected);
    EXPECT_LE(spans.back().right, 800);
  }
}

TEST(PrintColumnSpans, ScaleTheWidthsAndShareWhenAllAreZero) {
  const std::vector<PrintSpan> spans = PrintColumnSpans({100, 200, 100}, 50, 800);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].left, 50);
  EXPECT_EQ(spans[0].right, 250);
  EXPECT_EQ(spans[1].right, 650);
  EXPECT_EQ(spans[2].right, 850);
  const std::vector<PrintSpan> equal = PrintColumnSpans({0, 0, 0, 0}, 0, 800);
  for (size_t i = 0; i < equal.size(); ++i) EXPECT_EQ(equal[i].right - equal[i].left, 200) << i;
  EXPECT_EQ(PrintColumnSpans({0, 50}, 0, 100)[0].right, 0) << "one narrowed column stays narrow";
}

// ---- the print dialog ----

// Answers the next print dialog: `answer` gets the dialog, its file field
// and its printer list once it shows.
void AnswerPrintDialog(std::function<void(QPrintDialog&, QLineEdit&, QComboBox&)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QPrintDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      poll->stop();
      poll->deleteLater();
      auto* file_field = dialog->findChild<QLineEdit*>("filename");
      auto* printers = dialog->findChild<QComboBox*>("printers");
      if (!file_field || !printers) {
        ADD_FAILURE() << "the print dialog has no file field or printer list";
        dialog->reject();
        return;
      }
      answer(*dialog, *file_field, *printers);
      return;
    }
  });
  poll->start(20);
}

// Printing to a file: the next print in the session offers the folder of
// that file again (not the home folder), with the list's name.
TEST(ListPrinterDialog, OffersTheFolderPrintedToLast) {
  test::TempDir dir;
  test::ScriptedLink link;
  TSettings settings;
  test::ScriptedPrompts prompts;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  QWidget window;
  ListPrinter printer(context, &window);
  const QString folder = QString::fromStdString(dir.File("listen"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString first_file = QDir(folder).filePath("erste.pdf");

  QString offered;
  AnswerPrintDialog([&](QPrintDialog& dialog, QLineEdit& file_field, QComboBox& printers) {
    offered = file_field.text();
    printers.setCurrentIndex(printers.count() - 1);  // "Print to File (PDF)"
    file_field.setText(first_file);
    dialog.accept();
  });
  printer.Print(SmallJob());
  ASSERT_TRUE(QFile::exists(first_file)) << "printed to " << first_file.toStdString();
  EXPECT_NE(QFileInfo(offered).absolutePath(), folder) << "nothing printed to a file before";

  PrintJob bookings = SmallJob();
  bookings.title = "Buchungsliste";
  AnswerPrintDialog([&](QPrintDialog& dialog, QLineEdit& file_field, QComboBox&) {
    offered = file_field.text();
    dialog.reject();
  });
  printer.Print(bookings);
  EXPECT_EQ(QFileInfo(offered).absolutePath(), folder) << offered.toStdString();
  EXPECT_EQ(QFileInfo(offered).fileName(), "Buchungsliste.pdf");
}

// ---- the whole way: main window, real server, a few hundred rows ----

std::string ServerIni() {
  test::ServerIniBuilder ini;
  ini.Tuner(1, 12);
  for (int i = 1; i <= 240; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "p%03d", i);
    ini.Element("Preset", id, {{"Type", "ferolo"}, {"Name", std::string("Preset ") + id},
                               {"RF_Input", i % 2 == 0 ? "2" : "1"}});
  }
  for (int i = 1; i <= 120; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "b%03d", i);
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.2031", 1 + i % 28, 1 + i / 28);
    ini.Booking(id, "vek_1_12", i % 2 == 0 ? "p002" : "p001", date, "10:00:00", "11:00:00");
  }
  return ini.Text();
}

// The main window on the real tunerhub with its lists; "printing" writes
// a PDF file.
class WindowPrintTest : public ::testing::Test {
 protected:
  // `settings`: more of the settings file; the lists hold that many
  // bookings and presets.
  WindowPrintTest(const std::string& server_ini, std::string settings, size_t bookings, size_t presets)
      : hub(KORVANE_TUNERHUB, server_ini, "Poll_Delay=600000\r\n"),
        settings_(std::move(settings)),
        bookings_(bookings),
        presets_(presets) {}

  void SetUp() override {
    ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(hub.Port()) +
                                                   "\r\n" + settings_);
    MainWindowOptions options;
    options.ini_path = ini_path;
    options.link.reply_timeout = 60s;
    options.confirm_close = false;
    window = std::make_unique<MainWindow>(options);
    window->show();
    printer = window->findChild<ListPrinter*>("ListPrinter");
    ASSERT_TRUE(printer);
    printer->choose_printer = [this](QPrinter& chosen) {
      PrintToPdf(chosen, pdf);
      return true;
    };
    ASSERT_TRUE(PumpUntil([&] { return Bookings.Count() == bookings_ && Presets.Count() == presets_; }));
  }

  void PickFilter(TGridView& grid, int position, const QString& text) {
    FilterCombo* box = grid.Filters().Box(position);
    emit box->AboutToPopup();
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
  }
  bool PrintEnabledOn(MainWindow::Page page) {
    window->ShowPage(page);
    emit window->findChild<QMenu*>("mmFile")->aboutToShow();
    return window->findChild<QAction*>("mmFilePrint")->isEnabled();
  }
  // Prints the page's list; returns its text, one entry per page.
  QStringList PrintPage(MainWindow::Page page) {
    QFile::remove(QString::fromStdString(pdf));
    window->ShowPage(page);
    window->findChild<QAction*>("mmFilePrint")->trigger();
    QStringList pages = PdfText(pdf).split('\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
  }
  // Each name once in the text, in the order given.
  static void ExpectOnceInOrder(const QString& text, const QStringList& names) {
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
      EXPECT_EQ(stamp, first_date) << "the date is taken once";
    }
  }

  test::TunerhubProcess hub;
  test::TempDir dir;
  std::string ini_path;
  std::string pdf = dir.File("printed.pdf");
  std::unique_ptr<MainWindow> window;
  ListPrinter* printer = nullptr;

 private:
  std::string settings_;
  size_t bookings_, presets_;
};

class PrintFromWindowTest : public WindowPrintTest {
 protected:
  // Rows printed in 8 pt, whatever the desktop's font: the filters fit
  // their columns on one line.
  PrintFromWindowTest() : WindowPrintTest(ServerIni(), "[font]\r\npr_size=8\r\n", 120, 240) {}
};

TEST_F(PrintFromWindowTest, BothListsPrintAsShownWithFiltersAcrossPages) {
  test::BoxAnswerer answerer;
  EXPECT_FALSE(PrintEnabledOn(MainWindow::kTunerPage));
  EXPECT_TRUE(PrintEnabledOn(MainWindow::kBookingPage));
  EXPECT_TRUE(PrintEnabledOn(MainWindow::kPresetPage));

  // Presets: only antenna B, sorted by name descending.
  auto* presets = window->findChild<TGridView*>("pnlPresets");
  PickFilter(*presets, 2, "Antenne B");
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
  for (int column = 2; column < 6; ++column) bookings->Header().resizeSection(column, 50);
  bookings->Header().resizeSection(3, 120);  // room for its filter on one line
  bookings->Header().resizeSection(0, 120);
  bookings->Header().resizeSection(1, 160);
  bookings->Header().moveSection(1, 0);
  PickFilter(*bookings, 3, "Preset p001");
  shown.clear();
  for (int i = 1; i <= 119; i += 2) shown << QStringLiteral("Booking b%1").arg(i, 3, 10, QChar('0'));
  pages = PrintPage(MainWindow::kBookingPage);
  ExpectPages(pages, "Buchungsliste");
  all = pages.join('\n');
  EXPECT_TRUE(pages[0].contains("(=Preset p001)"));
  // The names as their column prints them: a name is free text and may
  // break between its words where the values beside it take the room.
  QStringList names;
  for (const std::vector<PdfWord>& words : PdfWords(PdfText(pdf, "-bbox"))) {
    double name_left = -1, tuner_left = -1;
    for (const PdfWord& w : words) {
      if (w.text == "Name") name_left = w.left;
      if (w.text == "Tuner" && tuner_left < 0) tuner_left = w.left;
    }
    ASSERT_GT(tuner_left, name_left);
    QStringList column = ColumnWords(words, name_left - 1, tuner_left - 1);
    column.removeAll("Name");
    names << column;
  }
  ExpectOnceInOrder(names.join(' '), shown);
  EXPECT_FALSE(all.contains("b002"));
  const QStringList lines = all.split('\n');
  const auto first_row = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("Booking"); });
  ASSERT_NE(first_row, lines.end());
  EXPECT_TRUE(first_row->trimmed().startsWith("von ")) << first_row->toStdString();
  EXPECT_TRUE(all.contains("bis 02.01.2031 11:00:00")) << "the schedule's second line";
  if (QPrinterInfo::defaultPrinter().isNull()) {
    EXPECT_EQ(answerer.texts, (std::vector<std::string>(2, ListPrinter::NoPrinterText().toStdString())));
  }
}

TEST_F(PrintFromWindowTest, MarginsTooLargeSayWhyAndPrintNothing) {
  test::BoxAnswerer answerer;
  window->Context().settings.FPageTop = 15000;
  window->Context().settings.FPageBottom = 15000;
  EXPECT_TRUE(PrintPage(MainWindow::kPresetPage).join("").trimmed().isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
  ASSERT_FALSE(answerer.texts.empty());
  EXPECT_NE(answerer.texts.back().find("keine Zeile"), std::string::npos) << answerer.texts.back();
}

// "Seite einrichten": four margins in mm, kept in 1/100 mm; cancel changes
// nothing; closing writes them to the settings file.
TEST_F(PrintFromWindowTest, PageSetupEditsTheFourMargins) {
  auto run_dialog = [&](double left, double top, double right, double bottom, bool ok) {
    QTimer::singleShot(50, [=] {
      QWidget* dialog = nullptr;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "dlgPageSetup" && widget->isVisible()) dialog = widget;
      }
      ASSERT_TRUE(dialog);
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
  run_dialog(10.5, 0, 12.25, 30, true);
  EXPECT_EQ(settings.FPageLeft, 1050);
  EXPECT_EQ(settings.FPageTop, 0);
  EXPECT_EQ(settings.FPageRight, 1225);
  EXPECT_EQ(settings.FPageBottom, 3000);
  window.reset();
  IniFile ini(ini_path);
  EXPECT_EQ(ini.ReadInteger("printer page", "left", -1), 1050);
  EXPECT_EQ(ini.ReadInteger("printer page", "bottom", -1), 3000);
}

// ---- the booking list as operators name things ----

const char* const kTunerNames[] = {"Satellit Astra Ost", "Übertragungswagen Nord", "Studio A"};
const char* const kPresetNames[] = {"Nachrichten", "Regionalprogramm", "Verkehrsfunk"};

std::string OperatorsIni() {
  test::ServerIniBuilder ini;
  for (int i = 0; i < 3; ++i) {
    ini.Element("Tuner", "vek_1_" + std::to_string(10 + i),
                {{"Type", "ferolo"}, {"Name", kTunerNames[i]}, {"ComType", "vek"}, {"ComPort", "1"},
                 {"Address", std::to_string(10 + i)}});
    ini.Element("Preset", "p" + std::to_string(i), {{"Type", "ferolo"}, {"Name", kPresetNames[i]}});
  }
  for (int i = 1; i <= 40; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d.03.2031", 1 + i % 28);
    ini.Booking("b" + std::to_string(i), "vek_1_" + std::to_string(10 + i % 3), "p" + std::to_string(i % 3), date,
                "06:00:00", "06:30:00",
                {{"Name", "Sendung " + std::to_string(i) + " Nachrichtenüberblick am Morgen"},
                 {"Comment", "Mitschnitt für das Archiv"}});
  }
  return Utf8ToCp1252(ini.Text());
}

// The desktop's fonts, as the settings come.
class PrintOperatorsListTest : public WindowPrintTest {
 protected:
  PrintOperatorsListTest() : WindowPrintTest(OperatorsIni(), "", 40, 3) {}
};

// Names as long as operators write them: no word of the printed booking
// list is cut over two lines, on any page.
TEST_F(PrintOperatorsListTest, NoWordOfTheBookingListIsCut) {
  test::BoxAnswerer answerer;
  auto* bookings = window->findChild<TGridView*>("pnlBookings");
  ASSERT_TRUE(PumpUntil([&] { return bookings->RowCount() == 40; }));
  QStringList whole;
  const PrintJob shown = PrintJobOfGrid(*bookings, "Buchungsliste", 4);
  for (const PrintColumn& column : shown.columns) whole << WordsIn(column.title);
  for (const std::vector<QString>& cells : shown.rows) {
    for (const QString& cell : cells) whole << WordsIn(cell);
  }

  const QStringList pages = PrintPage(MainWindow::kBookingPage);
  ASSERT_FALSE(pages.isEmpty());
  const QString text = pages.join('\n');
  EXPECT_EQ(text.count(QStringLiteral("Nachrichtenüberblick")), 40) << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("Übertragungswagen")), 14);
  EXPECT_EQ(text.count(QStringLiteral("Satellit")), 13);
  for (const std::vector<PdfWord>& page : PdfWords(PdfText(pdf, "-bbox"))) {
    for (const QString& word : ColumnWords(page, 0, 1e9)) {
      EXPECT_TRUE(whole.contains(word)) << word.toStdString() << " is part of a word";
    }
  }
}

// ---- a plant's lists: names and values with their units stay whole ----

struct PlantTuner {
  const char* id;
  const char* type;
  const char* name;
};
const PlantTuner kPlantTuners[] = {{"vek_1_10", "ferolo", "Studio A"},
                                   {"vek_1_11", "ferolo", "Studio B"},
                                   {"vek_1_20", "dorvex", "Satellit"},
                                   {"vek_1_21", "dorvex", "Satellit Ost"},
                                   {"vek_1_12", "ferolo", "Übertragungswagen Nord"}};
constexpr int kPlantBookings = 300;
constexpr int kPlantFmPresets = 60;
constexpr int kPlantSatellitePresets = 40;

// The FM frequency of the i-th FM preset, the first "99,50 MHz".
std::string FmFrequency(int i) { return std::to_string(9950 - 20 * i); }

std::string PlantIni() {
  test::ServerIniBuilder ini;
  for (const PlantTuner& tuner : kPlantTuners) {
    const std::string id = tuner.id;
    ini.Element("Tuner", id, {{"Type", tuner.type}, {"Name", tuner.name}, {"ComType", "vek"}, {"ComPort", "1"},
                              {"Address", id.substr(id.rfind('_') + 1)}});
  }
  for (int i = 0; i < kPlantFmPresets; ++i) {
    ini.Element("Preset", "fm" + std::to_string(i),
                {{"Type", "ferolo"}, {"Name", "UKW Programm " + std::to_string(i)}, {"RF_Frequency", FmFrequency(i)},
                 {"RF_Input", i % 2 == 0 ? "1" : "2"}, {"Filter_IFMPX", "2"}});
  }
  for (int i = 0; i < kPlantSatellitePresets; ++i) {
    ini.Element("Preset", "sat" + std::to_string(i),
                {{"Type", "dorvex"}, {"Name", "Astra Hörfunk " + std::to_string(i)},
                 {"RF_Freq", std::to_string(11700 + i)}, {"RF_LO_Freq", "9750"}, {"RF_LNB", "0"}, {"Demod_Mode", "0"},
                 {"Audio1_Mode", "1"}, {"Audio1_PidmodePid", std::to_string(101 + i)}});
  }
  for (int i = 1; i <= kPlantBookings; ++i) {
    const PlantTuner& tuner = kPlantTuners[i % std::size(kPlantTuners)];
    const bool satellite = std::string(tuner.type) == "dorvex";
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.2031", 1 + i % 28, 1 + i % 12);
    ini.Booking("b" + std::to_string(i), tuner.id,
                satellite ? "sat" + std::to_string(i % kPlantSatellitePresets)
                          : "fm" + std::to_string(i % kPlantFmPresets),
                date, "06:00:00", "06:30:00",
                {{"Name", "Sendung " + std::to_string(i) + " Nachrichtenüberblick am Morgen"},
                 {"Comment", "Mitschnitt für das Archiv"}});
  }
  return Utf8ToCp1252(ini.Text());
}

// The desktop's fonts, the settings of a first start.
class PrintPlantListsTest : public WindowPrintTest {
 protected:
  PrintPlantListsTest()
      : WindowPrintTest(PlantIni(), "", kPlantBookings, kPlantFmPresets + kPlantSatellitePresets) {}

  // The printed words, page by page.
  std::vector<std::vector<PdfWord>> PrintedWords(MainWindow::Page page) {
    test::BoxAnswerer answerer;
    const QStringList pages = PrintPage(page);
    EXPECT_FALSE(pages.isEmpty());
    return PdfWords(PdfText(pdf, "-bbox"));
  }
};

// How often the words of `unit` are printed one after another on one line.
int CountWhole(const std::vector<std::vector<PdfWord>>& pages, const QString& unit) {
  const QStringList parts = unit.split(QChar(' '));
  int whole = 0;
  for (const std::vector<PdfWord>& words : pages) {
    for (size_t i = 0; i + static_cast<size_t>(parts.size()) <= words.size(); ++i) {
      bool found = true;
      for (qsizetype k = 0; k < parts.size() && found; ++k) {
        const PdfWord& word = words[i + static_cast<size_t>(k)];
        found = word.text == parts[k] && std::abs(word.top - words[i].top) < 0.5;
      }
      whole += found ? 1 : 0;
    }
  }
  return whole;
}

// Tuner names and values with their units are printed on one line each,
// never broken over two: every booking's tuner, and every preset's
// frequency with its unit, its antenna, its LNB frequency with its
// modulation, its filter.
TEST_F(PrintPlantListsTest, NamesAndValuesWithTheirUnitsStayOnOneLine) {
  const std::vector<std::vector<PdfWord>> bookings = PrintedWords(MainWindow::kBookingPage);
  for (const PlantTuner& tuner : kPlantTuners) {
    if (!QString::fromUtf8(tuner.name).contains(' ')) continue;  // a word alone never breaks
    int expected = 0;
    for (int i = 1; i <= kPlantBookings; ++i) {
      expected += std::string(kPlantTuners[i % std::size(kPlantTuners)].name) == tuner.name ? 1 : 0;
    }
    EXPECT_EQ(CountWhole(bookings, QString::fromUtf8(tuner.name)), expected)
        << tuner.name << ": some split over two lines";
  }

  const std::vector<std::vector<PdfWord>> presets = PrintedWords(MainWindow::kPresetPage);
  int fm = 0;
  for (int i = 0; i < kPlantFmPresets; ++i) {
    const int frequency = std::stoi(FmFrequency(i));
    fm += CountWhole(presets, QStringLiteral("%1,%2 MHz").arg(frequency / 100).arg(frequency % 100, 2, 10, QChar('0')));
  }
  EXPECT_EQ(CountWhole(presets, QStringLiteral("99,50 MHz")), 1);
  EXPECT_EQ(fm, kPlantFmPresets) << "frequencies split from their unit";
  EXPECT_EQ(CountWhole(presets, QStringLiteral("9750 MHz/BPSK")), kPlantSatellitePresets)
      << "LNB frequencies split from their unit or their modulation";
  EXPECT_EQ(CountWhole(presets, QStringLiteral("11700 MHz")), 1);
  EXPECT_EQ(CountWhole(presets, QStringLiteral("Antenne A")) + CountWhole(presets, QStringLiteral("Antenne B")),
            kPlantFmPresets);
  EXPECT_EQ(CountWhole(presets, QStringLiteral("240/100 kHz (wide)")), kPlantFmPresets);
}

// A booking takes the four lines of its list, or as many as its longest
// cell needs, never more: its tuner on one line, its name broken between
// words, its schedule on its two lines.
TEST_F(PrintPlantListsTest, ABookingTakesAsFewLinesAsItsLongestCellNeeds) {
  const std::vector<std::vector<PdfWord>> pages = PrintedWords(MainWindow::kBookingPage);
  int rows = 0;
  for (const std::vector<PdfWord>& words : pages) {
    // Each booking's first line holds its schedule's "von". The lines are
    // as far apart as the closest two words one above the other.
    std::vector<double> row_tops;
    double footer_top = 1e9, pitch = 1e9;
    for (const PdfWord& w : words) {
      if (w.text == "Seite") footer_top = std::min(footer_top, w.top);
    }
    for (const PdfWord& w : words) {
      if (w.text == "von" && w.top < footer_top) row_tops.push_back(w.top);
      for (const PdfWord& below : words) {
        if (std::abs(below.left - w.left) < 0.5 && below.top > w.top + 0.5) pitch = std::min(pitch, below.top - w.top);
      }
    }
    ASSERT_LT(pitch, 100);
    // A row ends where the next begins; the page's last row where the
    // footer begins, a line's height above it.
    row_tops.push_back(footer_top);
    for (size_t r = 0; r + 1 < row_tops.size(); ++r) {
      int lines_used = 0;
      for (const PdfWord& w : words) {
        if (w.top < row_tops[r] - 0.5 || w.top >= row_tops[r + 1] - 0.5) continue;
        lines_used = std::max(lines_used, static_cast<int>(std::lround((w.top - row_tops[r]) / pitch)) + 1);
      }
      ++rows;
      EXPECT_LE(lines_used, 4) << "row " << rows << ": the page holds each cell within the list's four lines";
      if (r + 2 == row_tops.size()) continue;  // the page's last row: the page ends below it
      // A row is its lines high and a cell spacing (0.05") above and below.
      const double height = std::max(4, lines_used) * pitch + 2 * 0.05 * 72;
      EXPECT_NEAR(row_tops[r + 1] - row_tops[r], height, pitch / 3)
          << "row " << rows << " uses " << lines_used << " lines";
    }
  }
  EXPECT_EQ(rows, kPlantBookings);
}

}  // namespace
}  // namespace korvane
