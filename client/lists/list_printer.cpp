#include "client/lists/list_printer.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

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
    filter.setPointSize(std::max(1, rows.pointSize() - 2));
  }
};

int TextHeight(const QFont& font, QPrinter& printer) { return QFontMetrics(font, &printer).height(); }

// Draws the pages of one job.
class ListPages {
 public:
  ListPages(QPrinter& printer, const PrintJob& job, const TSettings& settings)
      : printer_(printer), job_(job), page_(printer, settings), fonts_(settings) {
    row_line_height_ = TextHeight(fonts_.rows, printer);
    row_height_ = job.lines_per_row * row_line_height_ + 2 * page_.cell_spacing;
    footer_reserve_ = TextHeight(fonts_.footer, printer) + page_.line_spacing;
    has_filter_ = std::any_of(job.columns.begin(), job.columns.end(), [](const PrintColumn& c) { return !c.filter.isEmpty(); });
  }

  // Why nothing can be printed; empty when the pages can be drawn.
  QString Check() {
    if (job_.columns.empty()) return QStringLiteral("Die Liste hat keine Spalten.");
    if (page_.PrintableWidth() <= 0) return TooLargeText();
    std::vector<int> widths;
    for (const PrintColumn& column : job_.columns) widths.push_back(std::max(0, column.width));
    spans_ = PrintColumnSpans(widths, page_.left, page_.PrintableWidth());
    rows_per_page_ = (page_.height - HeadHeight() - page_.bottom - footer_reserve_) / row_height_;
    if (rows_per_page_ <= 0) return TooLargeText();
    return {};
  }

  // Expects Check() to have passed.
  QString Draw(const QString& date_text) {
    const int row_count = std::max<int>(1, static_cast<int>(job_.rows.size()));
    page_count_ = (row_count + rows_per_page_ - 1) / rows_per_page_;
    printer_.setDocName(job_.title);
    if (!painter_.begin(&printer_)) return QStringLiteral("Der Drucker konnte nicht geöffnet werden.");
    QPen pen(Qt::black);
    pen.setWidth(3);
    painter_.setPen(pen);
    page_number_ = 1;
    int y = PageHead(job_.title);
    for (int s = 0; s < row_count; ++s) {
      if (s > 0 && s % rows_per_page_ == 0) {
        PageFooter(date_text);
        printer_.newPage();
        ++page_number_;
        y = PageHead(job_.title + QStringLiteral(" (Fortsetzung)"));
      }
      DrawRow(y, s < static_cast<int>(job_.rows.size()) ? &job_.rows[static_cast<size_t>(s)] : nullptr);
      y += row_height_;
    }
    PageFooter(date_text);
    painter_.end();
    return {};
  }

 private:
  int TitleBoxBottom() const { return page_.top + 2 * page_.head_spacing + TextHeight(fonts_.header, printer_); }
  int TitleLineTop() const { return TitleBoxBottom() + page_.title_gap; }
  int TitleLineBottom() const { return TitleLineTop() + TextHeight(fonts_.bold, printer_) + page_.line_spacing; }
  int FilterLineBottom() const { return TitleLineBottom() + TextHeight(fonts_.filter, printer_); }
  // Where the rows begin.
  int HeadHeight() const { return (has_filter_ ? FilterLineBottom() : TitleLineBottom()) + page_.line_spacing; }

