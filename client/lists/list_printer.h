#pragma once
// Printing the shown list ("Liste Drucken...", Ctrl+P) and the page margins
// ("Seite einrichten...").
//
// A printed list is a table: a grey title box on every page, the column
// titles in the grid's column order with the grid's widths scaled to the
// page, a line with the filters in force, one table row per grid row (as
// sorted and filtered on screen) with a line under the last row of each
// page, and a footer with the print time and
// "Seite <p> von <n>". Pages after the first carry the title with
// " (Fortsetzung)". The margins come from the settings (1/100 mm).
// Nothing is cut off: a text too wide for its column wraps within its row
// (or head line), which grows, and a row taller than a page goes on over
// the next page. What reads as one stays on one line (print_line_breaks.h):
// in the columns of values (a tuner's or preset's name, a frequency with
// its unit, a schedule line) each line of a cell, in free text (a
// booking's name, a comment) each word. Every column is at least as wide
// as its widest such run: where the page cannot hold that, the rows are
// printed smaller (down to 6 pt), and where that is not enough a portrait
// page is turned to landscape. Where not even that holds the runs, the
// same is done for the words alone, and a run breaks between its words;
// only a word that no page holds breaks inside.
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "client/core/client_settings.h"

class QPrinter;
class QWidget;

namespace korvane {

class ClientContext;
class TGridView;

struct PrintColumn {
  QString title;
  int width = 0;   // on screen; only the proportions count
  QString filter;  // "(=<text>)" under an active filter box, else empty
  // Values: each line of a cell (and the filter) reads as one and is kept
  // on one line while the page can hold it; else free text, which breaks
  // between words.
  bool values = false;
};

// What is printed: a snapshot of the list as the grid shows it.
struct PrintJob {
  QString title;
  int lines_per_row = 1;
  std::vector<PrintColumn> columns;        // in display order
  std::vector<std::vector<QString>> rows;  // cell texts by column; lines separated by "\r"
};

// The job of a grid: its header in display order, its filters and its rows.
// Every column holds values but the free texts: a booking's name and the
// comments of both lists.
PrintJob PrintJobOfGrid(const TGridView& grid, const QString& title, int lines_per_row);

// The left and right edge of each column on paper: widths scaled to the
// printable width (each truncated). When all widths are 0 the columns share
// the width equally.
//
// `needs` (by column, optional): the room each column needs for its widest
// run. A column that gets less is widened at the cost of those with room
// to spare beyond their own needs, as far as that room goes, so that words
// stay whole where the page allows; a column resized to nothing on screen
// stays so.
struct PrintSpan {
  int left = 0;
  int right = 0;
};
std::vector<PrintSpan> PrintColumnSpans(const std::vector<int>& widths, int left, int printable_width,
                                        const std::vector<int>& needs = {});

// Prints the job on the printer, at the print font's size or smaller and
// turned to landscape where the runs need it (the printer keeps the
// orientation it printed with). Returns an empty text when it printed,
// else why it printed nothing (no row fits on a page, the margins are wider
// than the page, the printer cannot be opened); the page is not turned
// nor the type shrunk for margins or fonts that leave no room for a row.
QString PrintJobOn(QPrinter& printer, const PrintJob& job, const TSettings& settings, const QString& date_text);

// The two menu commands.
class ListPrinter : public QObject {
  Q_OBJECT

 public:
  ListPrinter(ClientContext& context, QWidget* window);

  // Lets the operator choose the printer (print to file offered, in the
  // folder printed to last in this session; a warning first when the
  // system has no default printer) and prints the job.
  void Print(const PrintJob& job);
  // The four margins in a small dialog; OK stores them in the settings.
  void PageSetup();

  // How the printer is chosen: by default the print dialog. False: cancelled.
  std::function<bool(QPrinter&)> choose_printer;

  static QString NoPrinterText();

 private:
  bool RunPrintDialog(QPrinter& printer);

  ClientContext& context_;
  QWidget* window_;
  QString file_folder_;  // of the last file printed to; empty before the first
};

}  // namespace korvane
