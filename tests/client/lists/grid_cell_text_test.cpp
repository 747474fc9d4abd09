// What the element grids write into their cells: a text too wide for its
// cell ends in an ellipsis, never cut without a sign; the columns that the
// operator never sized take the width of their contents when the grid
// first shows rows, as far as the grid's width allows; widths the operator
// set stay.
#include "client/lists/element_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/lists/grid_cell_delegate.h"
#include "client/core/grid_sorting.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/model_side.h"
#include "model/preset.h"
#include "tests/client/support/grid_pixels.h"
#include "tests/client/support/local_elements.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/text_recorder.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

constexpr int kAntenna = 2;  // the preset column "Antenne"
const QString kSatelliteAntenna = QStringLiteral("9750 MHz/BPSK");
const QString kLongComment = QStringLiteral("Empfang über die Schüssel auf dem Dach des Funkhauses, Ausrichtung Ost");

TEST(ColumnWidthsWithin, NarrowColumnsKeepTheirWidthWideOnesShareTheRest) {
  struct Case {
    std::vector<int> wanted;
    int room;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{50, 80, 120}, 400, {50, 80, 120}},  // all fit: as wanted
      {{50, 80, 120}, 250, {50, 80, 120}},  // exactly
      {{50, 300, 400}, 350, {50, 150, 150}},
      {{50, 300, 100}, 250, {50, 100, 100}},
      {{200, 200}, 100, {50, 50}},
      {{10, 20}, 0, {0, 0}},
      {{}, 100, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnWidthsWithin(c.wanted, c.room), c.expected) << "room " << c.room;
  }
}

class GridCellTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetModelSide(ModelSide::Client);
    CreateLists();
  }
  void TearDown() override {
    grid.reset();
    FreeLists();
  }

  // `widths_set`: the operator sized every column (150 pixels).
  TGridView& Open(int width, bool widths_set, GridKind kind = GridKind::kPresets) {
    grid = std::make_unique<TGridView>(kind, context);
    GridHeaderSettings header;
    for (int id = 0; id < grid->ColumnCount(); ++id) {
      header.columns.push_back({id, widths_set ? std::optional<int>(150) : std::nullopt});
    }
    grid->LoadHeader(header);
    grid->resize(width, 300);
    grid->show();
    QApplication::processEvents();
    return *grid;
  }
  // A satellite preset whose "Antenne" reads "9750 MHz/BPSK".
  void AddSatellitePreset(const std::string& id, const std::string& name, const QString& comment = {}) {
    auto preset = std::dynamic_pointer_cast<TDorvexPreset>(test::AddDorvexPreset(id, name));
    preset->SetValue(TDorvexPreset::kRfLnb, 0);
    preset->SetValue(TDorvexPreset::kRfLoFreq, 9750);
    preset->SetValue(TDorvexPreset::kDemodMode, 0);
    preset->SetText(TElement::kComment, comment.toStdString());
    state.Put(ElementKind::kPreset, preset);
  }
  bool RowsShown(int rows) {
    return test::PumpUntil([&] { return grid->RowCount() == rows; });
  }
  // The text lines the cell paints.
  QStringList Painted(int row, int column_id) {
    QTableView& table = grid->Grid();
    const QModelIndex index = table.model()->index(row, column_id);
    QStyleOptionViewItem option;
    option.rect = table.visualRect(index);
    option.font = table.font();
    option.fontMetrics = QFontMetrics(table.font());
    option.palette = table.palette();
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    test::TextRecorder recorder(table.viewport()->width(), table.viewport()->height());
    QPainter painter(&recorder);
    table.itemDelegate()->paint(&painter, option, index);
    painter.end();
    return recorder.Strings();
  }
  int ContentWidth(const QString& text) const { return QFontMetrics(grid->Grid().font()).horizontalAdvance(text); }
  int TotalWidth() const {
    int total = 0;
    for (int position = 0; position < grid->ColumnCount(); ++position) total += grid->ColumnWidthAt(position);
    return total;
  }

  // Rows come and the grid refreshes after them; the width of "Antenne"
  // then.
  int AntennaWidthAfterRows() {
    bool refreshed = false;
    QObject::connect(grid.get(), &TGridView::ListRefreshed, grid.get(), [&] { refreshed = true; });
    AddSatellitePreset("s1", "Astra", kLongComment);
    AddSatellitePreset("s2", "Hotbird");
    EXPECT_TRUE(test::PumpUntil([&] { return refreshed && grid->RowCount() == 2; }));
    return grid->ColumnWidthAt(kAntenna);
  }

  test::ScriptedLink link;
  TSettings settings;
  test::ScriptedPrompts prompts;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  std::unique_ptr<TGridView> grid;
};

