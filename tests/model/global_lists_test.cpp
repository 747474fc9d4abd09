#include "model/global_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

ElementPtr MakeTuner(std::string_view id) {
  auto element = std::make_shared<TElement>("Tuner");
  element->SetText(TElement::kId, id);
  return element;
}

class GlobalListsTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateLists(); }
  void TearDown() override { FreeLists(); }
};

TEST_F(GlobalListsTest, FindElementFoldsTheSearchedId) {
  ElementPtr tuner = MakeTuner("vek_1_12");
  Tuners.Add(MakeTuner("vek_1_1"));
  Tuners.Add(tuner);
  EXPECT_EQ(FindElement("VEK_1_12", Tuners), tuner);
  EXPECT_EQ(FindElement("vek_1_12", Tuners), tuner);
  EXPECT_EQ(FindElement("vek_1_2", Tuners), nullptr);
  EXPECT_EQ(FindElement("", Tuners), nullptr);
  EXPECT_EQ(FindElement("vek_1_12", Presets), nullptr);
}

TEST_F(GlobalListsTest, FoundElementOutlivesItsDeletion) {
  Presets.Add(MakeTuner("p"));
  ElementPtr found = FindElement("p", Presets);
  ASSERT_TRUE(found);
  FreeLists();
  EXPECT_EQ(Presets.Count(), 0u);
  found->SetText(TElement::kName, "still usable");
  EXPECT_EQ(found->GetText(TElement::kName), "still usable");
}

// An object that registers itself in a registry of plain pointers and
// unregisters on destruction, as interfaces do in `Interfaces`.
struct Registered {
  explicit Registered(ThreadList<Registered*>& registry, std::atomic<int>& freed)
      : registry(registry), freed(freed) {
    registry.Add(this);
  }
  ~Registered() {
    registry.Remove(this);
    ++freed;
  }
  ThreadList<Registered*>& registry;
  std::atomic<int>& freed;
};

TEST_F(GlobalListsTest, ClearingOwnersUnregistersEachObjectOnce) {
  ThreadList<Registered*> registry;
  ThreadList<std::shared_ptr<Registered>> owners;
  std::atomic<int> freed = 0;
  for (int i = 0; i < 5; ++i) owners.Add(std::make_shared<Registered>(registry, freed));

  ClearThreadList(registry);  // a registry drops pointers, frees nothing
  EXPECT_EQ(freed, 0);
  for (int i = 0; i < 5; ++i) registry.Add(owners.Snapshot()[i].get());

  ClearThreadList(owners);
  EXPECT_EQ(freed, 5);
  EXPECT_EQ(owners.Count(), 0u);
  EXPECT_EQ(registry.Count(), 0u);
}

// An entry whose destructor touches the list being cleared.
struct SelfRemoving {
  SelfRemoving(ThreadList<std::shared_ptr<SelfRemoving>>& list, std::atomic<int>& freed) : list(list), freed(freed) {}
  ~SelfRemoving() {
    list.Remove(nullptr);
    ++freed;
  }
  ThreadList<std::shared_ptr<SelfRemoving>>& list;
  std::atomic<int>& freed;
};

TEST_F(GlobalListsTest, ClearThreadListSurvivesEntriesTouchingTheList) {
  ThreadList<std::shared_ptr<SelfRemoving>> list;
  std::atomic<int> freed = 0;
  for (int i = 0; i < 4; ++i) list.Add(std::make_shared<SelfRemoving>(list, freed));
  ClearThreadList(list);
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(list.Count(), 0u);
}

// Readers look ids up while a writer renames; run under ThreadSanitizer this
// shows that every access to an id goes through the element's lock.
TEST_F(GlobalListsTest, LookupsAndRenamesRace) {
  ElementPtr moving = MakeTuner("a");
  Tuners.Add(moving);
  Tuners.Add(MakeTuner("b"));
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) {
      FindElement("a", Tuners);
      moving->IsIdUnique(Tuners);
    }
  });
  for (int i = 0; i < 2000; ++i) moving->SetText(TElement::kId, i % 2 ? "a" : "b");
  stop = true;
  reader.join();
  EXPECT_TRUE(moving->IsIdUnique(Tuners));
}

