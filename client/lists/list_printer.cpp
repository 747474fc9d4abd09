#include "client/lists/list_printer.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "client/core/client_context.h"
#include "client/lists/element_grid.h"
#include "client/lists/page_setup_dialog.h"
#include "client/lists/print_line_breaks.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "client/widgets/widget_helpers.h"
#include "platform/clock.h"
#include "platform/format_settings.h"

namespace korvane {

namespace {

// Halves to even, as the default rounding mode does.
int InchToPixel(double inches, int dots_per_inch) {
  return static_cast<int>(std::nearbyint(inches * dots_per_inch));
}
double HundredthsOfMmToInch(int value) { return value / 100.0 / 25.4; }

QString TooLargeText() {
  return QStringLiteral(
      "Die Liste wurde nicht gedruckt: Die Seitenränder oder die Schriften sind so groß, "
      "dass keine Zeile auf die Seite passt.");
}

// The page and the fixed distances of one print job, in printer pixels.
struct PageGeometry {
  int width = 0, height = 0;  // the printable area
  int head_spacing = 0, line_spacing = 0, title_gap = 0, cell_spacing = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // margins

  explicit PageGeometry(QPrinter& printer, const TSettings& settings) {
    const int dx = printer.logicalDpiX();
    const int dy = printer.logicalDpiY();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    width = page.width();
    height = page.height();
    head_spacing = InchToPixel(0.25, dy);
    line_spacing = InchToPixel(0.1, dy);
    title_gap = InchToPixel(0.25, dy);
    cell_spacing = InchToPixel(0.05, dx);
    left = InchToPixel(HundredthsOfMmToInch(settings.FPageLeft), dx);
    top = InchToPixel(HundredthsOfMmToInch(settings.FPageTop), dy);
    right = InchToPixel(HundredthsOfMmToInch(settings.FPageRight), dx);
    bottom = InchToPixel(HundredthsOfMmToInch(settings.FPageBottom), dy);
  }
  int PrintableWidth() const { return width - right - left; }
};

// The rows are printed no smaller than this to keep their words whole.
constexpr double kSmallestRowPointSize = 6.0;
constexpr double kPointSizeStep = 0.5;

// The filter line is 2 pt smaller than the rows, but not below the
// smallest size the rows are shrunk to.
double FilterPointSize(double rows) { return std::max(rows - 2, std::min(rows, kSmallestRowPointSize)); }

// The four fonts of a print job; text heights on the printer. The rows (and
// with them the column titles and the filter line) may be printed smaller
// than the print font: `row_point_size` > 0.
struct PrintFonts {
  QFont header, rows, bold, filter, footer;

  explicit PrintFonts(const TSettings& settings, double row_point_size = 0)
      : header(ToQFont(settings.FPrintHeaderFont)),
        rows(ToQFont(settings.FPrintFont)),
        footer(ToQFont(settings.FPrintFooterFont)) {
    if (row_point_size > 0) rows.setPointSizeF(row_point_size);
    bold = rows;
    bold.setBold(true);
    bold.setItalic(false);
    filter = rows;
    filter.setBold(false);
    if (rows.pointSizeF() > 0) filter.setPointSizeF(FilterPointSize(rows.pointSizeF()));
  }
};

int TextHeight(const QFont& font, QPrinter& printer) { return QFontMetrics(font, &printer).height(); }

// The lines of a text as printed in a room `width` wide (print_line_breaks.h).
// A column without room (one resized to nothing on screen) shows nothing,
// as on screen.
QStringList WrapLines(const QString& text, bool values, const QFont& font, QPrinter& printer, int width) {
  if (width <= 0) return {QString()};
  return BreakLines(text, values, QFontMetrics(font, &printer), width);
}

// How much of the texts the columns are made wide enough to print whole.
enum class KeptWhole {
  kRuns,   // every run: the lines of the columns of values, every word of free text
  kWords,  // every word
};

// Each run of a column once, by the font it is printed in: the title in
// bold, the filter text in the filter line's font, the cells in the rows'.
// Titles break between words.
struct ColumnRuns {
  QStringList title, filter;
  QSet<QString> cells;
};

std::vector<ColumnRuns> RunsByColumn(const PrintJob& job, KeptWhole kept) {
  std::vector<ColumnRuns> columns(job.columns.size());
  std::vector<bool> values;
  for (size_t i = 0; i < job.columns.size(); ++i) {
    values.push_back(kept == KeptWhole::kRuns && job.columns[i].values);
    columns[i].title = RunsOf(job.columns[i].title, false);
    columns[i].filter = RunsOf(job.columns[i].filter, values[i]);
  }
  for (const std::vector<QString>& cells : job.rows) {
    for (size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
      for (const QString& run : RunsOf(cells[i], values[i])) columns[i].cells.insert(run);
    }
  }
  return columns;
}

template <typename Runs>
int WidestRun(const Runs& runs, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& run : runs) widest = std::max(widest, metrics.horizontalAdvance(run));
  return widest;
}

// The room each column needs to print its widest run whole, cell spacing
// on both sides and a pixel for the rounding of the advance included.
std::vector<int> ColumnNeeds(const std::vector<ColumnRuns>& runs, const PrintFonts& fonts, QPrinter& printer,
                             int cell_spacing) {
  const QFontMetrics bold(fonts.bold, &printer), filter(fonts.filter, &printer), rows(fonts.rows, &printer);
  std::vector<int> needs;
  for (const ColumnRuns& column : runs) {
    const int widest =
        std::max({WidestRun(column.title, bold), WidestRun(column.filter, filter), WidestRun(column.cells, rows)});
    needs.push_back(widest > 0 ? widest + 2 * cell_spacing + 1 : 0);
  }
  return needs;
}

std::vector<int> ScreenWidths(const PrintJob& job) {
  std::vector<int> widths;
  for (const PrintColumn& column : job.columns) widths.push_back(std::max(0, column.width));
  return widths;
}

// Draws the pages of one job. A text that does not fit its column wraps
// within its row, which grows; a row taller than a page goes on over the
// next page.
class ListPages {
 public:
  ListPages(QPrinter& printer, const PrintJob& job, const TSettings& settings, double row_point_size,
            KeptWhole kept)
      : printer_(printer), job_(job), page_(printer, settings), fonts_(settings, row_point_size), kept_(kept) {
    row_line_height_ = TextHeight(fonts_.rows, printer);
    footer_reserve_ = TextHeight(fonts_.footer, printer) + page_.line_spacing;
    has_filter_ = std::any_of(job.columns.begin(), job.columns.end(), [](const PrintColumn& c) { return !c.filter.isEmpty(); });
  }

  // Why nothing can be printed on this page with these fonts; empty when
  // the pages can be drawn.
  QString CheckPage() {
    if (job_.columns.empty()) return QStringLiteral("Die Liste hat keine Spalten.");
    if (page_.PrintableWidth() <= 0) return TooLargeText();
    spans_ = PrintColumnSpans(ScreenWidths(job_), page_.left, page_.PrintableWidth(),
                              ColumnNeeds(RunsByColumn(job_, kept_), fonts_, printer_, page_.cell_spacing));
    WrapHead();
    // A row of the list's own height fits on every page, or nothing prints.
    const int room = std::min(LinesFitting(Head(job_.title).rows_top), LinesFitting(Head(ContinuedTitle()).rows_top));
    if (room < std::max(1, job_.lines_per_row)) return TooLargeText();
    return {};
  }

  // Expects CheckPage() to have passed, on the printer's page as it is now.
  QString Draw(const QString& date_text) {
    WrapRows();
    Paginate();
    printer_.setDocName(job_.title);
    if (!painter_.begin(&printer_)) return QStringLiteral("Der Drucker konnte nicht geöffnet werden.");
    QPen pen(Qt::black);
    pen.setWidth(3);
    painter_.setPen(pen);
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (p > 0) printer_.newPage();
      page_number_ = static_cast<int>(p) + 1;
      int y = PageHead(p == 0 ? job_.title : ContinuedTitle());
      for (const RowPiece& piece : pages_[p]) y = DrawRow(y, piece);
      CloseTable(y);
      PageFooter(date_text);
    }
    painter_.end();
    return {};
  }

 private:
  // Part of a row on one page: its lines first .. first + count - 1.
  struct RowPiece {
    size_t row = 0;
    int first = 0;
    int count = 0;
  };
  // Where the parts of a page's head lie, for one title.
  struct HeadLayout {
    QStringList title_lines;
    int box_bottom = 0;
    int titles_top = 0, titles_bottom = 0;  // the column titles
    int last_bottom = 0;                    // of the filter line, or of the titles without one
    int rows_top = 0;
  };

  QString ContinuedTitle() const { return job_.title + QStringLiteral(" (Fortsetzung)"); }
  int CellWidth(const PrintSpan& span) const { return span.right - span.left - 2 * page_.cell_spacing; }
  int RowsBottom() const { return page_.height - page_.bottom - footer_reserve_; }
  // How many row lines fit between `top` and the footer.
  int LinesFitting(int top) const {
    return std::max(0, (RowsBottom() - top - 2 * page_.cell_spacing) / std::max(1, row_line_height_));
  }

  void WrapHead() {
    for (size_t i = 0; i < spans_.size(); ++i) {
      const PrintColumn& column = job_.columns[i];
      column_titles_.push_back(WrapLines(column.title, false, fonts_.bold, printer_, CellWidth(spans_[i])));
      column_filters_.push_back(WrapLines(column.filter, column.values, fonts_.filter, printer_, CellWidth(spans_[i])));
    }
  }

  static int MostLines(const std::vector<QStringList>& cells) {
    int most = 1;
    for (const QStringList& lines : cells) most = std::max(most, static_cast<int>(lines.size()));
    return most;
  }

  HeadLayout Head(const QString& title) const {
    HeadLayout head;
    head.title_lines =
        WrapLines(title, false, fonts_.header, printer_, page_.PrintableWidth() - 2 * page_.head_spacing);
    head.box_bottom = page_.top + 2 * page_.head_spacing +
                      static_cast<int>(head.title_lines.size()) * TextHeight(fonts_.header, printer_);
    head.titles_top = head.box_bottom + page_.title_gap;
    head.titles_bottom =
        head.titles_top + MostLines(column_titles_) * TextHeight(fonts_.bold, printer_) + page_.line_spacing;
    head.last_bottom = head.titles_bottom;
    if (has_filter_) head.last_bottom += MostLines(column_filters_) * TextHeight(fonts_.filter, printer_);
    head.rows_top = head.last_bottom + page_.line_spacing;
    return head;
  }

  // Every cell's lines as printed; a row has at least the list's own
  // number of lines. An empty list prints one empty row.
  void WrapRows() {
    for (const std::vector<QString>& cells : job_.rows) {
      std::vector<QStringList> wrapped;
      for (size_t i = 0; i < spans_.size(); ++i) {
        wrapped.push_back(i < cells.size()
                              ? WrapLines(cells[i], job_.columns[i].values, fonts_.rows, printer_, CellWidth(spans_[i]))
                              : QStringList());
      }
      row_lines_.push_back(std::max(job_.lines_per_row, MostLines(wrapped)));
      cells_.push_back(std::move(wrapped));
    }
    if (cells_.empty()) {
      cells_.emplace_back(spans_.size());
      row_lines_.push_back(std::max(1, job_.lines_per_row));
    }
  }

  // Puts the rows on pages: a row that does not fit where it would begin
  // starts a new page; one taller than a whole page is split.
  void Paginate() {
    pages_.assign(1, {});
    int y = Head(job_.title).rows_top;
    const int continued_top = Head(ContinuedTitle()).rows_top;
    const int page_room = LinesFitting(continued_top);
    for (size_t row = 0; row < cells_.size(); ++row) {
      int first = 0;
      int remaining = row_lines_[row];
      while (remaining > 0) {
        const int room = LinesFitting(y);
        const bool whole_row_waits = remaining > room && remaining <= page_room && first == 0;
        if (room == 0 || (whole_row_waits && !pages_.back().empty())) {
          pages_.emplace_back();
          y = continued_top;
          continue;
        }
        const int count = std::min(room, remaining);
        pages_.back().push_back({row, first, count});
        y += count * row_line_height_ + 2 * page_.cell_spacing;
        first += count;
        remaining -= count;
      }
    }
  }

  // The title box, the column titles and the filter line; returns where
  // the rows begin.
  int PageHead(const QString& title) {
    const HeadLayout head = Head(title);
    painter_.setFont(fonts_.header);
    painter_.setBrush(QColor(0xC0, 0xC0, 0xC0));
    const QRect box(QPoint(page_.left, page_.top), QPoint(page_.width - page_.right, head.box_bottom));
    painter_.drawRect(box);
    const QRect inner = box.adjusted(page_.head_spacing, page_.head_spacing, -page_.head_spacing, -page_.head_spacing);
    const int header_height = TextHeight(fonts_.header, printer_);
    for (int k = 0; k < head.title_lines.size(); ++k) {
      const int title_width = painter_.fontMetrics().horizontalAdvance(head.title_lines[k]);
      const QPoint at(box.left() + (box.width() - title_width) / 2, inner.top() + k * header_height);
      DrawClipped(inner, at, head.title_lines[k]);
    }
    painter_.setBrush(Qt::NoBrush);

    painter_.setFont(fonts_.bold);
    DrawHeadLine(column_titles_, head.titles_top, head.titles_bottom, page_.line_spacing);
    if (has_filter_) {
      painter_.setFont(fonts_.filter);
      DrawHeadLine(column_filters_, head.titles_bottom, head.last_bottom, 0);
    }
    painter_.setFont(fonts_.rows);
    return head.rows_top;
  }

  // One line of the head: each column's text below `top` + `offset`, a line
  // left of every column but the first, reaching a line spacing below.
  void DrawHeadLine(const std::vector<QStringList>& texts, int top, int bottom, int offset) {
    const int line_height = painter_.fontMetrics().height();
    for (size_t i = 0; i < spans_.size(); ++i) {
      const PrintSpan& span = spans_[i];
      const QRect clip(span.left + page_.cell_spacing, top, CellWidth(span), bottom - top);
      for (int k = 0; k < texts[i].size(); ++k) {
        DrawClipped(clip, QPoint(clip.left(), top + offset + k * line_height), texts[i][k]);
      }
      if (i > 0) painter_.drawLine(span.left, top, span.left, bottom + page_.line_spacing);
    }
  }

