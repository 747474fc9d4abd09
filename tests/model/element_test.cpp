/*
 * Tests a keyed text record of kind, id, name, comment and last-changed stamp: how a property list
 * is applied under a last-changed check, how ids are validated, lowercased and made unique, and
 * how the record is loaded from, saved to and erased from an INI section named after kind and id.
 * A fixture-wide fixed clock pins "now" at 39815.5, so every stamp the code takes from the clock
 * reads as kNowText. Stamps are held as text with a comma as decimal separator.
 */
#include "model/element.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// kNowText must be the comma-decimal text of kNow; kStamp is the stamp every preset starts with
// unless a test passes another.
constexpr double kNow = 39815.5;
const char kNowText[] = "39815,5";
const char kStamp[] = "39000,25";

class ElementTest : public ::testing::Test {
 protected:
  // Ids go in through SetText, which lowercases them, as IndexedAccess shows with "MiXed".
  static ElementPtr MakePreset(std::string_view id, std::string_view stamp = kStamp) {
    auto element = std::make_shared<TElement>("Preset");
    element->SetText(TElement::kId, id);
    element->SetText(TElement::kName, "Old name");
    element->SetText(TElement::kComment, "old comment");
    element->SetText(TElement::kLastChanged, stamp);
    return element;
  }

  // Held for each test's lifetime, so "now" never depends on the wall clock.
  ScopedClock clock_{std::make_shared<FixedClock>(kNow)};
};

// SetPropertyList returns 0 when the list was applied and 1 when it was rejected. A list applies
// only if its LastChanged text equals the element's own stamp exactly, unless force is set or the
// element has no stamp yet; when an applied list brings no usable stamp, the current time is
// stored.
TEST_F(ElementTest, LastChangedCheck) {
  struct Case {
    const char* what;
    const char* own_stamp;
    std::vector<std::string> items;
    bool force;
    int result;
    const char* name;
    const char* stamp;
  };
  const Case cases[] = {
      {"matching stamp applies", kStamp, {"LastChanged=39000,25", "Name=N"}, false, 0, "N", kStamp},
      {"no stamp is rejected", kStamp, {"Name=N"}, false, 1, "Old name", kStamp},
      {"no stamp, forced: now", kStamp, {"Name=N"}, true, 0, "N", kNowText},
      {"other stamp is rejected", kStamp, {"LastChanged=39000,5", "Name=N"}, false, 1, "Old name", kStamp},
      {"other stamp, forced: taken", kStamp, {"LastChanged=39000,5", "Name=N"}, true, 0, "N", "39000,5"},
      {"stamp compared as exact text", kStamp, {"LastChanged=39000.25", "Name=N"}, false, 1, "Old name", kStamp},
      {"fresh element, no stamp: now", "", {"Name=N"}, false, 0, "N", kNowText},
      {"fresh element takes the stamp", "", {"LastChanged=1,5", "Name=N"}, false, 0, "N", "1,5"},
      {"fresh element, empty stamp: now", "", {"LastChanged=", "Name=N"}, false, 0, "N", kNowText},
      {"empty Name item empties it", kStamp, {"LastChanged=39000,25", "Name="}, false, 0, "", kStamp},
      {"missing Name keeps it", kStamp, {"LastChanged=39000,25"}, false, 0, "Old name", kStamp},
      {"first of repeated keys wins", kStamp, {"LastChanged=39000,25", "Name=A", "Name=B"}, false, 0, "A", kStamp},
  };
  for (const Case& c : cases) {
    ElementPtr element = MakePreset("old", c.own_stamp);
    ItemList list;
    for (const std::string& item : c.items) list.Add(item);
    EXPECT_EQ(element->SetPropertyList(&list, c.force), c.result) << c.what;
    EXPECT_EQ(element->GetText(TElement::kName), c.name) << c.what;
    EXPECT_EQ(element->GetText(TElement::kLastChanged), c.stamp) << c.what;
    // Comment is in no list, so it must survive applied and rejected lists alike.
    EXPECT_EQ(element->GetText(TElement::kComment), "old comment") << c.what;
  }
}

// A null list is rejected even when forced, and no stamp is set.
TEST_F(ElementTest, NoListIsRejected) {
  ElementPtr element = MakePreset("old", "");
  EXPECT_EQ(element->SetPropertyList(nullptr, true), 1);
  EXPECT_EQ(element->GetText(TElement::kLastChanged), "");
}

