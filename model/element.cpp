/*
 * Keeps an element's stored identity, its id, name, comment and LastChanged text, and exchanges it
 * with an ini section and a property list. Every id change goes through SetText, which lower-cases
 * it and notes the rename to each list holding the element, so those lists re-index it on their
 * next call. SetPropertyList applies a list only when its LastChanged matches the element's own,
 * which refuses a change made against an outdated copy. CloneStored and TakeStored let a change be
 * tried on a detached copy and copied back once it is stored.
 */
#include "model/element.h"

#include <algorithm>

#include "protocol/vocabulary.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

constexpr std::string_view kLastChangedKey = vocab::kKeyLastChanged;
constexpr std::string_view kNameKey = vocab::kKeyName;
constexpr std::string_view kCommentKey = vocab::kKeyComment;
constexpr std::string_view kIdKey = vocab::kKeyId;
const char kDefaultName[] = "unbenannt";

}  // namespace

std::string LastChangedText(double value) { return DefaultFormatSettings().FloatToText(value); }

std::string CurrentLastChanged() { return LastChangedText(Now()); }

// Only the first '=' splits: for "Name=a=b" the key stays "Name=" and "a=b" is the value that gets
// converted.
ItemList WithStoredValues(const ItemList& list) {
  ItemList stored;
  for (const std::string& item : list) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) {
      stored.Add(item);
    } else {
      stored.Add(item.substr(0, equals + 1) + IniStoredValue(std::string_view(item).substr(equals + 1)));
    }
  }
  return stored;
}

bool IsValidElementId(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  for (char c : text) {
    // Bytes above 127 pass, so only ASCII control codes and DEL are refused.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127 || c == '[' || c == ']' || c == ',' || c == '"') return false;
  }
  return true;
}

std::string TElement::GetText(int index) const {
  // The kind never changes after construction, so it is read without the lock.
  if (index == kKind) return kind_;
  ReadGuard guard(Sync());
  switch (index) {
    case kId: return id_;
    case kName: return name_;
    case kComment: return comment_;
    case kLastChanged: return last_changed_;
    default: return {};
  }
}

void TElement::SetText(int index, std::string_view text) {
  // The write lock is re-entered: LoadFromIni, SetPropertyList and TakeStored call SetText while
  // they already hold it.
  WriteGuard guard(Sync());
  switch (index) {
    case kId: {
      std::string id = AsciiLower(text);
      // Folding comes first, so "ABC" on an element whose id is "abc" changes nothing and notes
      // nothing.
      if (id == id_) break;
      id_ = std::move(id);
      // Only the lists' small note locks are taken here, never a list's own
      // lock, so renaming under the element's lock cannot deadlock.
      std::lock_guard lists(lists_mutex_);
      for (ElementList* list : lists_) list->NoteRenamed(this);
      break;
    }
    case kName: name_ = text; break;
    case kComment: comment_ = text; break;
    case kLastChanged: last_changed_ = text; break;
    default: break;
  }
}

void TElement::JoinList(ElementList* list) {
  std::lock_guard guard(lists_mutex_);
  lists_.push_back(list);
}

void TElement::LeaveList(ElementList* list) {
  std::lock_guard guard(lists_mutex_);
  if (auto it = std::find(lists_.begin(), lists_.end(), list); it != lists_.end()) lists_.erase(it);
}

void TElement::LoadFromIni(IniFile& ini, std::string_view id) {
  const std::string section = kind_ + "_" + std::string(id);
  // The stamp is read before the lock is taken; a missing key or a text that cannot be parsed
  // leaves it empty, and the load stamps now.
  std::optional<double> stamp;
  if (auto text = ini.ReadValue(section, kLastChangedKey)) {
    stamp = DefaultFormatSettings().ParseFloat(*text);
  }
  WriteGuard guard(Sync());
  SetText(kId, id);
  // The stamp is written back through LastChangedText, so the stored text is replaced by the text
  // of the number it was parsed to.
  SetText(kLastChanged, LastChangedText(stamp.value_or(Now())));
  SetText(kName, ini.ReadString(section, kNameKey, kDefaultName));
  SetText(kComment, ini.ReadString(section, kCommentKey, ""));
}

