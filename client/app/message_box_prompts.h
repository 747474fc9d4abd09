#pragma once
// MessageBoxPrompts: the operator program's message boxes, QMessageBox on
// the main window ("Korvane" as title, German buttons), window-modal. While
// a box is open the server's pushes wait. Once the window closes, no box is
// shown any more: a question is answered with No (or Cancel).
#include "client/core/user_prompts.h"

class QWidget;

namespace korvane {

class ServerLink;

// QMessageBox on the main window ("Korvane" as title, German buttons).
class MessageBoxPrompts : public UserPrompts {
 public:
  MessageBoxPrompts(QWidget* parent, ServerLink& link) : parent_(parent), link_(link) {}
  // The window closes: boxes are no longer shown.
  void Silence() { silenced_ = true; }
  void Warn(const QString& text) override;
  void Inform(const QString& text) override;
  PromptAnswer AskYesNo(const QString& text) override;
  PromptAnswer AskYesNoCancel(const QString& text) override;

 private:
  QWidget* parent_;
  ServerLink& link_;
  bool silenced_ = false;
};

}  // namespace korvane
