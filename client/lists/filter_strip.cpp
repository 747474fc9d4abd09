/*
 * Builds one FilterCombo per header position and keeps each over the header section currently
 * shown at that position; Relayout reads the header's logical index, viewport position and section
 * size whenever the header resizes, moves or changes sections. A box's items are collected only
 * when its list opens: FilterCombo::showPopup emits AboutToPopup first, so Refill can run the
 * choices callback before Qt shows the list. Choosing an item, or a refill that loses the chosen
 * text, emits FiltersChanged, and FilterAt reads the chosen text or nothing for the first item.
 */
#include "client/lists/filter_strip.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace korvane {

FilterCombo::FilterCombo(int position, QWidget* parent) : QComboBox(parent), position_(position) {
  setEditable(false);
  setFocusPolicy(Qt::StrongFocus);
}

void FilterCombo::showPopup() {
  // Emitted before the base call, so Refill has replaced the items before the list is shown.
  emit AboutToPopup();
  QComboBox::showPopup();
}

FilterStrip::FilterStrip(const QString& box_name, int count, QHeaderView& header, Choices choices, QWidget* parent)
    : QWidget(parent), header_(header), choices_(std::move(choices)) {
  for (int position = 0; position < count; ++position) {
    auto* box = new FilterCombo(position, this);
    box->setObjectName(box_name + QString::number(position));
    box->setProperty("Tag", position);
    box->addItem(NoFilterText());
    // A provisional 50-pixel slot; Relayout replaces it once the header has geometry.
    box->setGeometry(position * 50, 0, 50, box->sizeHint().height());
    connect(box, &FilterCombo::AboutToPopup, this, [this, box] { Refill(box); });
    connect(box, &QComboBox::activated, this, [this, box] {
      ShowActive(box);
      emit FiltersChanged();
    });
    boxes_.push_back(box);
  }
  // The strip's height is the first box's height, or 0 with no boxes.
  setFixedHeight(sizeHint().height());
  connect(&header_, &QHeaderView::sectionResized, this, &FilterStrip::Relayout);
  connect(&header_, &QHeaderView::sectionMoved, this, &FilterStrip::Relayout);
  connect(&header_, &QHeaderView::geometriesChanged, this, &FilterStrip::Relayout);
  connect(&header_, &QHeaderView::sectionCountChanged, this, &FilterStrip::Relayout);
}

QSize FilterStrip::sizeHint() const {
  const int height = boxes_.empty() ? 0 : boxes_.front()->sizeHint().height();
  return {50 * Count(), height};
}

std::optional<std::string> FilterStrip::FilterAt(int position) const {
  const FilterCombo* box = Box(position);
  if (!box->IsActive()) return std::nullopt;
  return box->currentText().toStdString();
}

// Box i lies over the section at position i: same left edge (also when the
// grid is scrolled sideways) and same width.
void FilterStrip::Relayout() {
  // The header's left edge in the strip's coordinates, so a header offset from the strip still
  // lines up.
  const int header_left = mapFromGlobal(header_.mapToGlobal(QPoint(0, 0))).x();
  for (FilterCombo* box : boxes_) {
    const int logical = header_.logicalIndex(box->Position());
    // logicalIndex is negative for a position beyond the header's sections; that box is hidden
    // instead of placed.
    if (logical < 0) {
      box->hide();
      continue;
    }
    box->setGeometry(header_left + header_.sectionViewportPosition(logical), 0, header_.sectionSize(logical),
                     height());
    box->show();
  }
}

void FilterStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

// The items become "Aus" and the column's texts of the moment. The chosen
// text stays chosen when it is still there; when no element shows it any
// more the box falls back to "Aus" and the rows follow.
void FilterStrip::Refill(FilterCombo* box) {
  const QString chosen = box->IsActive() ? box->currentText() : QString();
  QStringList items{NoFilterText()};
  for (const std::string& text : choices_(box->Position())) items << QString::fromStdString(text);
  {
    // Blocks the box's signals while clear and setCurrentIndex change its index, so they emit
    // nothing mid-refill.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(items);
    // The search starts at 1 so the "Aus" item never matches; a chosen text no longer present
    // gives -1, and max turns that into 0, "Aus".
    const int index = chosen.isEmpty() ? 0 : std::max(0, static_cast<int>(items.indexOf(chosen, 1)));
    box->setCurrentIndex(index);
  }
  ShowActive(box);
  // Only a filter that was active and has just fallen back to "Aus" changes the rows; an unchanged
  // choice emits nothing.
  if (!chosen.isEmpty() && !box->IsActive()) emit FiltersChanged();
}

void FilterStrip::ShowActive(FilterCombo* box) {
  QPalette palette = box->palette();
  const QColor color = box->IsActive() ? QColor(Qt::red) : QColor(Qt::black);
  for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}) {
    palette.setColor(role, color);
  }
  box->setPalette(palette);
}

}  // namespace korvane
