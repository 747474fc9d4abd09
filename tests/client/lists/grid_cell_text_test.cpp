// What the element grids write into their cells: a text too wide for its
// cell ends in an ellipsis, never cut without a sign; the columns that the
// operator never sized take the width of their contents when the grid
// first shows rows, as far as the grid's width allows; widths the operator
// set stay.
#include "client/lists/element_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/lists/grid_cell_delegate.h"
#include "model/global_lists.h"
#include "model/model_side.h"
#include "model/preset.h"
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

  TGridView& Open(int width, bool widths_stored) {
    grid = std::make_unique<TGridView>(GridKind::kPresets, context);
    GridHeaderSettings header;
    header.widths_stored = widths_stored;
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
  GridHeaderSettings header;
  header.widths_stored = false;
  grid->LoadHeader(header);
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

}  // namespace
}  // namespace korvane