// A text wider than its cell is shortened with an ellipsis: the operator
// sees that there is more. A text that fits is painted whole.
TEST_F(GridCellTextTest, ATextTooWideForItsCellEndsInAnEllipsis) {
  Open(800, true);
  AddSatellitePreset("s1", "Astra");
  ASSERT_TRUE(RowsShown(1));
  QHeaderView& header = grid->Header();

  header.resizeSection(kAntenna, ContentWidth(kSatelliteAntenna) / 2);
  const QStringList cut = Painted(0, kAntenna);
  ASSERT_EQ(cut.size(), 1);
  EXPECT_TRUE(cut[0].endsWith(QChar(0x2026))) << cut[0].toStdString() << " is cut without a sign";
  EXPECT_TRUE(kSatelliteAntenna.startsWith(cut[0].chopped(1))) << cut[0].toStdString();

  header.resizeSection(kAntenna, CellContentWidth(kSatelliteAntenna, QFontMetrics(grid->Grid().font())));
  EXPECT_EQ(Painted(0, kAntenna), QStringList{kSatelliteAntenna});
}

// Without widths of the operator's the first rows size the columns to
// their contents: every text whole, as the window is wide enough.
TEST_F(GridCellTextTest, TheFirstRowsSizeColumnsTheOperatorNeverSizedToTheirContents) {
  Open(1400, false);
  AddSatellitePreset("s1", "Astra", kLongComment);
  state.Put(ElementKind::kPreset, test::AddFeroloPreset("f1", "Morgennachrichten", 9950));
  ASSERT_TRUE(RowsShown(2));
  ASSERT_TRUE(test::PumpUntil([&] { return grid->ColumnWidthAt(kAntenna) > ContentWidth(kSatelliteAntenna); }))
      << "the column keeps " << grid->ColumnWidthAt(kAntenna) << " px";
  for (int row = 0; row < grid->RowCount(); ++row) {
    for (int position = 0; position < grid->ColumnCount(); ++position) {
      const QString text = QString::fromStdString(grid->CellTextAt(row, position));
      EXPECT_EQ(Painted(row, grid->ColumnIdAt(position)), text.isEmpty() ? QStringList{} : QStringList{text})
          << "row " << row << ", position " << position;
    }
  }
  EXPECT_LE(TotalWidth(), grid->Grid().viewport()->width());
}

// A grid whose rows came while it was hidden (another page in front)
// fits its columns when it is first shown.
TEST_F(GridCellTextTest, AGridShownAfterItsRowsCameFitsItsColumnsThen) {
  grid = std::make_unique<TGridView>(GridKind::kPresets, context);
  grid->LoadHeader(GridHeaderSettings{});
  grid->resize(1400, 300);
  AddSatellitePreset("s1", "Astra", kLongComment);
  ASSERT_TRUE(RowsShown(1));
  QApplication::processEvents();
  EXPECT_LT(grid->ColumnWidthAt(kAntenna), ContentWidth(kSatelliteAntenna)) << "sized while hidden";
  grid->show();
  EXPECT_TRUE(test::PumpUntil([&] { return grid->ColumnWidthAt(kAntenna) > ContentWidth(kSatelliteAntenna); }));
  EXPECT_EQ(Painted(0, kAntenna), QStringList{kSatelliteAntenna});
}

// In a window too narrow for all of them the columns stay within it: the
// narrow ones whole, the widest text shortened with its ellipsis.
TEST_F(GridCellTextTest, InANarrowWindowTheFittedColumnsStayWithinIt) {
  Open(600, false);
  AddSatellitePreset("s1", "Astra", kLongComment);
  ASSERT_TRUE(RowsShown(1));
  ASSERT_TRUE(test::PumpUntil([&] { return grid->ColumnWidthAt(kAntenna) > ContentWidth(kSatelliteAntenna); }));
  EXPECT_LE(TotalWidth(), grid->Grid().viewport()->width());
  EXPECT_EQ(Painted(0, kAntenna), QStringList{kSatelliteAntenna});
  const QStringList comment = Painted(0, 4);
  ASSERT_EQ(comment.size(), 1);
  EXPECT_TRUE(comment[0].endsWith(QChar(0x2026))) << comment[0].toStdString();
}

