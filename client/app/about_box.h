#pragma once
// TFrmAbout: the "Info" box: product name, a few lines about the program,
// a picture and the version ("<product version> / <file version>").
#include <QDialog>

namespace korvane {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

  static QString VersionText();
};

}  // namespace korvane
