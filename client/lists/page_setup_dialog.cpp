/*
 * Builds the margin dialog: a red warning when the system has no default printer, then four spin
 * boxes in millimetres filled from the settings' hundredths of a millimetre, then OK and Cancel
 * buttons that close it as accepted or rejected. The caller reads the result through StoreInto,
 * which rounds each box back to hundredths. Nothing reaches the settings before that call, so a
 * dialog that is never read leaves them as they were.
 */
#include "client/lists/page_setup_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPrinterInfo>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

// Upper bound of every box. With two decimals it stores as 99999 hundredths.
constexpr double kMaxMarginMm = 999.99;

int ToHundredths(const QDoubleSpinBox* box) { return static_cast<int>(std::lround(box->value() * 100.0)); }

}  // namespace

PageSetupDialog::PageSetupDialog(const TSettings& settings, QWidget* parent) : QDialog(parent) {
  setObjectName("dlgPageSetup");
  setWindowTitle(QStringLiteral("Seite einrichten"));
  auto* layout = new QVBoxLayout(this);

  if (QPrinterInfo::defaultPrinter().isNull()) {
    auto* warning = new QLabel(QStringLiteral("Es ist kein Standarddrucker eingerichtet."), this);
    warning->setObjectName("lblNoPrinter");
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    warning->setPalette(palette);
    layout->addWidget(warning);
  }

  auto* group = new QGroupBox(QStringLiteral("Ränder (mm)"), this);
  auto* form = new QFormLayout(group);
  left_ = AddMargin("sePageLeft", settings.FPageLeft);
  top_ = AddMargin("sePageTop", settings.FPageTop);
  right_ = AddMargin("sePageRight", settings.FPageRight);
  bottom_ = AddMargin("sePageBottom", settings.FPageBottom);
  form->addRow(QStringLiteral("&Links:"), left_);
  form->addRow(QStringLiteral("&Oben:"), top_);
  form->addRow(QStringLiteral("&Rechts:"), right_);
  form->addRow(QStringLiteral("&Unten:"), bottom_);
  layout->addWidget(group);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("bbPageSetup");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Creates one margin box owned by the dialog and leaves placing it to the caller. A stored 1250
// shows as 12.50 mm. setValue clamps to the range, so a stored value below 0 or above 999.99 mm
// shows at the nearest bound.
QDoubleSpinBox* PageSetupDialog::AddMargin(const char* name, int hundredths) {
  auto* box = new QDoubleSpinBox(this);
  box->setObjectName(name);
  box->setDecimals(2);
  box->setRange(0.0, kMaxMarginMm);
  box->setSingleStep(1.0);
  box->setSuffix(QStringLiteral(" mm"));
  box->setValue(hundredths / 100.0);
  return box;
}

// Writes all four margins, whether or not they changed.
void PageSetupDialog::StoreInto(TSettings& settings) const {
  settings.FPageLeft = ToHundredths(left_);
  settings.FPageTop = ToHundredths(top_);
  settings.FPageRight = ToHundredths(right_);
  settings.FPageBottom = ToHundredths(bottom_);
}

}  // namespace korvane
