#include "platform/item_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(ItemList, LookupIsCaseInsensitiveAndFindsFirst) {
  ItemList list{"CommandID=7", "Id=a", "id=b", "noKey", "Empty=", "=blank key"};
  EXPECT_EQ(list.IndexOfName("commandid"), 0);
  EXPECT_EQ(list.Value("COMMANDID"), "7");
  EXPECT_EQ(list.Value("ID"), "a");
  EXPECT_EQ(list.Value("noKey"), "");
  EXPECT_FALSE(list.HasKey("noKey"));  // an item without '=' has no key
  EXPECT_TRUE(list.HasKey("empty"));
  EXPECT_EQ(list.Value("Empty"), "");
  EXPECT_EQ(list.Value("missing"), "");
  EXPECT_FALSE(ItemList{"a=b=c"}.HasKey("a=b"));  // a key ends at the first '='
  EXPECT_EQ(list.NameAt(3), "");
  EXPECT_EQ(list.ValueAt(3), "");
  EXPECT_EQ(list.NameAt(1), "Id");
  EXPECT_EQ(list.ValueAt(5), "blank key");
}

TEST(ItemList, ValueIsTextAfterFirstEquals) {
  ItemList list{"Formula=a=b"};
  EXPECT_EQ(list.Value("formula"), "a=b");
  EXPECT_EQ(list.NameAt(0), "Formula");
}

TEST(ItemList, AssignmentReplacesInPlaceAppendsOrDeletes) {
  ItemList list;
  list.SetValue("Id", "x");
  list.SetValue("Name", "n");
  list.SetValue("State", "1");
  list.SetValue("NAME", "m");  // in place, spelled as in the call
  EXPECT_EQ(list, (ItemList{"Id=x", "NAME=m", "State=1"}));
  list.SetValue("id", "");  // empty value deletes
  EXPECT_EQ(list, (ItemList{"NAME=m", "State=1"}));
  list.SetValue("missing", "");  // deleting a missing key is harmless
  list.SetValue("Id", "y");      // order of first assignment
  EXPECT_EQ(list, (ItemList{"NAME=m", "State=1", "Id=y"}));
}

TEST(ItemList, AssignmentTouchesOnlyFirstOfRepeatedKeys) {
  ItemList list{"k=1", "K=2", "k="};
  list.SetValue("k", "3");
  EXPECT_EQ(list, (ItemList{"k=3", "K=2", "k="}));
  list.SetValue("k", "");
  EXPECT_EQ(list, (ItemList{"K=2", "k="}));
}

TEST(ItemList, AddKeepsRepeatsAndEmptyValues) {
  ItemList list;
  list.Add("a=1");
  list.Add("A=");
  list.Add("");
  ItemList more{"b=2"};
  list.AddAll(more);
  list.AddAll(list);
  EXPECT_EQ(list.Count(), 8u);
  EXPECT_EQ(list.Value("a"), "1");
  list.Delete(0);
  list.Delete(100);  // out of range: nothing
  EXPECT_EQ(list.Value("a"), "");
  EXPECT_TRUE(list.HasKey("a"));
}

// Many pairs at once give what one assignment after the other gives, also
// where a key repeats, a value is empty, a key holds '=' or the list read
// from a line already holds the key twice.
TEST(ItemList, AssigningManyPairsEqualsAssigningEachInTurn) {
  std::vector<std::string> ids{"Count", "40"};
  for (int i = 1; i <= 40; ++i) ids.insert(ids.end(), {"ID" + std::to_string(i), "b" + std::to_string(i)});
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> pairs = ids;
    pairs.insert(pairs.end(), more.begin(), more.end());
    return pairs;
  };
  const struct {
    const char* what;
    ItemList start;
    std::vector<std::string> pairs;
  } cases[] = {
      {"new keys", {}, ids},
      {"after a line's items", {"AnswerId=3", "Id=a", "id=b", "noKey"}, with({"ID", "c"})},
      {"a key again", {}, with({"id7", "x", "COUNT", "41"})},
      {"an empty value deletes", {"Info=changed"}, with({"ID3", "", "ID3", "again", "Info", ""})},
      {"an empty value of a missing key", {}, with({"Missing", ""})},
      {"a key holding '='", {}, with({"A=B", "1", "A=B", "2"})},
      {"an unpaired last text", {}, with({"Odd"})},
      {"few pairs", {"Id=a"}, {"Id", "b", "Name", "n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemList each = c.start, all = c.start;
    for (size_t i = 0; i + 1 < c.pairs.size(); i += 2) each.SetValue(c.pairs[i], c.pairs[i + 1]);
    all.SetValues(c.pairs);
    EXPECT_EQ(all, each);
  }
}

}  // namespace
}  // namespace korvane