void TElement::SaveToIni(IniFile& ini) {
  WriteGuard guard(Sync());
  // Each save stamps anew, so a client that still holds the old stamp is refused by its next
  // SetPropertyList unless it forces.
  last_changed_ = CurrentLastChanged();
  const std::string section = kind_ + "_" + id_;
  IniBatch batch(ini);
  ini.WriteString(section, kLastChangedKey, last_changed_);
  ini.WriteString(section, kNameKey, name_);
  ini.WriteString(section, kCommentKey, comment_);
  batch.Commit();
}

std::string TElement::GetColumnText(int /*column*/, bool /*sort_key*/) const { return {}; }

std::string TElement::GetColumnValue(int /*column*/) const { return {}; }

ItemList TElement::GetPropertyList() const {
  ReadGuard guard(Sync());
  ItemList list;
  list.SetValue(kIdKey, id_);
  list.SetValue(kNameKey, name_);
  list.SetValue(kCommentKey, comment_);
  list.SetValue(kLastChangedKey, last_changed_);
  return list;
}

int TElement::SetPropertyList(const ItemList* list, bool force) {
  if (!list) return 1;
  // One write lock over check and assignment, so no other writer slips in
  // between; subclasses re-enter it.
  WriteGuard guard(Sync());
  // Example: element "100,5" with list "100,5" applies; with list "99" it returns 1. With force,
  // or an element without a stamp, the element takes the given stamp (now when the list has none),
  // and the check below then passes.
  std::string given = list->Value(kLastChangedKey);
  if (last_changed_.empty() || force) {
    if (given.empty()) given = CurrentLastChanged();
    last_changed_ = given;
  }
  if (given != last_changed_) return 1;

  const std::string id = list->Value(kIdKey);
  // An invalid id is skipped while name and comment still apply, and the result is still 0.
  if (IsValidElementId(id)) SetText(kId, id);
  // HasKey lets a present but empty value clear the name, while a missing key leaves it unchanged.
  if (list->HasKey(kNameKey)) name_ = list->Value(kNameKey);
  if (list->HasKey(kCommentKey)) comment_ = list->Value(kCommentKey);
  return 0;
}

ElementPtr TElement::CloneStored() const {
  // NewOfSameClass gives the subclass's type, and TakeStored, being virtual, copies that
  // subclass's stored values too.
  ElementPtr copy = NewOfSameClass();
  copy->TakeStored(*this);
  return copy;
}

// The values are copied out under the other element's lock and in under
// this one's, never both at once.
void TElement::TakeStored(const TElement& from) {
  std::string id, name, comment, last_changed;
  {
    ReadGuard guard(from.Sync());
    id = from.id_;
    name = from.name_;
    comment = from.comment_;
    last_changed = from.last_changed_;
  }
  WriteGuard guard(Sync());
  // Through SetText so that the lists holding this element learn of a changed id.
  SetText(kId, id);
  name_ = std::move(name);
  comment_ = std::move(comment);
  last_changed_ = std::move(last_changed);
}

void TElement::EraseFromIni(IniFile& ini) const { ini.EraseSection(SectionName()); }

bool TElement::IsIdUnique(ElementList& list) const {
  const std::string id = GetText(kId);
  if (id.empty()) return false;
  return !list.IdTakenByOther(id, this);
}

bool TElement::MakeIdUnique(ElementList& list) {
  const std::string base = GetText(kId);
  // The whole search runs under the list's lock (list before element), so
  // no other element can take the chosen id meanwhile.
  auto items = list.LockView();
  // A free id returns false without renaming; an empty id is never kept and always gets a number.
  if (!base.empty() && !list.IdTakenByOther(base, this)) return false;
  // Example: base "sat" with "sat" and "sat (1)" held by others tries "sat (1)", then sets "sat
  // (2)"; an empty base tries "1", "2" and so on.
  for (size_t n = 1;; ++n) {
    // An element without id gets a plain number rather than " (n)", whose
    // leading blank the ini file would not keep.
    std::string candidate = base.empty() ? std::to_string(n) : base + " (" + std::to_string(n) + ")";
    if (!list.IdTakenByOther(candidate, this)) {
      SetText(kId, candidate);
      return true;
    }
  }
}

}  // namespace korvane
