#pragma once
// The title bar of a panel of the tuner page ("  Tuner-Einstellungen",
// "  RDS-Informationen"): bold white text on the highlight colour, the full
// width of the panel. Widgets may follow the text on the right.
#include <QWidget>

class QHBoxLayout;

namespace korvane {

class PanelTitle : public QWidget {
  Q_OBJECT

 public:
  PanelTitle(const QString& text, QWidget* parent = nullptr);
  // Adds a widget (a button) at the right end.
  void AddWidget(QWidget* widget);

 private:
  QHBoxLayout* layout_ = nullptr;
};

}  // namespace korvane
