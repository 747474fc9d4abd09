#pragma once
// UserPrompts: the message boxes of the operator program, behind an
// interface so view logic is tested with scripted answers. The real boxes
// are window-modal to the main window (the Schupo alert stays usable) and
// hold the server's pushes back while they are open.
#include <QString>

class QWidget;

namespace korvane {

class ServerLink;

enum class PromptAnswer { kOk, kYes, kNo, kCancel };

class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  // A warning with an OK button.
  virtual void Warn(const QString& text) = 0;
  // Information with an OK button.
  virtual void Inform(const QString& text) = 0;
  // A question with Yes and No: kYes or kNo.
  virtual PromptAnswer AskYesNo(const QString& text) = 0;
  // A warning question with Yes, No and Cancel.
  virtual PromptAnswer AskYesNoCancel(const QString& text) = 0;
};

// QMessageBox on the main window ("Korvane" as title, German buttons).
class MessageBoxPrompts : public UserPrompts {
 public:
  MessageBoxPrompts(QWidget* parent, ServerLink& link) : parent_(parent), link_(link) {}
  void Warn(const QString& text) override;
  void Inform(const QString& text) override;
  PromptAnswer AskYesNo(const QString& text) override;
  PromptAnswer AskYesNoCancel(const QString& text) override;

 private:
  QWidget* parent_;
  ServerLink& link_;
};

}  // namespace korvane
