#pragma once
// FontPanel: a panel of the settings dialog that shows one font of the
// settings by writing its caption, name and size in it. A click (or
// Space/Enter) opens the font chooser with that font; on OK the panel takes
// the chosen font. A font the operator did not change keeps its stored name,
// also one the platform does not have.
#include <QLabel>

#include "client/core/client_settings.h"

namespace korvane {

class FontPanel : public QLabel {
  Q_OBJECT

 public:
  explicit FontPanel(const QString& caption, QWidget* parent = nullptr);

  const TSetFont& Font() const { return font_; }
  void SetFont(const TSetFont& font);  // ApplyFontSetting on the panel
  // The font chooser (pnlFontsListFontClick).
  void Choose();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString caption_;
  TSetFont font_;
};

}  // namespace korvane