// Widths the operator set stay: those stored in the settings, and one
// dragged before the first rows came.
TEST_F(GridCellTextTest, StoredWidthsStay) {
  Open(1400, true);
  grid->Header().resizeSection(kAntenna, 40);
  EXPECT_EQ(AntennaWidthAfterRows(), 40);
}

TEST_F(GridCellTextTest, AWidthDraggedBeforeTheFirstRowsStays) {
  Open(1400, false);
  grid->Header().resizeSection(kAntenna, 40);
  EXPECT_EQ(AntennaWidthAfterRows(), 40);
}

// ---- row heights ----

// The rows of ink (darker than the grid lines) of a picture between two
// heights, over a range of x: the first and the last; {-1, -1} for none.
std::pair<int, int> InkRows(const QImage& picture, int left, int right, int top, int bottom) {
  int first = -1, last = -1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (qGray(picture.pixel(x, y)) >= 100) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  return {first, last};
}

// A row is as high as its lines in the list font, with a small margin: a
// booking of one run (two lines) is two lines high, a monthly booking
// shows all four of its lines. No glyph touches a grid line: the dots of
// "Ü" stay clear of the line above, descenders of the line below.
TEST_F(GridCellTextTest, RowsAreAsHighAsTheirLinesAndNoGlyphTouchesAGridLine) {
  test::AddBooking("once", {"Name=Einmal", "StartDate=47000", "EndDate=47000", "StartTime=0,25",
                            "EndTime=0,5"});
  test::AddBooking("monthly", {"Name=Monatlich", "StartDate=47000", "EndDate=47400", "StartTime=0,25",
                               "EndTime=0,5", "IntervallType=3", "IntervallMonthlyType=0", "IntervallMonthlyDay=1",
                               "IntervallMonthlyMonths=101010101010"});
  const ElementPtr monthly = FindElement("monthly", Bookings);
  ASSERT_TRUE(monthly);
  const std::string schedule = CellText(*monthly, 1);
  ASSERT_EQ(std::count(schedule.begin(), schedule.end(), '\r'), 3) << schedule;
  Open(1400, false, GridKind::kBookings);
  grid->FilterList();
  ASSERT_TRUE(RowsShown(2));
  const QFontMetrics metrics(grid->Grid().font());
  auto height_of = [&](const std::string& id) { return grid->Grid().rowHeight(test::GridRowOf(*grid, id)); };
  ASSERT_TRUE(test::PumpUntil([&] { return height_of("monthly") >= 4 * metrics.height(); }));
  EXPECT_GE(height_of("once"), 2 * metrics.height());
  EXPECT_LE(height_of("once"), 2 * metrics.lineSpacing() + metrics.height() / 2) << "two lines and a small margin";
  EXPECT_LE(height_of("monthly"), 4 * metrics.lineSpacing() + metrics.height() / 2);
  EXPECT_EQ(Painted(test::GridRowOf(*grid, "monthly"), 1).size(), 4) << "every line of the schedule";

  // The preset grid, one line a row.
  grid.reset();
  settings.FPresetFerolo = 0xFFFFFF;
  test::AddFeroloPreset("a", "Angang");
  test::AddFeroloPreset("b", "Übergang Qualität gjpy");
  test::AddFeroloPreset("c", "Zugang");
  Open(1400, false);
  grid->FilterList();
  ASSERT_TRUE(RowsShown(3));
  QApplication::processEvents();
  const int row = test::GridRowOf(*grid, "b");
  ASSERT_GE(row, 1) << "a row above it";
  EXPECT_LE(grid->Grid().rowHeight(row), metrics.lineSpacing() + metrics.height() / 2);
  const QRect cell = grid->Grid().visualRect(grid->Grid().model()->index(row, 0));
  const QImage picture = grid->Grid().viewport()->grab().toImage();
  // The grid lines lie at cell.top() - 1 and cell.bottom() + 1.
  const auto [ink_top, ink_bottom] = InkRows(picture, cell.left(), cell.right(), cell.top() - 1, cell.bottom() + 1);
  ASSERT_GE(ink_top, 0) << "no text painted";
  EXPECT_GE(ink_top, cell.top() + 1) << "the dots of the Ü touch the line above";
  EXPECT_LE(ink_bottom, cell.bottom() - 1) << "the descenders touch the line below";
}

}  // namespace
}  // namespace korvane
