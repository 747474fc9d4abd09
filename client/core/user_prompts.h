#pragma once
// UserPrompts: the message boxes of the operator program, behind an
// interface so view logic is tested with scripted answers. The real boxes
// (MessageBoxPrompts) are window-modal to the main window, so the Schupo
// alert stays usable, and hold the server's pushes back while they are
// open.
#include <QString>

namespace korvane {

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

}  // namespace korvane
