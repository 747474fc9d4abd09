#pragma once
// PageSetupDialog ("Seite einrichten"): the four print margins in
// millimetres (kept in the settings in 1/100 mm). Paper, orientation and
// printer are chosen in the print dialog; this one offers the margins only.
#include <QDialog>

#include "client/core/client_settings.h"

class QDoubleSpinBox;

namespace korvane {

class PageSetupDialog : public QDialog {
  Q_OBJECT

 public:
  PageSetupDialog(const TSettings& settings, QWidget* parent);

  // The four margins into the settings, in 1/100 mm.
  void StoreInto(TSettings& settings) const;

 private:
  QDoubleSpinBox* AddMargin(const char* name, int hundredths);

  QDoubleSpinBox* left_ = nullptr;
  QDoubleSpinBox* top_ = nullptr;
  QDoubleSpinBox* right_ = nullptr;
  QDoubleSpinBox* bottom_ = nullptr;
};

}  // namespace korvane