// Ids are lowercased, non-ASCII letters included; an empty, valueless or invalid Id item is
// skipped while the rest of the list still applies with result 0.
TEST_F(ElementTest, IdItemRenamesInLowerCaseAndBadIdsAreIgnored) {
  const std::pair<const char*, const char*> cases[] = {
      {"Id=ABC", "abc"}, {"Id=Frühstück", "frühstück"}, {"Id=", "old"},  {"Id", "old"},
      {"Id=a]b", "old"}, {"Id= lead", "old"},           {"Id=x\ny", "old"}, {"Id=a,b", "old"},
  };
  for (const auto& [item, id] : cases) {
    ElementPtr element = MakePreset("old");
    ItemList list{"LastChanged=39000,25", item};
    EXPECT_EQ(element->SetPropertyList(&list, false), 0) << item;
    EXPECT_EQ(element->Id(), id) << item;
  }
}

// Indices outside the texts read as empty and writes to them are ignored; writing kKind does not
// change Kind(), and the section name is kind, underscore, id.
TEST_F(ElementTest, IndexedAccess) {
  ElementPtr element = MakePreset("MiXed");
  EXPECT_EQ(element->GetText(TElement::kKind), "Preset");
  EXPECT_EQ(element->GetText(TElement::kId), "mixed");
  EXPECT_EQ(element->GetText(5), "");
  EXPECT_EQ(element->GetText(-1), "");
  element->SetText(TElement::kKind, "Tuner");
  element->SetText(7, "x");
  EXPECT_EQ(element->Kind(), "Preset");
  EXPECT_EQ(element->SectionName(), "Preset_mixed");
}

// Items come in the order Id, Name, Comment, LastChanged; the kind is not listed, and an emptied
// text is dropped rather than written as "Comment=".
TEST_F(ElementTest, PropertyListLeavesEmptyTextsOut) {
  ElementPtr element = MakePreset("p1");
  EXPECT_EQ(element->GetPropertyList().Items(),
            (std::vector<std::string>{"Id=p1", "Name=Old name", "Comment=old comment", "LastChanged=39000,25"}));
  element->SetText(TElement::kComment, "");
  EXPECT_FALSE(element->GetPropertyList().HasKey("Comment"));
}

// Section lookup ignores case; a dotted stamp is read back with a comma, an unreadable or missing
// stamp becomes now, and a missing Name becomes "unbenannt" while an empty Name stays empty.
TEST_F(ElementTest, LoadsFromIniSection) {
  test::TempDir dir;
  IniFile ini(dir.WriteFile("Korvane.ini",
                            "[Preset_ABC]\r\nLastChanged=39815,75\r\nName=Morgen\r\nComment=x\r\n"
                            "[Preset_dot]\r\nLastChanged=39815.25\r\n"
                            "[Preset_bad]\r\nLastChanged=garbage\r\nName=\r\n"));
  struct Case {
    const char* id;
    const char* expected_id;
    const char* stamp;
    const char* name;
    const char* comment;
  };
  const Case cases[] = {
      {"ABC", "abc", "39815,75", "Morgen", "x"},
      {"abc", "abc", "39815,75", "Morgen", "x"},
      {"dot", "dot", "39815,25", "unbenannt", ""},
      {"bad", "bad", kNowText, "", ""},
      {"missing", "missing", kNowText, "unbenannt", ""},
  };
  for (const Case& c : cases) {
    auto element = std::make_shared<TElement>("Preset");
    element->LoadFromIni(ini, c.id);
    EXPECT_EQ(element->Id(), c.expected_id) << c.id;
    EXPECT_EQ(element->GetText(TElement::kLastChanged), c.stamp) << c.id;
    EXPECT_EQ(element->GetText(TElement::kName), c.name) << c.id;
    EXPECT_EQ(element->GetText(TElement::kComment), c.comment) << c.id;
  }
}

TEST_F(ElementTest, SaveStampsAndRoundTrips) {
  test::TempDir dir;
  const std::string path = dir.File("Korvane.ini");
  ElementPtr element = MakePreset("ABC");
  element->SetText(TElement::kName, "Zwei\r\nZeilen");
  {
    IniFile ini(path);
    element->SaveToIni(ini);
  }
  EXPECT_EQ(element->GetText(TElement::kLastChanged), kNowText);

  IniFile reread(path);
  EXPECT_EQ(reread.ReadSections(), std::vector<std::string>{"Preset_abc"});
  auto loaded = std::make_shared<TElement>("Preset");
  loaded->LoadFromIni(reread, "abc");
  EXPECT_EQ(loaded->GetText(TElement::kLastChanged), kNowText);
  // The line break is stored as two spaces, one per control character, and saving has restamped
  // the element with the current time.
  EXPECT_EQ(loaded->GetText(TElement::kName), "Zwei  Zeilen");
  EXPECT_EQ(loaded->GetText(TElement::kComment), "old comment");

  // Erasing reaches the file: a fresh IniFile on the same path finds no sections.
  loaded->EraseFromIni(reread);
  EXPECT_TRUE(IniFile(path).ReadSections().empty());
}

