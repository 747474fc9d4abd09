/*
 * Turns each UserPrompts call into a QMessageBox on the main window. The link's pushes are held
 * while a box is open, and once Silence has been called every call returns at once with no box.
 */
#include "client/app/message_box_prompts.h"

#include <QMessageBox>

#include "client/core/server_link.h"

namespace korvane {

namespace {

const QString kTitle = QStringLiteral("Korvane");

// Window-modal to the main window, so the Schupo alert (a window of its
// own) can still be acknowledged; pushes wait until the box is gone.
QMessageBox::StandardButton Show(QWidget* parent, ServerLink& link, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
  // The hold is kept in a local, so it lasts until Show returns, which covers the whole of the
  // box's own event loop in exec().
  auto hold = link.HoldPushes();
  QMessageBox box(icon, kTitle, text, buttons, parent);
  box.setDefaultButton(default_button);
  box.setWindowModality(Qt::WindowModal);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Yes, No and Ok map to their own answers; any other button, Cancel included, becomes kCancel.
PromptAnswer ToAnswer(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Yes: return PromptAnswer::kYes;
    case QMessageBox::No: return PromptAnswer::kNo;
    case QMessageBox::Ok: return PromptAnswer::kOk;
    default: return PromptAnswer::kCancel;
  }
}

}  // namespace

void MessageBoxPrompts::Warn(const QString& text) {
  if (silenced_) return;
  Show(parent_, link_, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBoxPrompts::Inform(const QString& text) {
  if (silenced_) return;
  Show(parent_, link_, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

PromptAnswer MessageBoxPrompts::AskYesNo(const QString& text) {
  // A silenced yes/no question declines with No, so the caller takes its not-confirmed path
  // without a box.
  if (silenced_) return PromptAnswer::kNo;
  return ToAnswer(Show(parent_, link_, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes));
}

PromptAnswer MessageBoxPrompts::AskYesNoCancel(const QString& text) {
  // A silenced three-way question returns Cancel, the answer that leaves things as they were.
  if (silenced_) return PromptAnswer::kCancel;
  return ToAnswer(Show(parent_, link_, QMessageBox::Warning, text,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes));
}

}  // namespace korvane
