#pragma once
// TElement: base of every stored element (tuner, preset, booking): identity,
// ini section "<Kind>_<Id>", property list and the optimistic-concurrency
// check on LastChanged.
//
// Ids are always held in (ASCII) lower case: ini sections are matched without
// regard to case, so "ABC" and "abc" would share one section. Every setter of
// the id folds it.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/element_list.h"
#include "model/thread_save.h"
#include "platform/ini_file.h"
#include "platform/item_list.h"

namespace korvane {

class TElement : public TThreadSave, public std::enable_shared_from_this<TElement> {
 public:
  // Indexes of GetText / SetText.
  enum TextIndex { kKind = 0, kId = 1, kName = 2, kComment = 3, kLastChanged = 4 };

  explicit TElement(std::string kind) : kind_(std::move(kind)) {}

  const std::string& Kind() const { return kind_; }  // fixed at construction
  // 0 Kind, 1 Id, 2 Name, 3 Comment, 4 LastChanged; any other index "".
  std::string GetText(int index) const;
  // 1 Id (lower-cased), 2 Name, 3 Comment, 4 LastChanged; others change nothing.
  void SetText(int index, std::string_view text);
  virtual int GetInt(int /*index*/) const { return 0; }
  virtual void SetInt(int /*index*/, int /*value*/) {}

  std::string Id() const { return GetText(kId); }
  std::string SectionName() const { return kind_ + "_" + Id(); }

  // Id := id lower-cased; reads section "<Kind>_<id>" (sections match
  // without regard to case): LastChanged (missing or unreadable: now),
  // Name (default "unbenannt"), Comment.
  virtual void LoadFromIni(IniFile& ini, std::string_view id);
  // Stamps LastChanged with now, then writes LastChanged, Name, Comment.
  // Overrides call this first, inside their own IniBatch.
  virtual void SaveToIni(IniFile& ini);
  virtual std::string GetColumnText(int column, bool sort_key) const;
  virtual std::string GetColumnValue(int column) const;
  // Id, Name, Comment, LastChanged by assignment (empty texts left out).
  virtual ItemList GetPropertyList() const;
  // 0 applied, 1 rejected (no list, or a LastChanged that is not the
  // element's own while the element has one and force is off). An "Id" item
  // renames the element; an empty or invalid "Id" item is ignored.
  virtual int SetPropertyList(const ItemList* list, bool force);

  // A copy of the element's stored values (what its ini section holds),
  // with none of its runtime state, in an element of the same class that
  // no list holds: a change is tried on the copy, and the element takes
  // the copy's values only once the change is stored (TakeStored).
  ElementPtr CloneStored() const;
  // Takes the stored values of `from`, an element of the same class, and
  // keeps its own runtime state.
  virtual void TakeStored(const TElement& from);

  void EraseFromIni(IniFile& ini) const;
  // False for an empty id or when another element of the list has the same id.
  bool IsIdUnique(ElementList& list) const;
  // Renames a colliding id to "<id> (n)", n = 1, 2, ..., and says whether it
  // renamed. Tuners override it with their own rule.
  virtual bool MakeIdUnique(ElementList& list);

 protected:
  // A new element of the same class with the defaults of a new one.
  virtual ElementPtr NewOfSameClass() const { return std::make_shared<TElement>(kind_); }

 private:
  friend class ElementList;
  // The lists that index the element by its id; each is told of a rename.
  void JoinList(ElementList* list);
  void LeaveList(ElementList* list);

  const std::string kind_;
  std::string id_, name_, comment_, last_changed_;
  std::mutex lists_mutex_;  // a leaf: only a list's rename note is taken under it
  std::vector<ElementList*> lists_;
};

// The LastChanged text of a date-time number: the shortest decimal text with
// the German decimal comma ("39815,5"). Compared only as exact text.
std::string LastChangedText(double value);
// LastChangedText of now (platform clock).
std::string CurrentLastChanged();

// `list` with each value in the form an element's ini section keeps it
// (IniStoredValue): an element that takes a list in this form serves what a
// restart reads back. An item without '=' stays as it is.
ItemList WithStoredValues(const ItemList& list);

// Whether a text may serve as an element id: not empty, no control
// character, none of '[', ']', ',' and '"' (ini sections, the comma-separated
// id lists and the line format cannot carry them), no blank at either end.
bool IsValidElementId(std::string_view text);

}  // namespace korvane
