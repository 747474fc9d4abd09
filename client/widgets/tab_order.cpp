#include "client/widgets/tab_order.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <set>
#include <vector>

namespace korvane {

namespace {

// Collects the controls of a widget tree in the order they are laid out.
class LayoutWalk {
 public:
  std::vector<QWidget*> controls;

  void Widget(QWidget* widget) {
    if (widget->isWindow() || !visited_.insert(widget).second) return;
    // A widget that hands its focus on (a spin box's edit) is no stop of
    // its own: Tab passes it.
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) controls.push_back(widget);
    if (widget->layout()) Layout(widget->layout());
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) Widget(child);
  }

 private:
  void Layout(QLayout* layout) {
    for (QLayoutItem* item : ItemsInOrder(layout)) {
      if (QWidget* widget = item->widget()) {
        Widget(widget);
      } else if (QLayout* inner = item->layout()) {
        Layout(inner);
      }
    }
  }

  static std::vector<QLayoutItem*> ItemsInOrder(QLayout* layout) {
    std::vector<QLayoutItem*> items;
    for (int i = 0; i < layout->count(); ++i) items.push_back(layout->itemAt(i));
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      std::vector<std::pair<int, int>> cells;
      for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        cells.emplace_back(row, column);
      }
      std::vector<int> order(items.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cells[a] < cells[b]; });
      std::vector<QLayoutItem*> sorted;
      for (int i : order) sorted.push_back(items[static_cast<size_t>(i)]);
      return sorted;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
      const QBoxLayout::Direction direction = box->direction();
      if (direction == QBoxLayout::RightToLeft || direction == QBoxLayout::BottomToTop) {
        std::reverse(items.begin(), items.end());
      }
    }
    return items;
  }

  std::set<QWidget*> visited_;
};

}  // namespace

// Each control is put right after the first one, the last control first:
// setTabOrder(a, b) leaves b where it is when only controls that take no
// focus stand between them, and such a run may pass the window's end, where
// later controls of the window come in between.
void OrderTabsByLayout(QWidget* root) {
  LayoutWalk walk;
  walk.Widget(root);
  const std::vector<QWidget*>& controls = walk.controls;
  for (size_t i = controls.size(); i-- > 1;) QWidget::setTabOrder(controls.front(), controls[i]);
}

}  // namespace korvane
