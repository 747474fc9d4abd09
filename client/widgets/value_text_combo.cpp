/*
 * Stores each value|text entry whole under a private item role, shows only its text part, and
 * answers every lookup (Entry, Value, Text, Entries) from that role. Changes the program makes run
 * with signals blocked, so only the operator's picks reach slots; the key search emits activated
 * itself. An optional test marks unfit entries, which the list delegate and the closed combo's
 * paint both ask by row through IsUnfit.
 */
#include "client/widgets/value_text_combo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "client/core/display_helpers.h"

namespace korvane {

namespace {

// addItem also stores the entry as Qt::UserRole data; Entry reads only this role.
constexpr int kEntryRole = Qt::UserRole + 1;
const QColor kUnfitText(0x80, 0x80, 0x80);
const QColor kUnfitBackground(0xC0, 0xC0, 0xC0);

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// Draws unfit entries of the drop-down list grey on silver (selected ones
// keep the selection colours).
class UnfitDelegate : public QStyledItemDelegate {
 public:
  explicit UnfitDelegate(ValueTextCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    if (combo_->IsUnfit(index.row())) {
      item.palette.setColor(QPalette::Text, kUnfitText);
      // HighlightedText is greyed too, so a selected unfit entry keeps grey text on the selection
      // colour.
      item.palette.setColor(QPalette::HighlightedText, kUnfitText);
      if (!(option.state & QStyle::State_Selected)) painter->fillRect(option.rect, kUnfitBackground);
    }
    QStyledItemDelegate::paint(painter, item, index);
  }

 private:
  ValueTextCombo* combo_;
};

}  // namespace

ValueTextCombo::ValueTextCombo(QWidget* parent) : QComboBox(parent) {
  view()->setItemDelegate(new UnfitDelegate(this));
}

void ValueTextCombo::SetEntries(const std::vector<std::string>& entries) {
  // With signals blocked, clearing and the final setCurrentIndex(-1) notify nothing; the list ends
  // with no selection.
  const QSignalBlocker block(this);
  clear();
  for (const std::string& entry : entries) AddEntry(entry);
  setCurrentIndex(-1);
}

void ValueTextCombo::AddEntry(const std::string& entry) {
  const QSignalBlocker block(this);
  // addItem on an empty combo selects the new item; restoring the old index keeps, say, -1 as no
  // selection.
  const int current = currentIndex();
  addItem(ToQ(EntryText(entry)), ToQ(entry));
  setItemData(count() - 1, ToQ(entry), kEntryRole);
  setCurrentIndex(current);
}

void ValueTextCombo::SetEntry(int index, const std::string& entry) {
  if (index < 0 || index >= count()) return;
  const QSignalBlocker block(this);
  setItemText(index, ToQ(EntryText(entry)));
  setItemData(index, ToQ(entry), kEntryRole);
}

std::string ValueTextCombo::Entry(int index) const {
  // With -1 and nothing selected, the range check below returns the empty string.
  if (index < 0) index = currentIndex();
  if (index < 0 || index >= count()) return "";
  return itemData(index, kEntryRole).toString().toStdString();
}

std::vector<std::string> ValueTextCombo::Entries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < count(); ++i) entries.push_back(Entry(i));
  return entries;
}

std::string ValueTextCombo::Value(int index) const {
  const std::string entry = Entry(index);
  return entry.empty() ? "" : EntryValue(entry);
}

std::string ValueTextCombo::Text(int index) const {
  const std::string entry = Entry(index);
  return entry.empty() ? "" : EntryText(entry);
}

void ValueTextCombo::SelectValue(const std::string& value) {
  const QSignalBlocker block(this);
  setCurrentIndex(FindEntryByValue(Entries(), value));
}

void ValueTextCombo::SetUnfitTest(UnfitTest test) {
  unfit_ = std::move(test);
  // Repaints the closed combo, whose colours depend on the test.
  update();
}

bool ValueTextCombo::IsUnfit(int index) const { return unfit_ && index >= 0 && unfit_(Entry(index)); }

void ValueTextCombo::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  // Control characters such as Enter, Escape or Tab, and Ctrl or Alt chords, keep the combo's own
  // handling.
  if (!key_search_ || typed.isEmpty() || typed.at(0).unicode() < 32 ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QComboBox::keyPressEvent(event);
    return;
  }
  event->accept();  // consumed, hit or not
  const int hit = FindEntryByInitial(Entries(), currentIndex(), typed.at(0).unicode());
  if (hit < 0) return;
  setCurrentIndex(hit);
  // setCurrentIndex reports only currentIndexChanged; activated marks the pick as the operator's.
  emit activated(hit);
}

void ValueTextCombo::paintEvent(QPaintEvent* event) {
  if (!IsUnfit(currentIndex())) {
    QComboBox::paintEvent(event);
    return;
  }
  // The closed combo shows an unfit choice grey as well.
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  // Frame and label are drawn separately; both text roles are greyed, as styles differ in which
  // one they use.
  initStyleOption(&option);
  option.palette.setColor(QPalette::ButtonText, kUnfitText);
  option.palette.setColor(QPalette::Text, kUnfitText);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace korvane