  void PageFooter(const QString& date_text) {
    painter_.setFont(fonts_.footer);
    const int height = painter_.fontMetrics().height();
    const QRect line(QPoint(page_.left, page_.height - page_.bottom - height),
                     QPoint(page_.width - page_.right, page_.height - page_.bottom));
    painter_.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, date_text);
    const QString number = QStringLiteral("Seite %1 von %2").arg(page_number_).arg(pages_.size());
    painter_.drawText(line, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, number);
    painter_.setFont(fonts_.rows);
  }

  // A line above the row, the cells' lines, a line left of every column
  // but the first; returns the row's bottom. The empty row of an empty
  // list has lines only.
  int DrawRow(int top, const RowPiece& piece) {
    const int bottom = top + piece.count * row_line_height_ + 2 * page_.cell_spacing;
    painter_.drawLine(spans_.front().left, top, spans_.back().right, top);
    for (size_t i = 0; i < spans_.size(); ++i) {
      const PrintSpan& span = spans_[i];
      const QStringList& lines = cells_[piece.row][i];
      const QRect clip(QPoint(span.left + page_.cell_spacing, top + page_.cell_spacing),
                       QPoint(span.right - page_.cell_spacing, bottom));
      for (int k = 0; k < piece.count && piece.first + k < lines.size(); ++k) {
        const QPoint at(clip.left(), clip.top() + k * row_line_height_);
        DrawClipped(clip, at, lines[piece.first + k]);
      }
      if (i > 0) painter_.drawLine(span.left, top, span.left, bottom);
    }
    return bottom;
  }

  // The line under the page's last row: the table is closed on every page.
  void CloseTable(int bottom) { painter_.drawLine(spans_.front().left, bottom, spans_.back().right, bottom); }

  // One line of text with its top left corner at `at`, kept within `clip`
  // (the text was wrapped to fit it).
  void DrawClipped(const QRect& clip, const QPoint& at, const QString& text) {
    if (text.isEmpty() || clip.width() <= 0 || clip.height() <= 0) return;
    painter_.save();
    painter_.setClipRect(clip);
    const QRect room(at, QPoint(clip.right(), std::max(clip.bottom(), at.y() + painter_.fontMetrics().height())));
    painter_.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter_.restore();
  }

  QPrinter& printer_;
  const PrintJob& job_;
  PageGeometry page_;
  PrintFonts fonts_;
  KeptWhole kept_;
  QPainter painter_;
  std::vector<PrintSpan> spans_;
  std::vector<QStringList> column_titles_, column_filters_;  // wrapped, by column
  std::vector<std::vector<QStringList>> cells_;              // wrapped, by row and column
  std::vector<int> row_lines_;                               // lines of each row
  std::vector<std::vector<RowPiece>> pages_;
  int row_line_height_ = 0;
  int footer_reserve_ = 0;
  bool has_filter_ = false;
  int page_number_ = 0;
};

}  // namespace

namespace {

// Column ids of the grids (element_grid_model.h has their titles).
constexpr int kNameColumn = 0;
constexpr int kCommentColumn = 4;

// Whether a grid's column holds free text: what an operator writes in
// words, a booking's name and a comment. The other columns name or
// measure a thing: a tuner, a preset, a frequency with its unit, an
// antenna, a filter, a schedule line, the next run's date and time.
bool HoldsFreeText(GridKind kind, int column_id) {
  return column_id == kCommentColumn || (kind == GridKind::kBookings && column_id == kNameColumn);
}

}  // namespace

PrintJob PrintJobOfGrid(const TGridView& grid, const QString& title, int lines_per_row) {
  PrintJob job;
  job.title = title;
  job.lines_per_row = lines_per_row;
  for (int position = 0; position < grid.ColumnCount(); ++position) {
    PrintColumn column{grid.ColumnTitleAt(position), grid.ColumnWidthAt(position), {},
                       !HoldsFreeText(grid.Kind(), grid.ColumnIdAt(position))};
    if (std::optional<std::string> filter = grid.FilterAt(position)) {
      column.filter = QStringLiteral("(=") + QString::fromStdString(*filter) + ")";
    }
    job.columns.push_back(column);
  }
  for (int row = 0; row < grid.RowCount(); ++row) {
    std::vector<QString> cells;
    for (int position = 0; position < grid.ColumnCount(); ++position) {
      cells.push_back(QString::fromStdString(grid.CellTextAt(row, position)));
    }
    job.rows.push_back(std::move(cells));
  }
  return job;
}