// The index follows every change of a list and of its members' ids: a
// rename, a removal, an entry replaced or the list sorted through Lock(),
// an element in two lists, two elements that share an id (the first in
// list order is found).
TEST_F(GlobalListsTest, FindElementFollowsRenamesAndChangesOfTheList) {
  ElementPtr a = MakeTuner("a"), b = MakeTuner("b"), c = MakeTuner("c");
  for (const ElementPtr& element : {a, b, c}) Tuners.Add(element);
  ElementList other;
  other.Add(b);

  b->SetText(TElement::kId, "B2");
  EXPECT_EQ(FindElement("b", Tuners), nullptr);
  EXPECT_EQ(FindElement("b2", Tuners), b);
  EXPECT_EQ(FindElement("b2", other), b);
  EXPECT_TRUE(a->IsIdUnique(Tuners));
  EXPECT_FALSE(MakeTuner("b2")->IsIdUnique(Tuners));

  c->SetText(TElement::kId, "a");  // a shares its id now: the first wins
  EXPECT_EQ(FindElement("a", Tuners), a);
  EXPECT_FALSE(a->IsIdUnique(Tuners));
  ASSERT_TRUE(Tuners.Remove(a));
  EXPECT_EQ(FindElement("a", Tuners), c);
  EXPECT_FALSE(Tuners.Contains(a));
  a->SetText(TElement::kId, "z");  // no longer a member: not indexed
  EXPECT_EQ(FindElement("z", Tuners), nullptr);

  ElementPtr replacement = MakeTuner("a");
  {
    auto items = Tuners.Lock();
    std::reverse(items->begin(), items->end());
    *std::find(items->begin(), items->end(), c) = replacement;
  }
  EXPECT_EQ(FindElement("a", Tuners), replacement);
  EXPECT_FALSE(Tuners.Contains(c));
  c->SetText(TElement::kId, "c");
  EXPECT_EQ(FindElement("c", Tuners), nullptr);
  replacement->SetText(TElement::kId, "r");
  EXPECT_EQ(FindElement("r", Tuners), replacement);

  Tuners.Insert(0, a);
  EXPECT_EQ(Tuners.PositionOf(a), 0u);
  EXPECT_EQ(FindElement("z", Tuners), a);
  EXPECT_EQ(Tuners.TakeAll().size(), 3u);
  b->SetText(TElement::kId, "b3");
  EXPECT_EQ(FindElement("b3", Tuners), nullptr);
  EXPECT_EQ(FindElement("b3", other), b);
}

// Thousands of ids, most of them sharing slots of the index with others:
// after removals, renames and additions in between, every id finds its
// element and no id that went away finds one.
TEST_F(GlobalListsTest, FindElementKeepsUpWithManyRemovalsAndRenames) {
  std::map<std::string, ElementPtr> expected;
  std::vector<ElementPtr> elements;
  for (int i = 0; i < 3000; ++i) {
    elements.push_back(MakeTuner("t" + std::to_string(i)));
    Bookings.Add(elements.back());
    expected["t" + std::to_string(i)] = elements.back();
  }
  for (int i = 0; i < 3000; i += 3) {
    ASSERT_TRUE(Bookings.Remove(elements[i]));
    expected.erase("t" + std::to_string(i));
  }
  for (int i = 1; i < 3000; i += 3) {
    elements[i]->SetText(TElement::kId, "r" + std::to_string(i));
    expected.erase("t" + std::to_string(i));
    expected["r" + std::to_string(i)] = elements[i];
    if (i % 2) {
      Bookings.Add(MakeTuner("n" + std::to_string(i)));
      expected["n" + std::to_string(i)] = FindElement("n" + std::to_string(i), Bookings);
    }
  }
  for (const auto& [id, element] : expected) EXPECT_EQ(FindElement(id, Bookings), element) << id;
  for (int i = 0; i < 3000; i += 3) EXPECT_EQ(FindElement("t" + std::to_string(i), Bookings), nullptr);
  for (int i = 1; i < 3000; i += 3) EXPECT_EQ(FindElement("t" + std::to_string(i), Bookings), nullptr);
  EXPECT_EQ(Bookings.Count(), expected.size());
}

// A list that goes before an element it held lets go of it: a later rename
// of the element reaches no list that is gone.
TEST_F(GlobalListsTest, AListMayGoBeforeItsElements) {
  ElementPtr survivor = MakeTuner("s");
  {
    ElementList short_lived;
    short_lived.Add(survivor);
  }
  survivor->SetText(TElement::kId, "t");
  EXPECT_EQ(survivor->Id(), "t");
}

}  // namespace
}  // namespace korvane
