#pragma once
// BoxScript: answers the program's real message boxes from a script, for
// tests that drive the main window. Each box that opens takes the next
// scripted answer (Yes, No, Cancel or OK), after an optional action that
// runs while the box is open (as a push or another operator would act in
// that moment); with the script used up a question is answered Yes and a
// message OK. The texts of the boxes are kept in order.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace korvane::test {

class BoxScript {
 public:
  BoxScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(30);
  }

  // The next box is answered with `button`, after `while_open` ran.
  BoxScript& Then(QMessageBox::StandardButton button, std::function<void()> while_open = {}) {
    script_.push_back({button, std::move(while_open)});
    return *this;
  }

  std::vector<std::string> texts;

 private:
  struct Step {
    QMessageBox::StandardButton button;
    std::function<void()> while_open;
  };

  void Answer() {
    if (answering_) return;
    answering_ = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      texts.push_back(box->text().toStdString());
      Step step{QMessageBox::Yes, {}};
      if (!script_.empty()) {
        step = std::move(script_.front());
        script_.pop_front();
      }
      if (step.while_open) step.while_open();
      QAbstractButton* button = box->button(step.button);
      if (!button) button = box->button(QMessageBox::Ok);
      if (button) button->click();
    }
    answering_ = false;
  }

  std::deque<Step> script_;
  bool answering_ = false;
  QTimer timer_;
};

}  // namespace korvane::test
