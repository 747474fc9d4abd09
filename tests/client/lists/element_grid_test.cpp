// The element grids offscreen over the client's own lists and a scripted
// server: header clicks, drags and settings, the filter boxes, the
// selection following its elements, the keys and the mouse, the pop-up
// menu, deleting by id (also while the server's answer is awaited), the
// cell colours; the rows as shown equal the rules of grid_sorting, and the
// grid follows DeskState in batches: a reload is one reset, a flood of
// changes one re-sort, and the selection stays on its elements.
#include "client/lists/element_grid.h"

#include <QSignalSpy>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/lists/element_grid_model.h"
#include "client/lists/element_grid_proxy.h"
#include "client/lists/filter_strip.h"
#include "client/lists/grid_cell_delegate.h"
#include "client/widgets/widget_helpers.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/model_side.h"
#include "platform/clock.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/local_elements.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using test::ScriptedLink;

// Prompts that run something while the question is open (a push arriving
// behind the box) before they answer.
class PromptsWithPush : public test::ScriptedPrompts {
 public:
  // Runs before the scripted answer, so a test can change the desk state while the yes/no question
  // is still open; by default it does nothing.
  std::function<void()> while_asking = [] {};
  PromptAnswer AskYesNo(const QString& text) override {
    while_asking();
    return ScriptedPrompts::AskYesNo(text);
  }
};

// Builds one mouse event at a point in the target's own coordinates and sends it synchronously. A
// release reports no buttons still held, while a press or double click reports the given button as
// held.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button) {
  QMouseEvent event(type, at, target->mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}
// A click is a press and a release at the same point, with no double-click event between them.
void Click(QWidget* target, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(target, QEvent::MouseButtonPress, at, button);
  SendMouse(target, QEvent::MouseButtonRelease, at, button);
}
// Only a key press is sent, without a matching release.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
}

class ElementGridTest : public ::testing::Test {
 protected:
  // Sets the client side and creates the lists before each test. The responder answers only
  // deletions: the id in refused_id gets a refusal with code 407, and every other deletion
  // succeeds. Any other command gets no scripted reply.
  void SetUp() override {
    SetModelSide(ModelSide::Client);
    CreateLists();
    link.responder = [this](const ScriptedLink::Request& request) -> std::optional<Reply> {
      if (request.command == vocab::kCmdDel) {
        const std::string id = request.items.Value(vocab::kKeyObjectId);
        if (id == refused_id) return ScriptedLink::Refused(407, "element in use");
        return ScriptedLink::Ok();
      }
      return std::nullopt;
    };
  }
  // The grid is destroyed before FreeLists runs, while the lists it was built over still exist.
  void TearDown() override {
    grid.reset();
    FreeLists();
  }