namespace {

// Widens the columns that get less than they need with room taken from
// those that get more: each short column gains the same fraction of what
// it lacks, each roomy one gives the same fraction of its spare room (the
// gains rounded down, the losses up: the total never grows).
void GiveColumnsTheirNeeds(std::vector<long long>& shares, const std::vector<long long>& needs) {
  long long lacking = 0, spare = 0;
  for (size_t i = 0; i < shares.size(); ++i) {
    if (shares[i] < needs[i]) lacking += needs[i] - shares[i];
    if (shares[i] > needs[i]) spare += shares[i] - needs[i];
  }
  if (lacking == 0 || spare == 0) return;
  const long long moved = std::min(lacking, spare);
  for (size_t i = 0; i < shares.size(); ++i) {
    if (shares[i] < needs[i]) {
      shares[i] += (needs[i] - shares[i]) * moved / lacking;
    } else if (shares[i] > needs[i]) {
      const long long room = shares[i] - needs[i];
      shares[i] -= (room * moved + spare - 1) / spare;
    }
  }
}

}  // namespace

std::vector<PrintSpan> PrintColumnSpans(const std::vector<int>& widths, int left, int printable_width,
                                        const std::vector<int>& needs) {
  const long long sum = std::accumulate(widths.begin(), widths.end(), 0LL);
  std::vector<long long> shares;
  std::vector<long long> wanted;
  for (size_t i = 0; i < widths.size(); ++i) {
    // Columns all resized to nothing still print: they share the width.
    shares.push_back(sum > 0 ? static_cast<long long>(widths[i]) * printable_width / sum
                             : printable_width / static_cast<long long>(widths.size()));
    // A column resized to nothing needs nothing.
    const bool hidden = sum > 0 && widths[i] <= 0;
    wanted.push_back(i < needs.size() && !hidden ? std::max(0, needs[i]) : 0);
  }
  GiveColumnsTheirNeeds(shares, wanted);
  std::vector<PrintSpan> spans;
  int x = left;
  for (long long share : shares) {
    spans.push_back({x, x + static_cast<int>(share)});
    x = spans.back().right;
  }
  return spans;
}

namespace {

// Whether every column gets the room of its widest run on the printer's
// page as it is set, with the rows at `point_size` (0: the print font's).
bool RunsFit(QPrinter& printer, const std::vector<ColumnRuns>& runs, const PrintJob& job, const TSettings& settings,
             double point_size) {
  const PageGeometry page(printer, settings);
  if (page.PrintableWidth() <= 0) return false;
  const std::vector<int> needs = ColumnNeeds(runs, PrintFonts(settings, point_size), printer, page.cell_spacing);
  const std::vector<PrintSpan> spans = PrintColumnSpans(ScreenWidths(job), 0, page.PrintableWidth(), needs);
  for (size_t i = 0; i < spans.size(); ++i) {
    // A column resized to nothing on screen needs nothing.
    if (spans[i].right - spans[i].left < needs[i] && job.columns[i].width > 0) return false;
  }
  return true;
}

// The largest row size, from the print font's own down to the smallest
// legible one, at which the runs fit the page as it is set; none when
// even the smallest is too large.
std::optional<double> LargestSizeThatFits(QPrinter& printer, const std::vector<ColumnRuns>& runs,
                                          const PrintJob& job, const TSettings& settings) {
  if (RunsFit(printer, runs, job, settings, 0)) return 0.0;
  const double own = ToQFont(settings.FPrintFont).pointSizeF();
  for (double size = std::floor(own / kPointSizeStep) * kPointSizeStep; size >= kSmallestRowPointSize;
       size -= kPointSizeStep) {
    if (size < own && RunsFit(printer, runs, job, settings, size)) return size;
  }
  return std::nullopt;
}

struct PageChoice {
  KeptWhole kept;
  QPageLayout::Orientation orientation;
  double row_point_size;  // 0: the print font's own
};

// Where the texts of every column fit with as much kept whole as can be:
// first every run (names and values with their units on one line), else
// every word. Each on the page as set with the rows at the print font's
// size or smaller (down to the smallest legible size), else on a portrait
// page turned to landscape, again as large as they fit. None when not even
// the words fit: words too wide for their column then break inside.
std::optional<PageChoice> PageForWholeRuns(QPrinter& printer, const PrintJob& job, const TSettings& settings) {
  const QPageLayout::Orientation set = printer.pageLayout().orientation();
  std::vector<QPageLayout::Orientation> tried{set};
  if (set == QPageLayout::Portrait) tried.push_back(QPageLayout::Landscape);
  std::optional<PageChoice> choice;
  for (KeptWhole kept : {KeptWhole::kRuns, KeptWhole::kWords}) {
    const std::vector<ColumnRuns> runs = RunsByColumn(job, kept);
    for (QPageLayout::Orientation orientation : tried) {
      printer.setPageOrientation(orientation);
      if (std::optional<double> size = LargestSizeThatFits(printer, runs, job, settings)) {
        choice = PageChoice{kept, orientation, *size};
        break;
      }
    }
    if (choice) break;
  }
  printer.setPageOrientation(set);
  return choice;
}

}  // namespace

