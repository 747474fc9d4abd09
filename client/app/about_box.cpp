/*
 * Shows the program's info dialog: a painted dial and a bold title on top, a read-only
 * description, the product and file versions, and an OK button that closes it.
 */
#include "client/app/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/app/version.h"

namespace korvane {

namespace {

// A tuning dial with its pointer: the program's picture.
QPixmap DialPicture() {
  // A transparent 72 by 72 pixmap. The dial circle spans 6..66, so its centre is at 36, 36.
  QPixmap picture(72, 72);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x20, 0x40, 0x80), 3));
  painter.setBrush(QColor(0xE8, 0xEE, 0xF8));
  painter.drawEllipse(QRectF(6, 6, 60, 60));
  painter.setPen(QPen(QColor(0x20, 0x40, 0x80), 2));
  // Nine ticks, rotated from -120 to +120 degrees in 30-degree steps, each drawn between radius 21
  // and 26 above the centre.
  for (int i = 0; i < 9; ++i) {
    // Save and restore undo the translate and rotate after each tick, so the rotations do not add
    // up.
    painter.save();
    painter.translate(36, 36);
    painter.rotate(-120 + i * 30);
    painter.drawLine(QPointF(0, -26), QPointF(0, -21));
    painter.restore();
  }
  painter.setPen(QPen(QColor(0xD0, 0x30, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
  // The pointer runs from the centre up and to the right, ending at 50, 18.
  painter.drawLine(QPointF(36, 36), QPointF(50, 18));
  return picture;
}

}  // namespace

QString AboutBox::VersionText() { return QString(kProductVersion) + " / " + kFileVersion; }

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("FrmAbout");
  setWindowTitle(QStringLiteral("Info"));
  // Blocks input to the parent window chain only, not to the whole application.
  setWindowModality(Qt::WindowModal);

  auto* header = new QLabel(QStringLiteral("Korvane"));
  header->setObjectName("lblProduct");
  QFont font = header->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 6);
  header->setFont(font);

  // Widgets made without a parent become children of the dialog once their layouts are added to
  // the QVBoxLayout installed on it.
  auto* picture = new QLabel;
  picture->setObjectName("imgAbout");
  picture->setPixmap(DialPicture());

  auto* text = new QPlainTextEdit;
  text->setObjectName("mmAboutText");
  text->setReadOnly(true);
  text->setPlainText(QStringLiteral(
      "Korvane steuert Ferolo-UKW-Tuner und Dorvex-Satellitentuner aus der Ferne: "
      "über einen RS485-Bus am Server oder über das Netz (SNMP).\n\n"
      "Tunerdesk zeigt und bearbeitet Tuner, Presets und Buchungen des Servers tunerhub, "
      "zeigt die Live-Werte der Tuner und meldet Schupo-Buchungen."));

  auto* version_label = new QLabel(QStringLiteral("Version:"));
  auto* version = new QLabel(VersionText());
  version->setObjectName("lblVersion");

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btOK");
  ok->setDefault(true);
  // The OK button has AcceptRole, so pressing it emits accepted and closes the dialog as Accepted.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  // Stretch 1 gives the title all the width left beside the picture.
  top->addWidget(header, 1);
  auto* version_row = new QHBoxLayout;
  version_row->addWidget(version_label);
  version_row->addWidget(version, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(text);
  layout->addLayout(version_row);
  layout->addWidget(buttons);
  resize(380, 280);
}

}  // namespace korvane
