#include "scene/member_list.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct item_t {
  int value;
};

// A list with its members owned by the test, beside the plain vector it
// must always read as.
class member_list_fixture_c : public testing::Test {
protected:
  ~member_list_fixture_c() override
  {
    for (item_t* item : made) delete item;
  }

  uint64 Add()
  {
    made.push_back(new item_t{static_cast<int>(made.size())});
    const uint64 key = next_key;
    next_key += 3; // keys only ascend; gaps must not matter
    list.Append(made.back(), key);
    expected.push_back({made.back(), key});
    return key;
  }

  void RemoveAt(size_t _place)
  {
    ASSERT_TRUE(list.Remove(expected[_place].key));
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(_place));
  }

  size_t PlaceOf(const item_t* _item) const
  {
    return static_cast<size_t>(std::find_if(expected.begin(), expected.end(),
                                            [_item](const entry_t& _entry) { return _entry.item == _item; }) -
                               expected.begin());
  }

  // Every way of reading the list agrees with the plain vector.
  void CheckAgainstExpected()
  {
    const member_view_c<item_t> view(list);
    ASSERT_EQ(view.size(), expected.size());
    EXPECT_EQ(view.empty(), expected.empty());
    std::vector<item_t*> items;
    for (const entry_t& entry : expected) items.push_back(entry.item);
    ASSERT_EQ(view, items);
    for (size_t place = 0; place < expected.size(); ++place) {
      ASSERT_EQ(view[place], expected[place].item) << place;
      ASSERT_EQ(list.FindPlace(expected[place].key), place);
    }
    EXPECT_EQ(view[expected.size()], nullptr);
    EXPECT_THROW(view.at(expected.size()), std::out_of_range);
    EXPECT_EQ(view.front(), expected.empty() ? nullptr : expected.front().item);
    EXPECT_EQ(view.back(), expected.empty() ? nullptr : expected.back().item);
  }

  struct entry_t {
    item_t* item;
    uint64 key;
  };
  std::vector<item_t*> made;
  member_list_c<item_t> list;
  std::vector<entry_t> expected;
  uint64 next_key = 1;
};

using MemberList = member_list_fixture_c;

// Additions and removals in every mix, with the holes closed now and then,
// read through places, keys and a walk: the list always reads as the plain
// vector does. Removing a key twice, or one never added, changes nothing.
TEST_F(MemberList, ReadsAsAPlainVectorThroughAnyMixOfChanges)
{
  std::mt19937 random(11);
  for (int step = 0; step < 3000; ++step) {
    const unsigned pick = random() % 10;
    if (pick < 5 || expected.empty()) {
      Add();
    } else if (pick < 8) {
      // Front, back and middle come up far more often than chance would
      // have them, as loops that empty a list take them.
      const size_t count = expected.size();
      const size_t places[] = {0, count - 1, count / 2, random() % count};
      RemoveAt(places[random() % 4]);
    } else if (pick == 8) {
      list.Tidy();
    } else {
      const uint64 gone = list.FindPlace(1) == member_list_c<item_t>::npos ? 1 : next_key + 1;
      EXPECT_FALSE(list.Remove(gone));
    }
    if (step % 7 == 0) {
      SCOPED_TRACE(step);
      CheckAgainstExpected();
    }
  }
  while (!expected.empty()) RemoveAt(random() % expected.size());
  CheckAgainstExpected();
  EXPECT_EQ(list.GetSlotCount(), 0u);
}

// However the members leave, the holes never come to outnumber the members
// by more than a few once the list is read, so a walk over the list costs
// in proportion to what it holds.
TEST_F(MemberList, ReadingKeepsTheHolesFewerThanTheMembers)
{
  constexpr size_t count = 4000;
  for (size_t k = 0; k < count; ++k) Add();
  std::mt19937 random(5);
  while (!expected.empty()) {
    RemoveAt(random() % expected.size());
    list.Tidy();
    ASSERT_LE(list.GetSlotCount(), 2 * list.GetCount() + 17) << list.GetCount();
  }
}

// A walk that removes the member it stands on, or the last member, goes on
// over those that stay, in order, and stops at the end as it now is.
TEST_F(MemberList, AWalkGoesOnOverTheMembersThatStay)
{
  for (int k = 0; k < 10; ++k) Add();
  const member_view_c<item_t> view(list);
  std::vector<int> walked;
  for (item_t* item : view) {
    walked.push_back(item->value);
    if (item->value % 3 == 0) RemoveAt(PlaceOf(item)); // the member walked on
    if (item->value == 4) RemoveAt(expected.size() - 1);
    if (item->value == 7) RemoveAt(expected.size() - 1);
  }
  EXPECT_EQ(walked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  CheckAgainstExpected();
}

} // namespace
