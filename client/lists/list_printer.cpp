#include "client/lists/list_printer.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "client/core/client_context.h"
#include "client/lists/element_grid.h"
#include "client/lists/page_setup_dialog.h"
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

// The four fonts of a print job; text heights on the printer.
struct PrintFonts {
  QFont header, rows, bold, filter, footer;

  explicit PrintFonts(const TSettings& settings)
      : header(ToQFont(settings.FPrintHeaderFont)),
        rows(ToQFont(settings.FPrintFont)),
        bold(rows),
        filter(rows),
        footer(ToQFont(settings.FPrintFooterFont)) {
    bold.setBold(true);
    bold.setItalic(false);
    filter.setBold(false);
    if (rows.pointSize() > 0) filter.setPointSize(std::max(1, rows.pointSize() - 2));
  }
};

int TextHeight(const QFont& font, QPrinter& printer) { return QFontMetrics(font, &printer).height(); }

// The lines of a text as printed in a room `width` wide: its own lines
// (separated by "\r"), each broken at blanks, or anywhere in a word longer
// than the room. Never fewer than one line. A column without room (one
// resized to nothing on screen) shows nothing, as on screen.
QStringList WrapLines(const QString& text, const QFont& font, QPrinter& printer, int width) {
  if (width <= 0) return {QString()};
  QStringList wrapped;
  for (const QString& own_line : text.split(QChar('\r'))) {
    if (own_line.isEmpty()) {
      wrapped << QString();
      continue;
    }
    QTextLayout layout(own_line, font, &printer);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      QString part = own_line.mid(line.textStart(), line.textLength());
      while (part.endsWith(QChar(' '))) part.chop(1);  // the blank it broke at
      wrapped << part;
    }
    layout.endLayout();
  }
  return wrapped;
}

// The advance of the widest word (between blanks and line ends) of a text.
int WidestWord(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& line : text.split(QChar('\r'))) {
    for (const QString& word : line.split(QChar(' '), Qt::SkipEmptyParts)) {
      widest = std::max(widest, metrics.horizontalAdvance(word));
    }
  }
  return widest;
}

// Draws the pages of one job. A text that does not fit its column wraps
// within its row, which grows; a row taller than a page goes on over the
// next page.
class ListPages {
 public:
  ListPages(QPrinter& printer, const PrintJob& job, const TSettings& settings)
      : printer_(printer), job_(job), page_(printer, settings), fonts_(settings) {
    row_line_height_ = TextHeight(fonts_.rows, printer);
    footer_reserve_ = TextHeight(fonts_.footer, printer) + page_.line_spacing;
    has_filter_ = std::any_of(job.columns.begin(), job.columns.end(), [](const PrintColumn& c) { return !c.filter.isEmpty(); });
  }

  // Why nothing can be printed; empty when the pages can be drawn.
  QString Check() {
    if (job_.columns.empty()) return QStringLiteral("Die Liste hat keine Spalten.");
    if (page_.PrintableWidth() <= 0) return TooLargeText();
    std::vector<int> widths;
    for (const PrintColumn& column : job_.columns) widths.push_back(std::max(0, column.width));
    spans_ = PrintColumnSpans(widths, page_.left, page_.PrintableWidth(), ColumnNeeds());
    WrapHead();
    // A row of the list's own height fits on every page, or nothing prints.
    const int room = std::min(LinesFitting(Head(job_.title).rows_top), LinesFitting(Head(ContinuedTitle()).rows_top));
    if (room < std::max(1, job_.lines_per_row)) return TooLargeText();
    WrapRows();
    Paginate();
    return {};
  }

  // Expects Check() to have passed.
  QString Draw(const QString& date_text) {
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

  // The room each column needs to print its widest word (of its title,
  // its filter and its cells) whole.
  std::vector<int> ColumnNeeds() const {
    const QFontMetrics bold(fonts_.bold, &printer_), filter(fonts_.filter, &printer_), rows(fonts_.rows, &printer_);
    std::vector<int> needs;
    for (size_t i = 0; i < job_.columns.size(); ++i) {
      int widest = std::max(WidestWord(job_.columns[i].title, bold), WidestWord(job_.columns[i].filter, filter));
      for (const std::vector<QString>& cells : job_.rows) {
        if (i < cells.size()) widest = std::max(widest, WidestWord(cells[i], rows));
      }
      // A pixel for the rounding of the advance.
      needs.push_back(widest > 0 ? widest + 2 * page_.cell_spacing + 1 : 0);
    }
    return needs;
  }

  void WrapHead() {
    for (size_t i = 0; i < spans_.size(); ++i) {
      column_titles_.push_back(WrapLines(job_.columns[i].title, fonts_.bold, printer_, CellWidth(spans_[i])));
      column_filters_.push_back(WrapLines(job_.columns[i].filter, fonts_.filter, printer_, CellWidth(spans_[i])));
    }
  }

  static int MostLines(const std::vector<QStringList>& cells) {
    int most = 1;
    for (const QStringList& lines : cells) most = std::max(most, static_cast<int>(lines.size()));
    return most;
  }

  HeadLayout Head(const QString& title) const {
    HeadLayout head;
    head.title_lines = WrapLines(title, fonts_.header, printer_, page_.PrintableWidth() - 2 * page_.head_spacing);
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
        wrapped.push_back(i < cells.size() ? WrapLines(cells[i], fonts_.rows, printer_, CellWidth(spans_[i]))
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

PrintJob PrintJobOfGrid(const TGridView& grid, const QString& title, int lines_per_row) {
  PrintJob job;
  job.title = title;
  job.lines_per_row = lines_per_row;
  for (int position = 0; position < grid.ColumnCount(); ++position) {
    PrintColumn column{grid.ColumnTitleAt(position), grid.ColumnWidthAt(position), {}};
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

QString PrintJobOn(QPrinter& printer, const PrintJob& job, const TSettings& settings, const QString& date_text) {
  ListPages pages(printer, job, settings);
  const QString problem = pages.Check();
  if (!problem.isEmpty()) return problem;
  return pages.Draw(date_text);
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
