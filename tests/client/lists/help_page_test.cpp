// The help page (help/index.html beside the program) names the menu
// entries as the main window's menus show them: its table of keys gives
// each key with the way to its entry ("Datei › Liste Drucken..."), every
// way it names leads to an entry, and no text of the page names an entry
// in another spelling.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/app/help_window.h"
#include "client/app/main_window.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

const QString kStep = QStringLiteral(" › ");

// A menu entry as the menu shows it, with the way to it.
struct MenuEntry {
  QString way;  // "Datei › Neu › Buchung"
  const QAction* action = nullptr;
};

QString Shown(const QString& caption) { return QString(caption).remove(QChar('&')); }

void CollectEntries(const QMenu& menu, const QString& way, std::vector<MenuEntry>& entries) {
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const QString here = way + kStep + Shown(action->text());
    if (action->menu()) {
      CollectEntries(*action->menu(), here, entries);
    } else {
      entries.push_back({here, action});
    }
  }
}

// The keys as the page writes them ("Strg+Umschalt+T") in Qt's portable
// spelling ("Ctrl+Shift+T").
QString PortableKeys(QString keys) {
  return keys.replace(QStringLiteral("Strg"), QStringLiteral("Ctrl")).replace(QStringLiteral("Umschalt"),
                                                                                QStringLiteral("Shift"));
}

// The texts of the page between its tags.
QStringList PageTexts(const QString& page) {
  QStringList texts;
  for (const QString& text : QString(page).split(QRegularExpression(QStringLiteral("<[^>]*>")))) {
    if (!text.trimmed().isEmpty()) texts << text.simplified();
  }
  return texts;
}

class HelpPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile file(HelpWindow::ContentsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << HelpWindow::ContentsPath().toStdString();
    page = QString::fromUtf8(file.readAll());
    MainWindowOptions options;
    options.ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" +
                                                           std::to_string(test::PickFreePort()) + "\r\n");
    options.confirm_close = false;
    window = std::make_unique<MainWindow>(options);
    for (const QAction* top : window->menuBar()->actions()) {
      if (top->menu()) CollectEntries(*top->menu(), Shown(top->text()), entries);
    }
    ASSERT_GT(entries.size(), 10u);
  }
  const MenuEntry* Entry(const QString& way) const {
    for (const MenuEntry& entry : entries) {
      if (entry.way == way) return &entry;
    }
    return nullptr;
  }

  test::TempDir dir;
  QString page;
  std::unique_ptr<MainWindow> window;
  std::vector<MenuEntry> entries;
};

// Each row of the table of keys: the keys, and the way to the entry that
// has them.
TEST_F(HelpPageTest, TheKeysLeadToTheEntriesTheTableNames) {
  const QRegularExpression row(QStringLiteral("<tr>\\s*<td[^>]*>([^<]*)</td>\\s*<td[^>]*>(.*?)</td>\\s*</tr>"));
  int rows = 0;
  for (const QRegularExpressionMatch& match : row.globalMatch(page)) {
    ++rows;
    const QString keys = match.captured(1).trimmed();
    const QString named = PageTexts(match.captured(2)).join(QChar(' '));
    const MenuEntry* entry = Entry(named);
    ASSERT_TRUE(entry) << keys.toStdString() << ": no menu entry \"" << named.toStdString() << "\"";
    QStringList shortcuts;
    for (const QKeySequence& key : entry->action->shortcuts()) shortcuts << key.toString(QKeySequence::PortableText);
    EXPECT_EQ(shortcuts.join(QStringLiteral(", ")).toStdString(), PortableKeys(keys).toStdString())
        << named.toStdString();
  }
  EXPECT_GE(rows, 8);
}

// Every way the page names leads to an entry; a text of the page that
// names an entry (in any case, with or without its "...") spells it as the
// menu does.
TEST_F(HelpPageTest, EveryEntryIsNamedAsTheMenuShowsIt) {
  const QRegularExpression way(QStringLiteral("<span class=\"menu\">([^<]*)</span>"));
  int ways = 0;
  for (const QRegularExpressionMatch& match : way.globalMatch(page)) {
    ++ways;
    EXPECT_TRUE(Entry(match.captured(1).simplified())) << "no menu entry \"" << match.captured(1).toStdString() << "\"";
  }
  EXPECT_GT(ways, 0);

  auto loose = [](QString text) {
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text.toLower();
  };
  for (const QString& text : PageTexts(page)) {
    for (const QString& part : text.split(kStep)) {
      for (const MenuEntry& entry : entries) {
        const QString caption = entry.way.section(kStep, -1);
        if (loose(part) == loose(caption)) {
          EXPECT_EQ(part.toStdString(), caption.toStdString()) << "the help names a menu entry otherwise";
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvane
