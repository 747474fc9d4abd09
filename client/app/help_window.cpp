/*
 * Builds a separate, non-modal window around a QTextBrowser with back, forward and contents
 * buttons, and loads local help pages into it. The buttons are enabled by the browser's history
 * signals, and the window title follows each page's document title. ShowPage checks that the file
 * exists, then loads or reloads it and brings the window to the front.
 */
#include "client/app/help_window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane {

// Qt::Window makes this a top-level window even though it has a parent, so the main window owns it
// without embedding it.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmHelp");
  setWindowTitle(QStringLiteral("Hilfe"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("tbHelp");
  browser_->setOpenExternalLinks(true);  // web links go to the desktop's browser, if any

  auto* back = new QPushButton(QStringLiteral("&Zurück"), this);
  back->setObjectName("btHelpBack");
  auto* forward = new QPushButton(QStringLiteral("&Vor"), this);
  forward->setObjectName("btHelpForward");
  auto* home = new QPushButton(QStringLiteral("&Inhalt"), this);
  home->setObjectName("btHelpHome");
  // Both buttons start disabled because the history is empty; backwardAvailable and
  // forwardAvailable turn them on once pages have been visited.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Hilfe") : title);
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addWidget(home);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
  resize(640, 560);
}

QString HelpWindow::ContentsPath() { return QCoreApplication::applicationDirPath() + "/help/index.html"; }

bool HelpWindow::ShowPage(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
  const QUrl page = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  // When the URL is unchanged, the page is reloaded so that it is read from disk again.
  if (browser_->source() != page) {
    browser_->setSource(page);
  } else {
    browser_->reload();
  }
  show();
  raise();
  activateWindow();
  return true;
}

}  // namespace korvane
