#pragma once
// TElement: base of every stored element (tuner, preset, booking): identity,
// ini section "<Kind>_<Id>", property list and the optimistic-concurrency
// check on LastChanged.
#include <memory>
#include <string>
#include <string_view>

#include "common/model/thread_save.h"
#include "platform/ini_file.h"
#include "platform/item_list.h"
#include "platform/thread_list.h"

namespace korvane {

class TElement;
using ElementPtr = std::shared_ptr<TElement>;
using ElementList = ThreadList<ElementPtr>;

class TElement : public TThreadSave, public std::enable_shared_from_this<TElement> {
 public:
  // Indexes of GetText / SetText.
  enum TextIndex { kKind = 0, kId = 1, kName = 2, kComment = 3, kLastChanged = 4 };

  explicit TElement(std::string kind) : kind_(std::move(kind)) {}

  const std::string& Kind() const { return kind_; }  // fixed at construction
  std::string GetText(int index) const;
  void SetText(int index, std::string_view text);
  virtual int GetInt(int /*index*/) const { return 0; }
  virtual void SetInt(int /*index*/, int /*value*/) {}

  std::string Id() const { return GetText(kId); }
  std::string SectionName() const { return kind_ + "_" + Id(); }

  virtual void LoadFromIni(IniFile& ini, std::string_view id);
  virtual void SaveToIni(IniFile& ini);
  virtual std::string GetColumnText(int column, bool sort_key) const;
  virtual std::string GetColumnValue(int column) const;
  virtual ItemList GetPropertyList() const;
  // 0 applied, 1 rejected. `list` may be null (rejected).
  virtual int SetPropertyList(const ItemList* list, bool force);

  void EraseFromIni(IniFile& ini) const;
  bool IsIdUnique(ElementList& list) const;
  virtual bool MakeIdUnique(ElementList& list);

 private:
  const std::string kind_;
  std::string id_, name_, comment_, last_changed_;
};

// The LastChanged text of a date-time number.
std::string LastChangedText(double value);

}  // namespace korvane
