#include "platform/item_list.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane
