#pragma once
// TGridView: one element grid of the main window, the booking list
// ("sgBookings" under the header "hcBookings" and the filter boxes of
// "pnlBookingsFilter") or the preset list ("sgPresets", "hcPresets",
// "pnlPresetsFilter").
//
// Each row refers to one element of the list (Bookings or Presets), in the
// list's order with the filtered-out elements left out; every cell is the
// element's column text for the column id of its header section. The
// header's logical index is the column id and its visual index the
// position: the operator drags sections to reorder them, resizes them and
// sorts by clicking one (ascending, then descending). One filter box per
// position narrows the rows. The selection follows its elements through
// sorting, filtering and pushes.
//
// The editors (later) meet the grid through OpenRequested (double click,
// Enter), AddPopupAction (their entries in the pop-up menu), DeleteSelected
// (their delete buttons), ElementsDeleted and SelectElement.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "client/core/client_settings.h"
#include "client/core/grid_sorting.h"
#include "client/lists/grid_kind.h"

class QAction;
class QTimer;
class QHeaderView;
class QMenu;
class QTableView;

namespace korvane {

class ClientContext;
class ElementGridModel;
class FilterStrip;

class TGridView : public QWidget {
  Q_OBJECT

 public:
  TGridView(GridKind kind, ClientContext& context, QWidget* parent = nullptr);

  GridKind Kind() const { return kind_; }
  ElementList& Items() const;
  QTableView& Grid() const { return *grid_; }
  QHeaderView& Header() const;
  FilterStrip& Filters() const { return *filters_; }
  QMenu& PopupMenu() const { return *popup_; }

  // ---- what the reload tells the grid ----
  // A new element gets a last row; a removed one loses its row.
  void AddGridRow(const ElementPtr& element);
  void RemoveGridRow(const ElementPtr& element);
  // Sorts the list by the section that carries the sort mark (none: column
  // 0 ascending).
  void ResortList();
  // Sorts the list by a column.
  void SortList(int column_id, bool ascending);
  // Fills the rows from the list through the active filters; the selected
  // elements stay selected where they still have a row.
  void FilterList();
  // Colours or texts may have changed.
  void Repaint();

  // ---- as shown ----
  int ColumnCount() const;
  int RowCount() const;  // at least 1: an empty list shows one empty row
  const std::vector<ElementPtr>& Rows() const;
  ElementPtr CurrentElement() const;
  std::vector<ElementPtr> SelectedElements() const;  // in row order
  void SelectElement(const ElementPtr& element);
  int ColumnIdAt(int position) const;
  int ColumnWidthAt(int position) const;
  QString ColumnTitleAt(int position) const;
  // The text chosen in the filter box at a position; none for "Aus".
  std::optional<std::string> FilterAt(int position) const;
  // The display text of a row's cell at a header position.
  std::string CellTextAt(int row, int position) const;
  std::optional<SortMark> Mark() const { return mark_; }

  // ---- settings ----
  void LoadHeader(const GridHeaderSettings& header);
  // Writes order, widths and the sort mark; without a mark the stored sort
  // position stays.
  void StoreHeader(GridHeaderSettings& header) const;
  // The list font; the rows take their height from it (booking rows hold
  // four lines).
  void ApplyListFont(const QFont& font);

  // ---- operations ----
  // Deletes the elements of the selected rows on the server after asking;
  // elements that the server refuses to delete stay.
  void DeleteSelected();
  // Adds an entry to the pop-up menu before the grid's own entries;
  // `needs_element`: enabled only while the current row holds an element.
  void AddPopupAction(QAction* action, bool needs_element);

 signals:
  // Double click or Enter on a row that holds an element.
  void OpenRequested(const QString& id);
  // The server deleted these elements on this grid's request.
  void ElementsDeleted(const QStringList& ids);
  // The rows were sorted and filtered anew after changes of the list.
  void ListRefreshed();

 private:
  void BuildPopup();
  void FollowState();
  // Many changes in a row (a flood of pushes) re-sort and re-filter once.
  void RefreshSoon();
  void UpdatePopupEntries();
  void OnSectionClicked(int logical);
  void ShowMark();
  void OpenCurrent();
  void ShowRows(std::vector<ElementPtr> rows);
  std::vector<ColumnFilter> ActiveFilters() const;
  bool AnyFilterActive() const;
  std::string KindWordOfList() const;

  GridKind kind_;
  QTimer* refresh_timer_ = nullptr;
  ClientContext& context_;
  ElementGridModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
  FilterStrip* filters_ = nullptr;
  QMenu* popup_ = nullptr;
  QAction* delete_action_ = nullptr;
  std::optional<SortMark> mark_ = SortMark{};
};

}  // namespace korvane