  // Replaces any grid opened earlier in the same test. Sorting and filtering once, then pumping
  // the event queue, leaves the rows settled before a test reads them.
  TGridView& Open(GridKind kind) {
    grid = std::make_unique<TGridView>(kind, context);
    grid->resize(700, 400);
    grid->show();
    grid->ResortList();
    grid->FilterList();
    QApplication::processEvents();
    return *grid;
  }
  // Ids of the rows in shown order, which is after sorting and filtering.
  std::vector<std::string> RowIds() const {
    std::vector<std::string> ids;
    for (const ElementPtr& element : grid->Rows()) ids.push_back(element->Id());
    return ids;
  }
  // An element put into the client's list is announced, as the push
  // handler does.
  void Announce(const ElementPtr& element) { state.Put(KindOf(*element), element); }
  // Comma-joined ids in the order SelectedElements gives them; empty when nothing is selected.
  std::string SelectedIds() const {
    std::string ids;
    for (const ElementPtr& element : grid->SelectedElements()) ids += (ids.empty() ? "" : ",") + element->Id();
    return ids;
  }
  // The current index is moved with NoUpdate, so the selection is not touched yet. ClearAndSelect
  // then spans every column from the first to the last row, so whole rows are selected. For
  // example, SelectRows(1, 3) on five rows selects rows 1 to 3 and makes row 1 current.
  void SelectRows(int first, int last) {
    QItemSelectionModel& selection = *grid->Grid().selectionModel();
    auto* model = grid->Grid().model();
    selection.setCurrentIndex(model->index(first, 0), QItemSelectionModel::NoUpdate);
    selection.select(QItemSelection(model->index(first, 0), model->index(last, model->columnCount() - 1)),
                     QItemSelectionModel::ClearAndSelect);
  }
  // Clicks the middle of a section given by its logical index, in header viewport coordinates, so
  // moved or scrolled sections are still hit.
  void ClickSection(int logical) {
    QHeaderView& header = grid->Header();
    const QPoint at(header.sectionViewportPosition(logical) + header.sectionSize(logical) / 2, header.height() / 2);
    Click(header.viewport(), at);
  }
  // The operator picks an item in the filter box at a position (after the
  // list was opened, which collects its items).
  void PickFilter(int position, const QString& text) {
    // The box is told it is about to pop up so that it collects its items first; findText then
    // fails the test when the text is missing.
    FilterCombo* box = grid->Filters().Box(position);
    emit box->AboutToPopup();
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // In Qt, setCurrentIndex alone does not emit activated, so the signal is emitted here as a
    // pick by the operator would emit it.
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Centre of a cell in viewport coordinates, which is the space the mouse helpers send their
  // events in.
  QPoint RowPoint(int row, int column = 0) const {
    return grid->Grid().visualRect(grid->Grid().model()->index(row, column)).center();
  }
  // grab paints the viewport anew, so the picture shows the current rows and settings.
  QImage Picture() const { return grid->Grid().viewport()->grab().toImage(); }
  // The colour a row shows near the lower right corner of its first cell,
  // away from its text.
  QColor RowColor(const QImage& picture, int row) const {
    const QRect cell = grid->Grid().visualRect(grid->Grid().model()->index(row, 0));
    return picture.pixelColor(cell.right() - 3, cell.bottom() - 2);
  }

  ScriptedLink link;
  TSettings settings;
  PromptsWithPush prompts;
  DeskState state;
  // The context takes the four members declared above it, so they already exist when it is built.
  ClientContext context{link, state, settings, prompts};
  std::unique_ptr<TGridView> grid;
  // Id that the responder refuses to delete; empty until a test sets it.
  std::string refused_id;
};

// Checks the object names of the panel, grid, header, filter strip, boxes and delete action, the
// six booking column titles in order, and that every filter box starts on "Aus".
TEST_F(ElementGridTest, ControlsCarryTheirNamesAndTitles) {
  Open(GridKind::kBookings);
  EXPECT_EQ(grid->objectName(), "pnlBookings");
  EXPECT_EQ(grid->Grid().objectName(), "sgBookings");
  EXPECT_EQ(grid->Header().objectName(), "hcBookings");
  EXPECT_EQ(grid->Filters().objectName(), "pnlBookingsFilter");
  for (int n = 0; n < 6; ++n) {
    auto* box = grid->findChild<QComboBox*>(QStringLiteral("cbBookingFilter%1").arg(n));
    ASSERT_TRUE(box) << n;
    EXPECT_EQ(box->currentText(), "Aus");
  }
  QStringList titles;
  for (int position = 0; position < 6; ++position) titles << grid->ColumnTitleAt(position);
  EXPECT_EQ(titles.join("|").toStdString(), "Name|Beginn/Ende|Tuner|Preset|Bemerkung|Nächste Ausführung");
  EXPECT_TRUE(grid->findChild<QAction*>("pmBookingFunctionDelete"));

  // Opening again replaces the booking grid. The preset grid has five columns and boxes, so
  // cbPresetFilter5 must not exist.
  Open(GridKind::kPresets);
  EXPECT_EQ(grid->Grid().objectName(), "sgPresets");
  EXPECT_EQ(grid->Header().objectName(), "hcPresets");
  EXPECT_EQ(grid->Filters().objectName(), "pnlPresetsFilter");
  EXPECT_TRUE(grid->findChild<QComboBox*>("cbPresetFilter4"));
  titles.clear();
  for (int position = 0; position < 5; ++position) titles << grid->ColumnTitleAt(position);
  EXPECT_EQ(titles.join("|").toStdString(), "Name|Frequenz|Antenne|IF/MPX|Bemerkung");
  EXPECT_FALSE(grid->findChild<QComboBox*>("cbPresetFilter5"));
  EXPECT_TRUE(grid->findChild<QAction*>("pmPresetFunctionDelete"));
}

// No blank row stands in for an empty list: it would look like an element
// without a name.
TEST_F(ElementGridTest, AnEmptyListAndAListFilteredEmptyShowNoRow) {
  Open(GridKind::kPresets);
  EXPECT_EQ(grid->RowCount(), 0);
  EXPECT_FALSE(grid->CurrentElement());
  // Elements added after opening reach the grid only through the announcement; FilterList then
  // shows them.
  Announce(test::AddFeroloPreset("p1", "Eins", 9000, 1));
  Announce(test::AddFeroloPreset("p2", "Zwei", 9000, 2));
  grid->FilterList();
  EXPECT_EQ(grid->RowCount(), 2);
  PickFilter(0, "Eins");
  EXPECT_EQ(RowIds(), std::vector<std::string>{"p1"});
  PickFilter(2, "Antenne B");  // Eins is on antenna A
  EXPECT_TRUE(grid->Rows().empty());
  EXPECT_EQ(grid->RowCount(), 0);
  // Asking for a cell of a row that does not exist gives an empty text.
  EXPECT_EQ(grid->CellTextAt(0, 0), "");
}

TEST_F(ElementGridTest, HeaderClicksSortUpThenDownAndTheSelectionStaysOnItsElement) {
  test::AddFeroloPreset("p1", "Cora", 10170, 2);
  test::AddFeroloPreset("p2", "anna", 8750, 1);
  test::AddFeroloPreset("p3", "Berta", 9060, 3);
  Open(GridKind::kPresets);
  // The name sort ignores case: anna, Berta, Cora.
  EXPECT_EQ(RowIds(), (std::vector<std::string>{"p2", "p3", "p1"})) << "by name ascending at start";
  SelectRows(2, 2);  // Cora
  ASSERT_EQ(SelectedIds(), "p1");

  // Ascending frequency gives the same order as the names here, so only the second click shows a
  // change.
  ClickSection(1);  // Frequenz: 87,50 < 90,60 < 101,70
  EXPECT_EQ(RowIds(), (std::vector<std::string>{"p2", "p3", "p1"}));
  EXPECT_EQ(grid->Header().sortIndicatorSection(), 1);
  EXPECT_EQ(grid->Header().sortIndicatorOrder(), Qt::AscendingOrder);
  ClickSection(1);
  // A second click on the same section turns the order to descending.
  EXPECT_EQ(RowIds(), (std::vector<std::string>{"p1", "p3", "p2"}));
  EXPECT_EQ(grid->Header().sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(SelectedIds(), "p1");
  EXPECT_EQ(grid->Grid().currentIndex().row(), 0) << "the current row moved with Cora";

  // The fourth arguments 1, 2 and 3 belong to p2, p1 and p3, which gives this order.
  ClickSection(2);  // another section takes the mark, ascending
  EXPECT_EQ(grid->Header().sortIndicatorSection(), 2);
  EXPECT_EQ(grid->Header().sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(RowIds(), (std::vector<std::string>{"p2", "p1", "p3"}));
  EXPECT_EQ(grid->CurrentElement()->Id(), "p1");
}

TEST_F(ElementGridTest, FilterBoxesOfferTheColumnTextsTurnRedAndKeepTheSelection) {
  test::AddFeroloPreset("p1", "Morgen", 9000, 1, 1, "Info");
  test::AddFeroloPreset("p2", "Mittag", 9000, 2, 1, "info");
  test::AddFeroloPreset("p3", "Abend", 9000, 1, 1, "Musik");
  Open(GridKind::kPresets);
  SelectRows(2, 2);  // Morgen
  // Position 4 is the comment column ("Bemerkung").
  FilterCombo* box = grid->Filters().Box(4);
  emit box->AboutToPopup();
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  // "Info" and "info" become one entry; "Aus" comes first.
  EXPECT_EQ(items.join("|").toStdString(), "Aus|info|Musik") << "each text once, without regard to case";

  PickFilter(4, "info");
  // The filter keeps both spellings. Mittag sorts before Morgen by name, so Morgen moves from row
  // 2 to row 1.
  EXPECT_EQ(RowIds(), (std::vector<std::string>{"p2", "p1"}));
  // A box with a chosen text paints its text red; back on "Aus" it paints it black.
  EXPECT_EQ(box->palette().color(QPalette::ButtonText), QColor(Qt::red));
  EXPECT_EQ(SelectedIds(), "p1") << "the selection stays on Morgen, now in row 1";
  EXPECT_EQ(grid->Grid().currentIndex().row(), 1);

  PickFilter(4, "Aus");
  EXPECT_EQ(RowIds().size(), 3u);
  EXPECT_EQ(box->palette().color(QPalette::ButtonText), QColor(Qt::black));
  EXPECT_EQ(SelectedIds(), "p1");
}

TEST_F(ElementGridTest, AChosenFilterTextSurvivesARefillOfTheBox) {
  test::AddFeroloPreset("p1", "Morgen", 9000, 1, 1, "Kultur");
  test::AddFeroloPreset("p2", "Mittag", 9000, 1, 1, "Wetter");
  Open(GridKind::kPresets);
  PickFilter(4, "Wetter");
  // The comment of p0 enters the box ahead of "Wetter" and shifts its index. The box must still
  // show "Wetter" after the refill.
  Announce(test::AddFeroloPreset("p0", "Nacht", 9000, 1, 1, "Info"));  // sorts before the chosen text
  grid->FilterList();
  FilterCombo* box = grid->Filters().Box(4);
  emit box->AboutToPopup();
  EXPECT_EQ(box->currentText(), "Wetter");
  EXPECT_EQ(RowIds(), std::vector<std::string>{"p2"});

  // No element shows the text any more: the box says "Aus" and so do the rows.
  FindElement("p2", Presets)->SetText(TElement::kComment, "Sport");
  // On the next refill no element carries "Wetter" any more, so the box falls back to "Aus" and
  // the filter lets all three rows through.
  emit box->AboutToPopup();
  EXPECT_EQ(box->currentText(), "Aus");
  EXPECT_EQ(RowIds().size(), 3u);
}

TEST_F(ElementGridTest, DraggedSectionsReorderAndTheBoxesFilterWhatIsUnderThem) {
  test::AddFeroloPreset("p1", "Eins", 9000, 1);
  test::AddFeroloPreset("p2", "Zwei", 9000, 2);
  Open(GridKind::kPresets);
  QHeaderView& header = grid->Header();
  // moveSection works on visual positions: moving 2 to 0 puts the ids in the order 2, 0, 1.
  header.moveSection(2, 0);  // the third section onto the first
  EXPECT_EQ(grid->ColumnIdAt(0), 2);
  EXPECT_EQ(grid->ColumnIdAt(1), 0);
  EXPECT_EQ(grid->ColumnIdAt(2), 1);
  header.moveSection(0, 2);  // the first onto the third
  EXPECT_EQ(grid->ColumnIdAt(0), 0);
  EXPECT_EQ(grid->ColumnIdAt(1), 1);
  EXPECT_EQ(grid->ColumnIdAt(2), 2);

  // The box at position 0 lies over the name column.
  PickFilter(0, "Zwei");
  ASSERT_EQ(RowIds(), std::vector<std::string>{"p2"});
  // The boxes belong to positions, not to columns, so "Zwei" is now tested against the antenna
  // texts and matches no row.
  header.moveSection(2, 0);  // Antenne now at position 0, under the box that says "Zwei"
  EXPECT_TRUE(grid->Rows().empty());
  header.moveSection(0, 2);
  EXPECT_EQ(RowIds(), std::vector<std::string>{"p2"});

  // The boxes lie over their sections, also after scrolling sideways.
  header.resizeSection(header.logicalIndex(0), 400);
  // Two sections of 400 px are wider than the 700 px grid, so it can scroll sideways. At 150 px
  // scrolled, each box must start where its section starts and be exactly as wide.
  header.resizeSection(header.logicalIndex(1), 400);
  grid->Grid().horizontalScrollBar()->setValue(150);
  QApplication::processEvents();
  for (int position = 0; position < 5; ++position) {
    FilterCombo* box = grid->Filters().Box(position);
    const int logical = header.logicalIndex(position);
    // sectionViewportPosition already takes the scrolling into account. Mapping both points into
    // grid coordinates makes the box and the header comparable.
    const QPoint section = header.mapTo(grid.get(), QPoint(header.sectionViewportPosition(logical), 0));
    EXPECT_EQ(box->mapTo(grid.get(), QPoint(0, 0)).x(), section.x()) << position;
    EXPECT_EQ(box->width(), header.sectionSize(logical)) << position;
  }
}

TEST_F(ElementGridTest, TheHeaderComesFromTheSettingsAndGoesBack) {
  Open(GridKind::kBookings);
  GridHeaderSettings stored;
  // Each pair is a column id and its width, listed by position; id 4 at position 2 is stored with
  // width 0.
  stored.columns = {{2, 80}, {3, 60}, {4, 0}, {0, 120}, {1, 90}, {5, 70}};
  // sort_position counts positions in that list. Position 3 holds id 0 (Name), so the mark goes to
  // column id 0, and direction 1 reads back as not ascending.
  stored.sort_position = 3;
  stored.sort_direction = 1;
  grid->LoadHeader(stored);
  EXPECT_EQ(grid->ColumnIdAt(0), 2);
  EXPECT_EQ(grid->ColumnWidthAt(0), 80);
  EXPECT_EQ(grid->ColumnWidthAt(2), 0);
  EXPECT_EQ(grid->ColumnTitleAt(0).toStdString(), "Tuner");
  ASSERT_TRUE(grid->Mark());
  EXPECT_EQ(grid->Mark()->column_id, 0);
  EXPECT_FALSE(grid->Mark()->ascending);
  // The header's sort indicator uses the logical index, which for Name is 0.
  EXPECT_EQ(grid->Header().sortIndicatorSection(), 0);

  GridHeaderSettings written;
  grid->StoreHeader(written);
  // Writing back without changes gives exactly the stored settings.
  EXPECT_EQ(written, stored);

  // Visual position 3 holds Name. After the move Name is stored first, and the stored sort
  // position follows it to 0.
  grid->Header().moveSection(3, 0);  // Name to the front
  grid->StoreHeader(written);
  EXPECT_EQ(written.columns.front().id, 0);
  EXPECT_EQ(written.sort_position, 0) << "the mark moved with its column";
}

TEST_F(ElementGridTest, DeletingAsksAndSendsOnlyForTheChosenElements) {
  for (const char* id : {"p1", "p2", "p3", "p4", "p5"}) test::AddFeroloPreset(id, std::string("Preset ") + id);
  Open(GridKind::kPresets);

  SelectRows(1, 1);
  grid->DeleteSelected();  // answered No
  EXPECT_EQ(prompts.shown.back(), "ask: Den Ausgewählten Datensatz wirklich löschen?");
  EXPECT_TRUE(link.requests.empty());

  // Three rows, the middle one refused: it stays and follows the rows before.
  SelectRows(1, 3);
  // Rows 1 to 3 hold p2, p3 and p4. The responder refuses p3, so p3 stays between p1 and p5.
  refused_id = "p3";
  prompts.answers = {PromptAnswer::kYes};
  std::vector<QStringList> deleted;
  // Records each ElementsDeleted emission with its ids.
  QObject::connect(grid.get(), &TGridView::ElementsDeleted, [&](const QStringList& ids) { deleted.push_back(ids); });
  grid->DeleteSelected();
  // Several chosen rows get the plural question; shown[0] is the earlier question that was
  // answered No.
  EXPECT_EQ(prompts.shown[1], "ask: Alle ausgewählten Datensätze löschen?");
  EXPECT_EQ(RowIds(), (std::vector<std::string>{"p1", "p3", "p5"}));
  EXPECT_EQ(prompts.shown.back(), "warn: Nicht alle Elemente konnten gelöscht werden!");
  // One signal for the whole batch, carrying only the ids the server accepted.
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted[0].join(",").toStdString(), "p2,p4");
  EXPECT_EQ(link.PendingCount(), 0);
  // One request per chosen element, including the refused one.
  ASSERT_EQ(link.requests.size(), 3u);
  EXPECT_EQ(link.requests[0].items.Value(vocab::kKeyObject), "preset");
}

// While the question is open, another client deletes the first row's
// element: the rows move up, and still only the elements chosen before the
// question are deleted, none of their new neighbours.
TEST_F(ElementGridTest, DeletingGoesByIdWhenRowsMoveWhileTheQuestionIsOpen) {
  for (const char* id : {"p1", "p2", "p3", "p4"}) test::AddFeroloPreset(id, std::string("Preset ") + id);
  Open(GridKind::kPresets);
  // Rows 1 and 2 hold p2 and p3.
  SelectRows(1, 2);  // p2, p3
  prompts.answers = {PromptAnswer::kYes};
  // This runs after the rows were chosen and before the answer. Removing p1 moves every row up;
  // removing p3 takes away one of the chosen elements.
  prompts.while_asking = [this] {
    state.Remove(ElementKind::kPreset, "p1");
    state.Remove(ElementKind::kPreset, "p3");  // and the second chosen one too
  };
  grid->DeleteSelected();
  std::vector<std::string> sent;
  for (const auto& request : link.requests) sent.push_back(request.items.Value(vocab::kKeyObjectId));
  // Only p2 is sent. Neither p3, which is gone already, nor p4, which moved up into the chosen
  // rows, is sent.
  EXPECT_EQ(sent, std::vector<std::string>{"p2"});
  EXPECT_EQ(RowIds(), std::vector<std::string>{"p4"});
  EXPECT_EQ(link.PendingCount(), 0);
  // The only prompt is the question itself; no warning follows.
  EXPECT_EQ(prompts.shown.size(), 1u) << "nothing failed";
}

TEST_F(ElementGridTest, KeysMouseAndPopupMenu) {
  Open(GridKind::kPresets);
  QMenu& popup = grid->PopupMenu();
  auto* edit = new QAction(QStringLiteral("Bearbeiten"), &popup);
  auto* add = new QAction(QStringLiteral("Neu"), &popup);
  // As the checks below show, an action added with true is enabled only when rows are chosen, and
  // one added with false stays enabled.
  grid->AddPopupAction(edit, true);
  grid->AddPopupAction(add, false);
  QAction* remove = grid->findChild<QAction*>("pmPresetFunctionDelete");

  // An empty grid: edit and delete off, new on.
  Click(grid->Grid().viewport(), QPoint(5, 5), Qt::RightButton);
  // Emitting aboutToShow updates the enable states just as opening the menu does.
  emit popup.aboutToShow();
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_TRUE(add->isEnabled());

  for (const char* id : {"p1", "p2", "p3"}) Announce(test::AddFeroloPreset(id, std::string("Preset ") + id));
  grid->FilterList();
  SelectRows(0, 1);
  // The right click on row 2 replaces the selection of rows 0 and 1 with the whole of row 2.
  Click(grid->Grid().viewport(), RowPoint(2, 1), Qt::RightButton);
  EXPECT_EQ(SelectedIds(), "p3") << "a right click selects its whole row";
  emit popup.aboutToShow();
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  // This point near the bottom of the viewport lies below the three rows.
  Click(grid->Grid().viewport(), QPoint(5, grid->Grid().viewport()->height() - 3), Qt::RightButton);
  EXPECT_EQ(SelectedIds(), "p3") << "below the last row nothing changes";

  QStringList open;
  QObject::connect(grid.get(), &TGridView::OpenRequested, [&](const QString& id) { open << id; });
  grid->Grid().setFocus();
  // Return opens the current element, which is p3 after the right click.
  Key(&grid->Grid(), Qt::Key_Return);
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open[0], "p3");
  const QPoint first = RowPoint(0);
  // A full press, release, double click, release sequence on row 0 opens p1.
  SendMouse(grid->Grid().viewport(), QEvent::MouseButtonPress, first, Qt::LeftButton);
  SendMouse(grid->Grid().viewport(), QEvent::MouseButtonRelease, first, Qt::LeftButton);
  SendMouse(grid->Grid().viewport(), QEvent::MouseButtonDblClick, first, Qt::LeftButton);
  SendMouse(grid->Grid().viewport(), QEvent::MouseButtonRelease, first, Qt::LeftButton);
  ASSERT_EQ(open.size(), 2);
  EXPECT_EQ(open[1], "p1");

  // Ctrl+A selects every row.
  Key(&grid->Grid(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(SelectedIds(), "p1,p2,p3");
  // Three rows give the plural question; with no answers left, it is answered No.
  Key(&grid->Grid(), Qt::Key_Delete);  // asks; answered No
  EXPECT_EQ(prompts.shown.back(), "ask: Alle ausgewählten Datensätze löschen?");
}

TEST_F(ElementGridTest, BookingRowsTakeTheirColoursPresetRowsTheirFamilysColour) {
  // Sets the text colour of inactive bookings to the value that the later pixel scan checks for.
  settings.FInactiveText = 0xFF0000;  // blue, easy to find
  const std::vector<std::string> tomorrow{"StartDate=46001", "EndDate=46001", "StartTime=0,5", "EndTime=0,6"};
  // Appends the same date and time items to each booking's own items.
  auto with = [&](std::vector<std::string> items) {
    items.insert(items.end(), tomorrow.begin(), tomorrow.end());
    return items;
  };
  // The fixed clock keeps the outcome from depending on when the test runs.
  ScopedClock clock(std::make_shared<FixedClock>(46000.5));
  // The names a to e fix the row order by name: plain, running with one mark, both marks,
  // prepared, inactive.
  test::AddBooking("b1", with({"Name=a plain"}));
  test::AddBooking("b2", with({"Name=b running", "State=3"}))->SetConflictExecuted(true);
  auto both = test::AddBooking("b3", with({"Name=c both marks"}));
  both->SetConflictExecuted(true);
  both->SetConflictNotExecuted(true);
  test::AddBooking("b4", with({"Name=d prepared", "State=2"}));
  test::AddBooking("b5", with({"Name=e inactive", "Active=0"}));
  Open(GridKind::kBookings);
  // With no selection, no row takes the _hi colours.
  grid->Grid().clearSelection();
  QImage picture = Picture();
  test::SaveScreenshot(*grid, "grid_colours");

  const QColor base = grid->Grid().palette().color(QPalette::Active, QPalette::Base);
  EXPECT_EQ(RowColor(picture, 0), base);
  EXPECT_EQ(RowColor(picture, 1), FromWinColor(settings.FRunning)) << "running alone, also with a conflict mark";
  // Stripes: along the bottom of the cell both conflict colours show.
  auto colours_along = [&](int row) {
    std::set<QRgb> seen;
    const QRect cell = grid->Grid().visualRect(grid->Grid().model()->index(row, 0));
    for (int x = cell.left() + 1; x < cell.right(); ++x) seen.insert(picture.pixel(x, cell.bottom() - 2));
    return seen;
  };
  auto striped = colours_along(2);
  EXPECT_TRUE(striped.count(FromWinColor(settings.FConflictHigh).rgb()));
  EXPECT_TRUE(striped.count(FromWinColor(settings.FConflictLow).rgb()));
  auto prepared = colours_along(3);
  // The prepared row shows the base colour and the running colour, matching {background, running}
  // in the colour-list test below.
  EXPECT_TRUE(prepared.count(base.rgb()));
  EXPECT_TRUE(prepared.count(FromWinColor(settings.FRunning).rgb()));
  // The inactive booking's text is blue.
  bool blue_text = false;
  const QRect text_cell = grid->Grid().visualRect(grid->Grid().model()->index(4, 0));
  // Scans the top 20 pixel rows of the inactive row's first cell for a pixel with blue above 200
  // and red and green below 80.
  for (int x = text_cell.left(); x < text_cell.right() && !blue_text; ++x) {
    for (int y = text_cell.top(); y < text_cell.top() + 20 && !blue_text; ++y) {
      const QColor c = picture.pixelColor(x, y);
      blue_text = c.blue() > 200 && c.red() < 80 && c.green() < 80;
    }
  }
  EXPECT_TRUE(blue_text);

  // Without overlay the last colour fills the cell; selected rows take the _hi colours.
  settings.FOverlay = false;
  // Row 3 is selected; Repaint draws with the changed settings before the new picture is grabbed.
  SelectRows(3, 3);
  grid->Repaint();
  picture = Picture();
  // Without overlay, only FConflictLow remains along the line, the last entry of {high, low}.
  EXPECT_EQ(colours_along(2), std::set<QRgb>{FromWinColor(settings.FConflictLow).rgb()});
  EXPECT_EQ(RowColor(picture, 3), FromWinColor(settings.FRunningHi));
}

TEST_F(ElementGridTest, PresetRowsShowTheirFamily) {
  test::AddFeroloPreset("p1", "a FM");
  test::AddDorvexPreset("p2", "b Sat");
  Open(GridKind::kPresets);
  grid->Grid().clearSelection();
  QImage picture = Picture();
  // Ferolo and Dorvex presets each take their family's colour, and a selected row takes the
  // family's _hi colour.
  EXPECT_EQ(RowColor(picture, 0), FromWinColor(settings.FPresetFerolo));
  EXPECT_EQ(RowColor(picture, 1), FromWinColor(settings.FPresetDorvex));
  SelectRows(1, 1);
  picture = Picture();
  EXPECT_EQ(RowColor(picture, 1), FromWinColor(settings.FPresetDorvexHi));
}

// The server's answer to a deletion is awaited: meanwhile the delete entry
// is off (also when the pop-up opens again), a second request asks and
// sends nothing, and an element that a push removed meanwhile is not asked
// for.
TEST_F(ElementGridTest, DeletingWhileTheAnswerIsAwaited) {
  for (const char* id : {"p1", "p2", "p3"}) test::AddFeroloPreset(id, std::string("Preset ") + id);
  Open(GridKind::kPresets);
  QAction* remove = grid->findChild<QAction*>("pmPresetFunctionDelete");
  std::vector<QStringList> deleted;
  QObject::connect(grid.get(), &TGridView::ElementsDeleted, [&](const QStringList& ids) { deleted.push_back(ids); });
  SelectRows(0, 2);
  prompts.answers = {PromptAnswer::kYes, PromptAnswer::kYes};
  // With defer set, each request waits for AnswerDeferred instead of being answered at once.
  link.defer = true;
  grid->DeleteSelected();
  // Only the first of the three deletions is out; the next is sent only after the one before has
  // been answered.
  ASSERT_EQ(link.Deferred(), 1u);
  EXPECT_TRUE(grid->IsDeleting());
  EXPECT_FALSE(remove->isEnabled());
  emit grid->PopupMenu().aboutToShow();
  EXPECT_FALSE(remove->isEnabled()) << "the pop-up leaves it off";

  // A second Delete while a deletion is running neither asks nor sends anything.
  Key(&grid->Grid(), Qt::Key_Delete);  // the operator tries again
  EXPECT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(prompts.shown.size(), 1u) << "not even asked";

  // p2 leaves the state before its turn comes.
  state.Remove(ElementKind::kPreset, "p2");  // a push while the answer is awaited
  link.AnswerDeferred();
  // Answering p1 sends the next request, which is for p3; the removed p2 is skipped.
  ASSERT_EQ(link.Deferred(), 1u) << "the next one goes out";
  link.AnswerDeferred();
  std::vector<std::string> sent;
  for (const auto& request : link.requests) sent.push_back(request.items.Value(vocab::kKeyObjectId));
  EXPECT_EQ(sent, (std::vector<std::string>{"p1", "p3"}));
  EXPECT_TRUE(RowIds().empty());
  ASSERT_EQ(deleted.size(), 1u);
  // One signal for the batch, with the two ids the server deleted.
  EXPECT_EQ(deleted[0].join(",").toStdString(), "p1,p3");
  EXPECT_FALSE(grid->IsDeleting());
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(prompts.shown.size(), 1u) << "nothing failed";
}

// The rows as shown are the rows of the rules: the list in the server's
// order, sorted by the mark (equal keys keep the server's order, both
// ways), through the filters.
TEST_F(ElementGridTest, TheShownRowsAreTheRulesRows) {
  ScopedClock clock(std::make_shared<FixedClock>(46000.5));
  const char* const names[] = {"Kultur", "info", "Info", "Zeit", "kultur", "Musik", "Zeit", "Abend"};
  for (int i = 0; i < 8; ++i) {
    // The ids run from x7 down to x0 in insertion order. A sort that fell back on ids would
    // therefore differ from one that keeps the server's order.
    const std::string id = "x" + std::to_string(7 - i);  // ids against the server's order
    // The arguments vary with i mod 2 and i mod 3, so many rows share keys. Names repeat either up
    // to case (Kultur, kultur) or exactly (Zeit twice).
    test::AddFeroloPreset(id, names[i], 9000 + (i % 3) * 100, 1 + i % 2, i % 3, i % 2 ? "a" : "B");
    test::AddBooking(id, {std::string("Name=") + names[i], "StartDate=" + std::to_string(46001 + i % 3),
                          "EndDate=" + std::to_string(46001 + i % 3), "StartTime=0,5", "EndTime=0,6",
                          std::string("Comment=") + (i % 2 ? "a" : "B")});
  }
  struct Case {
    GridKind kind;
    std::vector<ColumnFilter> filters;
  };
  // The grids are checked unfiltered, presets by antenna, presets by two boxes at once, and
  // bookings by comment.
  const Case cases[] = {
      {GridKind::kPresets, {}},
      {GridKind::kPresets, {{2, "Antenne A"}}},
      {GridKind::kPresets, {{4, "b"}, {1, "90,00 MHz"}}},
      {GridKind::kBookings, {}},
      {GridKind::kBookings, {{4, "B"}}},
  };
  for (const Case& c : cases) {
    Open(c.kind);
    ElementGridProxy& proxy = grid->Proxy();
    for (int column = 0; column < grid->ColumnCount(); ++column) {
      for (bool ascending : {true, false}) {
        SCOPED_TRACE(testing::Message() << "grid " << static_cast<int>(c.kind) << ", filters " << c.filters.size()
                                        << ", column " << column << (ascending ? " up" : " down"));
        // Sort and filters are set straight on the proxy, without the header or the boxes.
        proxy.SetSort({column, ascending});
        proxy.SetFilters(c.filters);
        proxy.Refresh();
        // The expected rows take the same steps as the rules: the state's list in server order,
        // sorted, then filtered.
        std::vector<ElementPtr> expected = state.All(grid->Shown());
        SortList(expected, column, ascending);
        expected = FilterList(expected, c.filters);
        std::vector<std::string> ids;
        for (const ElementPtr& element : expected) ids.push_back(element->Id());
        EXPECT_EQ(RowIds(), ids);
        // Sorting rows that are already sorted must leave ties where they are.
        proxy.Resort();
        EXPECT_EQ(RowIds(), ids) << "sorted again";
      }
    }
  }
}

// A reload of thousands of elements is one reset of the model; a flood of
// changes in one batch is one re-sort; the selection and the current
// element stay on their elements; a new element is sorted in; the current
// row whose element goes stays where it was.
TEST_F(ElementGridTest, TheGridFollowsTheStateInBatches) {
  Open(GridKind::kPresets);
  ElementGridModel& model = grid->Model();
  // Spies count model resets, row inserts, proxy re-sorts and refresh signals, so the tests can
  // count the batches.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy sorts(&grid->Proxy(), &QAbstractItemModel::layoutChanged);
  QSignalSpy refreshed(grid.get(), &TGridView::ListRefreshed);
  constexpr int kCount = 3000;
  std::vector<ElementPtr> many;
  for (int i = 0; i < kCount; ++i) {
    auto preset = std::make_shared<TFeroloPreset>();
    preset->SetText(TElement::kId, "p" + std::to_string(i));
    // 7919 shares no factor with 3000, so (i*7919)%3000 takes each value from 0 to 2999 exactly
    // once. The names are unique and all have six digits, so text order equals numeric order. For
    // example, i=1 gives 1919, which makes "Preset 101919".
    preset->SetText(TElement::kName, "Preset " + std::to_string(100000 + (i * 7919) % kCount));
    many.push_back(preset);
  }
  state.ReplaceAll(ElementKind::kPreset, many);
  // The reload is handled later, so the test waits for ListRefreshed before checking.
  ASSERT_TRUE(test::PumpUntil([&] { return refreshed.count() > 0; }));
  // The whole reload is one reset, with no row inserts and no extra re-sort.
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(inserts.count(), 0);
  EXPECT_EQ(sorts.count(), 0) << "a reset comes sorted";
  ASSERT_EQ(grid->RowCount(), kCount);
  std::vector<ElementPtr> by_name = state.All(ElementKind::kPreset);
  SortList(by_name, 0, true);
  EXPECT_EQ(grid->Rows(), by_name);

  SelectRows(10, 12);
  const std::vector<ElementPtr> selected = grid->SelectedElements();
  const ElementPtr current = grid->CurrentElement();
  ASSERT_EQ(selected.size(), 3u);
  sorts.clear();
  refreshed.clear();
  // Every preset is renamed, which reverses the order, in one batch of
  // pushes.
  for (int i = 0; i < kCount; ++i) {
    // Subtracting the same value from 200000 reverses the order. For example, i=0 goes from
    // "Preset 100000", the first, to "Preset 200000", the last, and i=1 becomes "Preset 198081".
    many[static_cast<size_t>(i)]->SetText(TElement::kName, "Preset " + std::to_string(200000 - (i * 7919) % kCount));
    state.Changed(ElementKind::kPreset, many[static_cast<size_t>(i)]);
  }
  ASSERT_TRUE(test::PumpUntil([&] { return refreshed.count() > 0; }));
  // All 3000 changes in one batch cause a single layoutChanged on the proxy.
  EXPECT_EQ(sorts.count(), 1) << "one re-sort for the whole flood";
  std::reverse(by_name.begin(), by_name.end());
  EXPECT_EQ(grid->Rows(), by_name);
  EXPECT_EQ(grid->SelectedElements().size(), 3u);
  for (const ElementPtr& element : selected) {
    // Each element selected before the flood is still selected at its new row.
    EXPECT_TRUE(grid->Grid().selectionModel()->isRowSelected(grid->Proxy().RowOf(element))) << element->Id();
  }
  EXPECT_EQ(grid->CurrentElement(), current);

  // A new element is shown, then sorted in.
  refreshed.clear();
  Announce(test::AddFeroloPreset("first", "AAA"));
  // The new element is counted at once, giving 3001 rows; the batch sort later puts "AAA" in
  // front.
  EXPECT_EQ(grid->RowCount(), kCount + 1);
  ASSERT_TRUE(test::PumpUntil([&] { return refreshed.count() > 0; }));
  EXPECT_EQ(grid->Rows().front()->Id(), "first");
  EXPECT_EQ(grid->CurrentElement(), current);

  // The current element goes: the row below moves up into the current row.
  grid->SelectElement(grid->Rows()[5]);
  const ElementPtr next = grid->Rows()[6];
  // When the current element is removed, the element from row 6 moves up into row 5. It becomes
  // both the current element and the only selected one.
  state.Remove(ElementKind::kPreset, grid->Rows()[5]->Id());
  EXPECT_EQ(grid->Grid().currentIndex().row(), 5);
  EXPECT_EQ(grid->CurrentElement(), next);
  EXPECT_EQ(grid->SelectedElements(), std::vector<ElementPtr>{next});
}

TEST(GridColours, RunStateAndMarksGiveTheColourList) {
  TSettings settings;
  const QColor background(Qt::white);
  // Builds a booking with the given run state and marks and returns the colours that
  // BookingRowColors picks for its row.
  auto colours = [&](int state, bool high, bool low, bool selected = false) {
    TBooking booking;
    booking.SetState(state);
    booking.SetConflictExecuted(high);
    booking.SetConflictNotExecuted(low);
    return BookingRowColors(booking, selected, settings, background);
  };
  const QColor high = FromWinColor(settings.FConflictHigh), low = FromWinColor(settings.FConflictLow);
  const QColor running = FromWinColor(settings.FRunning);
  // State 0 with no marks gives an empty list.
  EXPECT_TRUE(colours(0, false, false).empty());
  EXPECT_EQ(colours(0, true, true), (std::vector<QColor>{high, low}));
  // State 3 gives only the running colour, even with both conflict marks.
  EXPECT_EQ(colours(3, true, true), std::vector<QColor>{running});
  EXPECT_EQ(colours(2, false, false), (std::vector<QColor>{background, running}));
  EXPECT_EQ(colours(2, false, true), (std::vector<QColor>{low, running}));
  // A selected running row gives only FRunningHi.
  EXPECT_EQ(colours(3, false, false, true), std::vector<QColor>{FromWinColor(settings.FRunningHi)});
}

TEST(GridColours, StripesStartAtOrLeftOfWhereTheyMustCoverTheCell) {
  // Line height 15, two colours: the period is 30.
  EXPECT_EQ(StripeOrigin(0, 52, 15, 2), -60) << "a slanted stripe must reach the lower left corner";
  EXPECT_EQ(StripeOrigin(100, 52, 15, 2), 30);
  EXPECT_EQ(StripeOrigin(82, 52, 15, 2), 30);
  EXPECT_EQ(StripeOrigin(22, 52, 15, 2), -30);
  // With three colours the period is 45. The loop checks the same rule for several left edges,
  // including values at and next to 52.
  for (int left : {0, 7, 51, 52, 53, 300}) {
    const int origin = StripeOrigin(left, 52, 15, 3);
    EXPECT_EQ(origin % 45, 0) << left;
    EXPECT_LE(origin, left - 52) << left;
    EXPECT_GT(origin + 45, left - 52) << left;
  }
}

}  // namespace
}  // namespace korvane
