/*
 * Builds a title bar whose own palette takes the highlight colours for background and text, with a
 * bold label at the left.
 */
#include "client/widgets/panel_title.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvane {

PanelTitle::PanelTitle(const QString& text, QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
  setPalette(colours);
  auto* label = new QLabel(text, this);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(2, 2, 2, 2);
  layout_->addWidget(label);
  // AddWidget appends after this stretch, so added widgets line up at the right end.
  layout_->addStretch(1);
}

void PanelTitle::AddWidget(QWidget* widget) { layout_->addWidget(widget); }

}  // namespace korvane
