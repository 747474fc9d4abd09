#pragma once
// Small drivers for widget tests: typing, keys, a number for a spin box
// and choosing a combo entry as an operator does, and pumping the event
// loop with a bound.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <thread>

namespace korvane::test {

// One key press and release sent to the widget (it need not have the focus).
inline void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

// Types the text character by character, as a keyboard does.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    const int key = c.isLetterOrNumber() ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
    PressKey(widget, key, {}, c);
  }
}

// Gives a spin box a number as the operator does: its text selected, the
// number typed, Enter.
inline void TypeNumber(QAbstractSpinBox* spin, int number) {
  spin->selectAll();
  TypeText(spin, QString::number(number));
  PressKey(spin, Qt::Key_Return);
}

// Chooses the entry as the operator does (the combo reports it as activated).
inline void ChooseEntry(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// Runs the event loop until done() or the bound passes.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// PumpUntil that lets `peer` (a second operator or a link) take what has
// arrived for it on every turn.
template <typename Peer, typename Done>
bool PumpTicking(Peer& peer, Done done, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  return PumpUntil(
      [&] {
        peer.TickNow();
        return done();
      },
      bound);
}

}  // namespace korvane::test
