#pragma once
// TGridView: one element grid of the main window, the booking list
// ("sgBookings" under the header "hcBookings" and the filter boxes of
// "pnlBookingsFilter") or the preset list ("sgPresets", "hcPresets",
// "pnlPresetsFilter").
//
// Each row refers to one booking or preset of DeskState; every cell is the
// element's column text for the column id of its header section. The
// model (ElementGridModel) holds the elements in the server's order and
// follows DeskState in batches; the rows as shown come through a proxy
// (ElementGridProxy) that sorts and filters by the rules of grid_sorting.
// The header's logical index is the column id and its visual index the
// position: the operator drags sections to reorder them, resizes them and
// sorts by clicking one (ascending, then descending). One filter box per
// position narrows the rows. After changes of the list the rows are sorted
// and filtered again once per batch (at most every kRefreshGap). The
// selection follows its elements through sorting, filtering and pushes; a
// current row whose element went leaves the current row where it was.
//
// The editors meet the grid through OpenRequested (double click, Enter),
// AddPopupAction (their entries in the pop-up menu), DeleteSelected (their
// delete buttons), ElementsDeleted and SelectElement.
#include <QElapsedTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/core/client_settings.h"
#include "client/core/element_kind.h"
#include "client/core/grid_sorting.h"
#include "client/lists/grid_cell_delegate.h"
#include "client/lists/grid_kind.h"

class QAction;
class QTimer;
class QHeaderView;
class QMenu;
class QTableView;

namespace korvane {

class ClientContext;
class ElementGridModel;
class ElementGridProxy;
class FilterStrip;

// Column widths within `room` pixels: each column its wanted width when
// they all fit; else the narrow ones keep theirs and the wider ones share
// what is left equally (never wider than they want).
std::vector<int> ColumnWidthsWithin(const std::vector<int>& wanted, int room);

class TGridView : public QWidget {
  Q_OBJECT

 public:
  // After a change of the list the rows are sorted and filtered again at
  // once, but at most this often while changes keep coming.
  static constexpr std::chrono::milliseconds kRefreshGap{100};

  TGridView(GridKind kind, ClientContext& context, QWidget* parent = nullptr);

  GridKind Kind() const { return kind_; }
  ElementKind Shown() const;
  QTableView& Grid() const { return *grid_; }
  QHeaderView& Header() const;
  FilterStrip& Filters() const { return *filters_; }
  QMenu& PopupMenu() const { return *popup_; }
  ElementGridModel& Model() const { return *model_; }
  ElementGridProxy& Proxy() const { return *proxy_; }

  // ---- the rows ----
  // A row for an element that was put into the list without DeskState (a
  // flow that stored it itself); nothing when it has one. And the removal
  // of one taken out that way.
  void AddGridRow(const ElementPtr& element);
  void RemoveGridRow(const ElementPtr& element);
  // Sorts the rows by the section that carries the sort mark (none: column
  // 0 ascending), now.
  void ResortList();
  // Sorts the rows by a column, now; its section carries the sort mark.
  void SortList(int column_id, bool ascending);
  // Filters the rows through the active filter boxes and sorts them, now;
  // the selected elements stay selected where they still have a row.
  void FilterList();
  // Colours or texts may have changed.
  void Repaint();

  // ---- as shown ----
  int ColumnCount() const;
  int RowCount() const;  // an empty list has no rows
  std::vector<ElementPtr> Rows() const;  // in row order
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
  // Order, widths and sort mark. A column the operator sized keeps its
  // width; the others fit their contents (the title and the widest text of
  // the first rows) whenever the rows change, as far as the grid's width
  // allows. A double click on a section's border hands the column back to
  // fitting.
  void LoadHeader(const GridHeaderSettings& header);
  // Writes order, the widths the operator set and the sort mark; without a
  // mark the stored sort position stays.
  void StoreHeader(GridHeaderSettings& header) const;
  // The list font; the rows take their height from its metrics: as many
  // lines as their texts hold (booking rows at least two).
  void ApplyListFont(const QFont& font);

  // ---- operations ----
  // Deletes the elements of the selected rows on the server after asking;
  // elements that the server refuses to delete stay. One deletion at a
  // time: while one runs, another request does nothing.
  QCoro::Task<> DeleteSelected();
  bool IsDeleting() const { return deleting_; }
  // Adds an entry to the pop-up menu before the grid's own entries;
  // `needs_element`: enabled only while the current row holds an element.
  void AddPopupAction(QAction* action, bool needs_element);

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  // Double click or Enter on a row that holds an element.
  void OpenRequested(const QString& id);
  // The server deleted these elements on this grid's request.
  void ElementsDeleted(const QStringList& ids);
  // The rows were sorted and filtered anew after changes of the list.
  void ListRefreshed();

 private:
  void BuildPopup();
  void FollowModel();
  // Sorting and filtering again after changes of the list, once for a
  // batch of them.
  void RefreshSoon(bool resort);
  void RefreshNow();
  void UpdatePopupEntries();
  // Fits the columns the operator has not sized to the rows shown.
  void FitColumns();
  void MeasureFittedColumns();
  const std::vector<int>& TextWidthsOf(const ElementPtr& element);
  void ApplyFittedWidths();
  void RowHeightsSoon();
  void FitRowHeights();
  int LinesOfRow(int row) const;
  void OnSectionClicked(int logical);
  void ShowMark();
  void OpenCurrent();
  // Runs a change of the rows; a current element that loses its row
  // leaves the current row where it was.
  void KeepingCurrentRow(const std::function<void()>& change);
  void PlaceCurrentRow(int row, int column);
  std::vector<ColumnFilter> ActiveFilters() const;
  bool AnyFilterActive() const;

  GridKind kind_;
  ClientContext& context_;
  ElementGridModel* model_ = nullptr;
  ElementGridProxy* proxy_ = nullptr;
  QTableView* grid_ = nullptr;
  FilterStrip* filters_ = nullptr;
  QMenu* popup_ = nullptr;
  QAction* delete_action_ = nullptr;
  std::optional<SortMark> mark_ = SortMark{};
  QTimer* refresh_timer_ = nullptr;
  QElapsedTimer since_refresh_;
  bool resort_due_ = false;
  // The current row while rows are removed under it.
  int removed_current_row_ = -1;
  int removed_current_column_ = 0;
  bool deleting_ = false;
  // By column id: the operator set the width (else it is fitted), and the
  // width wanted by the contents when last measured.
  std::vector<bool> width_set_;
  std::vector<int> wanted_widths_;
  bool widths_measured_ = false;
  // The widths each element's texts need, by column id, as measured since
  // its texts last changed.
  std::unordered_map<const TElement*, std::vector<int>> text_widths_;
  bool fit_columns_due_ = true;
  bool sizing_columns_ = false;  // the grid itself resizes columns
  GridRowMetrics row_metrics_;
  QTimer* row_heights_timer_ = nullptr;
  bool fitting_rows_ = false;
};

}  // namespace korvane