// Margins or fonts that leave no room for a row on the page as set are the
// operator's to mend: the page is not turned nor the type shrunk for them.
QString PrintJobOn(QPrinter& printer, const PrintJob& job, const TSettings& settings, const QString& date_text) {
  const QPageLayout::Orientation as_set = printer.pageLayout().orientation();
  ListPages pages_as_set(printer, job, settings, 0, KeptWhole::kWords);
  const QString problem = pages_as_set.CheckPage();
  if (!problem.isEmpty()) return problem;
  if (const std::optional<PageChoice> choice = PageForWholeRuns(printer, job, settings)) {
    printer.setPageOrientation(choice->orientation);
    ListPages pages(printer, job, settings, choice->row_point_size, choice->kept);
    // A page turned for the runs may not hold a row that the page as set
    // holds: then they break instead.
    if (pages.CheckPage().isEmpty()) return pages.Draw(date_text);
    printer.setPageOrientation(as_set);
  }
  return pages_as_set.Draw(date_text);
}

// ---- the menu commands ----

ListPrinter::ListPrinter(ClientContext& context, QWidget* window)
    : QObject(window), context_(context), window_(window) {
  setObjectName("ListPrinter");
  choose_printer = [this](QPrinter& printer) { return RunPrintDialog(printer); };
}

QString ListPrinter::NoPrinterText() {
  return QStringLiteral("Es ist kein Standarddrucker eingerichtet. Gedruckt werden kann nur in eine Datei (PDF).");
}

bool ListPrinter::RunPrintDialog(QPrinter& printer) {
  QPrintDialog dialog(&printer, window_);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  // The dialog offers the home folder for a file each time: the folder of
  // the last file printed to stands there instead. Its file field is the
  // line edit Qt's print dialog names "filename"; the printer chosen stays.
  if (!file_folder_.isEmpty()) {
    if (auto* file_field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) {
      file_field->setText(QDir(file_folder_).filePath(printer.docName() + QStringLiteral(".pdf")));
    }
  }
  return dialog.exec() == QDialog::Accepted;
}

void ListPrinter::Print(const PrintJob& job) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(job.title);
  {
    auto hold = context_.link.HoldPushes();
    if (QPrinterInfo::defaultPrinter().isNull()) context_.prompts.Warn(NoPrinterText());
    if (!choose_printer(printer)) return;
  }
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    file_folder_ = QFileInfo(printer.outputFileName()).absolutePath();
  }
  const QString date_text = QString::fromStdString(DefaultFormatSettings().DateTimeToText(Now()));
  const QString problem = PrintJobOn(printer, job, context_.settings, date_text);
  if (!problem.isEmpty()) context_.prompts.Warn(problem);
}

void ListPrinter::PageSetup() {
  PageSetupDialog dialog(context_.settings, window_);
  dialog.setWindowModality(Qt::WindowModal);
  auto hold = context_.link.HoldPushes();
  if (dialog.exec() == QDialog::Accepted) dialog.StoreInto(context_.settings);
}

}  // namespace korvane
