#pragma once
// ValueTextCombo: a combo box whose entries have the form value|text. The
// text part is shown, the value part is what the program stores and sends.
// Optionally
//  - a keyboard search: a typed character selects the next entry whose text
//    begins with it (wrapping) and counts as the operator's choice
//    (activated); every printable key is consumed, so the combo's own
//    search never runs;
//  - an "unfit" test: entries it marks are drawn grey, on silver unless
//    selected.
#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace korvane {

class ValueTextCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit ValueTextCombo(QWidget* parent = nullptr);

  void SetEntries(const std::vector<std::string>& entries);
  void AddEntry(const std::string& entry);
  void SetEntry(int index, const std::string& entry);  // keeps the selection
  std::string Entry(int index) const;
  std::vector<std::string> Entries() const;

  // Value and text parts of the entry at index; -1 means the selected one.
  // No such entry: "".
  std::string Value(int index = -1) const;
  std::string Text(int index = -1) const;
  // Selects the first entry whose value part equals `value`; none: no
  // selection. Programmatic: emits no activated.
  void SelectValue(const std::string& value);

  void SetKeySearch(bool on) { key_search_ = on; }
  using UnfitTest = std::function<bool(const std::string& entry)>;
  void SetUnfitTest(UnfitTest test);
  bool IsUnfit(int index) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool key_search_ = false;
  UnfitTest unfit_;
};

}  // namespace korvane
