#pragma once
// FilterStrip: the row of filter boxes above a grid's header, one box per
// header position ("cbBookingFilter<n>", "cbPresetFilter<n>"), each placed
// exactly above the header section at its position. The first item of a
// box is "Aus" (no filter); the others are the texts of the column shown at
// its position, collected each time the list opens. A box with a filter
// chosen shows its text in red.
#include <QComboBox>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHeaderView;

namespace korvane {

// A drop-down list that announces that its list is about to open, so its
// items can be collected first.
class FilterCombo : public QComboBox {
  Q_OBJECT

 public:
  FilterCombo(int position, QWidget* parent);
  int Position() const { return position_; }
  // True when an item other than "Aus" is chosen.
  bool IsActive() const { return currentIndex() > 0; }
  void showPopup() override;

 signals:
  void AboutToPopup();

 private:
  int position_;
};

class FilterStrip : public QWidget {
  Q_OBJECT

 public:
  // `choices(position)` gives the texts for the box at a position.
  using Choices = std::function<std::vector<std::string>(int position)>;

  FilterStrip(const QString& box_name, int count, QHeaderView& header, Choices choices, QWidget* parent);

  int Count() const { return static_cast<int>(boxes_.size()); }
  FilterCombo* Box(int position) const { return boxes_[static_cast<size_t>(position)]; }
  // The chosen text of the box at a position; none when it says "Aus".
  std::optional<std::string> FilterAt(int position) const;
  // Places every box over its header section.
  void Relayout();

  static QString NoFilterText() { return QStringLiteral("Aus"); }

  QSize sizeHint() const override;

 signals:
  // The operator chose another item in a box, or a refill dropped the
  // chosen text: the rows must be filtered again.
  void FiltersChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refill(FilterCombo* box);
  static void ShowActive(FilterCombo* box);

  QHeaderView& header_;
  Choices choices_;
  std::vector<FilterCombo*> boxes_;
};

}  // namespace korvane