// A list in its stored form gives an element that serves what a reload of
// its section gives: values trimmed and without control characters; keys
// and items without '=' stay as they are.
TEST_F(ElementTest, ListInItsStoredFormRoundTrips) {
  const ItemList sent{"Name=  Radio 1  ", "Comment=\tzwei\r\nZeilen\t", "LastChanged=" + std::string(kStamp),
                      "no item", " Key = v "};
  // Values are trimmed and each control character becomes a space, while keys, including their
  // spaces, and items without '=' stay untouched.
  EXPECT_EQ(WithStoredValues(sent),
            (ItemList{"Name=Radio 1", "Comment=zwei  Zeilen", "LastChanged=" + std::string(kStamp), "no item",
                      " Key =v"}));
  ElementPtr element = MakePreset("abc");
  const ItemList stored = WithStoredValues(sent);
  // ASSERT stops the test here, since a rejected list would make the comparison below meaningless.
  ASSERT_EQ(element->SetPropertyList(&stored, false), 0);
  test::TempDir dir;
  IniFile ini(dir.File("Korvane.ini"));
  element->SaveToIni(ini);
  auto loaded = std::make_shared<TElement>("Preset");
  loaded->LoadFromIni(ini, "abc");
  EXPECT_EQ(loaded->GetPropertyList().Items(), element->GetPropertyList().Items());
}

// The lowercase id finds "[Preset_ABC]" and removes only that section.
TEST_F(ElementTest, EraseFindsTheSectionWhateverItsCase) {
  test::TempDir dir;
  IniFile ini(dir.WriteFile("Korvane.ini", "[Preset_ABC]\r\nName=x\r\n[Preset_other]\r\nName=y\r\n"));
  MakePreset("abc")->EraseFromIni(ini);
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Preset_other"});
}

// MakeIdUnique appends " (n)" with the first free n, so with "5 (1)" taken the copy becomes "5
// (2)"; it returns true only when it changed the id.
TEST_F(ElementTest, IdUniqueness) {
  ElementList list;
  for (const char* id : {"5", "5 (1)", "abc"}) list.Add(MakePreset(id));
  ElementPtr self = MakePreset("5");
  list.Add(self);

  EXPECT_FALSE(self->IsIdUnique(list));
  EXPECT_TRUE(self->MakeIdUnique(list));
  EXPECT_EQ(self->Id(), "5 (2)");
  EXPECT_TRUE(self->IsIdUnique(list));          // itself does not count
  EXPECT_FALSE(self->MakeIdUnique(list));       // already unique: unchanged
  EXPECT_EQ(self->Id(), "5 (2)");

  ElementPtr upper = MakePreset("ABC");         // folded, so it collides
  EXPECT_FALSE(upper->IsIdUnique(list));

  // An empty id counts as not unique here, and with "1" free in the list it is replaced by that
  // number.
  ElementPtr empty = MakePreset("");
  EXPECT_FALSE(empty->IsIdUnique(list));
  EXPECT_TRUE(empty->MakeIdUnique(list));       // a number, never " (1)"
  EXPECT_EQ(empty->Id(), "1");
}

// Inner spaces, parentheses, underscores and non-ASCII letters are allowed; empty ids, edge
// spaces, brackets, comma, double quote and control characters including DEL are not.
TEST(ElementIdTest, Validator) {
  const std::pair<const char*, bool> cases[] = {
      {"17", true},        {"vek_1_12", true}, {"Morgen (2)", true}, {"Frühstück", true},
      {"", false},         {" 17", false},     {"17 ", false},       {"a[b", false},
      {"a]b", false},      {"a,b", false},     {"a\"b", false},      {"a\tb", false},
      {"a\rb", false},     {"a\nb", false},    {"a\x7f", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(IsValidElementId(id), valid) << '"' << id << '"';
}

}  // namespace
}  // namespace korvane
