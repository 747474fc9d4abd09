#pragma once
// BoxAnswerer: answers every message box of the program that opens while
// it lives (Yes to a question, OK to the rest) and keeps their texts, for
// tests that drive the main window with its real message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <string>
#include <vector>

namespace korvane::test {

class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(30);
  }
  std::vector<std::string> texts;

 private:
  void Answer() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      texts.push_back(box->text().toStdString());
      QAbstractButton* button = box->button(QMessageBox::Yes);
      if (!button) button = box->button(QMessageBox::Ok);
      if (button) button->click();
    }
  }
  QTimer timer_;
};

}  // namespace korvane::test
