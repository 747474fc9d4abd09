#pragma once
// HelpWindow: the program's own help window ("Info › Hilfe"). It shows the
// help pages (help/index.html beside the program) in a text browser that
// follows the links between them, with "Zurück", "Vor" and "Inhalt". A
// window of its own, not modal: the operator keeps working beside it.
// No web browser is needed.
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace korvane {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // help/index.html beside the program.
  static QString ContentsPath();

  // Shows the page at `path` and brings the window to the front; false,
  // and nothing shown, when there is no such file.
  bool ShowPage(const QString& path);

 private:
  QTextBrowser* browser_ = nullptr;  // tbHelp
};

}  // namespace korvane