  // The title box, the column titles and the filter line; returns where
  // the rows begin.
  int PageHead(const QString& title) {
    painter_.setFont(fonts_.header);
    painter_.setBrush(QColor(0xC0, 0xC0, 0xC0));
    const QRect box(QPoint(page_.left, page_.top), QPoint(page_.width - page_.right, TitleBoxBottom()));
    painter_.drawRect(box);
    const int title_width = painter_.fontMetrics().horizontalAdvance(title);
    const QRect inner = box.adjusted(page_.head_spacing, page_.head_spacing, -page_.head_spacing, -page_.head_spacing);
    const QRect title_rect(box.left() + (box.width() - title_width) / 2, box.top() + page_.head_spacing, title_width,
                           TextHeight(fonts_.header, printer_));
    DrawClipped(title_rect.intersected(inner), title_rect.topLeft(), title);
    painter_.setBrush(Qt::NoBrush);

    painter_.setFont(fonts_.bold);
    const int top = TitleLineTop();
    const int bottom = TitleLineBottom();
    for (size_t i = 0; i < spans_.size(); ++i) {
      const PrintSpan& span = spans_[i];
      DrawClipped(QRect(span.left + page_.cell_spacing, top, span.right - span.left - 2 * page_.cell_spacing, bottom - top),
                  QPoint(span.left + page_.cell_spacing, top + page_.line_spacing), job_.columns[i].title);
      if (i > 0) painter_.drawLine(span.left, top, span.left, bottom + page_.line_spacing);
    }
    int last_bottom = bottom;
    if (has_filter_) {
      painter_.setFont(fonts_.filter);
      const int filter_top = bottom;
      last_bottom = FilterLineBottom();
      for (size_t i = 0; i < spans_.size(); ++i) {
        const PrintSpan& span = spans_[i];
        DrawClipped(QRect(span.left + page_.cell_spacing, filter_top, span.right - span.left - 2 * page_.cell_spacing,
                          last_bottom - filter_top),
                    QPoint(span.left + page_.cell_spacing, filter_top), job_.columns[i].filter);
        if (i > 0) painter_.drawLine(span.left, filter_top, span.left, last_bottom + page_.line_spacing);
      }
    }
    painter_.setFont(fonts_.rows);
    return last_bottom + page_.line_spacing;
  }

  void PageFooter(const QString& date_text) {
    painter_.setFont(fonts_.footer);
    const int height = painter_.fontMetrics().height();
    const QRect line(QPoint(page_.left, page_.height - page_.bottom - height),
                     QPoint(page_.width - page_.right, page_.height - page_.bottom));
    painter_.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, date_text);
    const QString number = QStringLiteral("Seite %1 von %2").arg(page_number_).arg(page_count_);
    painter_.drawText(line, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, number);
    painter_.setFont(fonts_.rows);
  }

  // A line above the row, the cells' lines, a line left of every column
  // but the first. The empty row of an empty list has lines only.
  void DrawRow(int top, const std::vector<QString>* cells) {
    const int bottom = top + row_height_;
    painter_.drawLine(spans_.front().left, top, spans_.back().right, top);
    for (size_t i = 0; i < spans_.size(); ++i) {
      const PrintSpan& span = spans_[i];
      if (cells && i < cells->size()) {
        const QStringList lines = (*cells)[i].split(QChar('\r'));
        for (int k = 0; k < lines.size(); ++k) {
          const QPoint at(span.left + page_.cell_spacing, top + page_.cell_spacing + k * row_line_height_);
          if (at.y() >= bottom) break;
          const QRect clip(QPoint(span.left + page_.cell_spacing, top + page_.cell_spacing),
                           QPoint(span.right - page_.cell_spacing, bottom));
          DrawClipped(clip, at, lines[k]);
        }
      }
      if (i > 0) painter_.drawLine(span.left, top, span.left, bottom);
    }
  }

  // One line of text with its top left corner at `at`, cut off at `clip`.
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
  int row_line_height_ = 0;
  int row_height_ = 0;
  int footer_reserve_ = 0;
  bool has_filter_ = false;
  int rows_per_page_ = 0;
  int page_count_ = 0;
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
  for (int row = 0; row < static_cast<int>(grid.Rows().size()); ++row) {
    std::vector<QString> cells;
    for (int position = 0; position < grid.ColumnCount(); ++position) {
      cells.push_back(QString::fromStdString(grid.CellTextAt(row, position)));
    }
    job.rows.push_back(std::move(cells));
  }
  return job;
}

std::vector<PrintSpan> PrintColumnSpans(const std::vector<int>& widths, int left, int printable_width) {
  const long long sum = std::accumulate(widths.begin(), widths.end(), 0LL);
  std::vector<PrintSpan> spans;
  int x = left;
  for (int width : widths) {
    // Columns all resized to nothing still print: they share the width.
    const long long share = sum > 0 ? static_cast<long long>(width) * printable_width / sum
                                    : printable_width / static_cast<long long>(widths.size());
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
