#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "foundation/types.h"

// One list of a group's members in the order they came, each with the key
// it came under, so the keys ascend along the list. A removal leaves a hole
// instead of moving the members after it, except that a member at the end
// goes at once with the holes before it; the holes close when they
// outnumber the members. A running count of the members over the slots
// gives a member's place and the member at a place without closing the
// holes first. So emptying a group in any order, reading the list again
// after each removal, takes time in proportion to its members (and the log
// of their count for each place).
template <typename item_t>
class member_list_c {
public:
  void Append(item_t* _item, uint64 _key)
  {
    if (counts.empty()) counts.push_back(0);
    // All three lists grow or none does: a list left longer than the others
    // after running out of memory would hand out the wrong member.
    items.push_back(_item);
    try {
      keys.push_back(_key);
      try {
        // The new count covers the slots (n - lowest bit of n, n].
        const size_t n = items.size();
        const size_t covered = n & (0 - n);
        counts.push_back(static_cast<uint32>(1 + CountBefore(n - 1) - CountBefore(n - covered)));
      } catch (...) {
        keys.pop_back();
        throw;
      }
    } catch (...) {
      items.pop_back();
      throw;
    }
    ++live;
  }

  // False when no member came under the key or it has left.
  bool Remove(uint64 _key)
  {
    const size_t slot = FindSlot(_key);
    if (slot == npos) return false;
    items[slot] = nullptr;
    --live;
    for (size_t i = slot + 1; i < counts.size(); i += i & (0 - i)) {
      --counts[i];
      ++visits;
    }
    if (slot + 1 == items.size()) {
      // Nothing follows to keep in order: the end goes, with the holes
      // before it, so that emptying a group from its back leaves no hole.
      while (!items.empty() && items.back() == nullptr) {
        ++visits;
        items.pop_back();
        keys.pop_back();
        counts.pop_back(); // no count below covers a slot above it
      }
      first = std::min(first, items.size());
    } else if (slot == first) {
      while (items[first] == nullptr) {
        ++first;
        ++visits;
      }
    }
    return true;
  }

  // The place among the members of the one that came under the key, or
  // npos.
  size_t FindPlace(uint64 _key) const
  {
    const size_t slot = FindSlot(_key);
    if (slot == npos || !HasHolesAmong()) return slot == npos ? npos : slot - first;
    return CountBefore(slot);
  }

  // The member at a place, or null past the end.
  item_t* GetAt(size_t _place) const
  {
    if (_place >= live) return nullptr;
    if (!HasHolesAmong()) return items[first + _place];
    // The slot with _place members before it: the last slot whose
    // running count stays at or below _place, plus one.
    size_t slot = 0;
    uint32 left = static_cast<uint32>(_place + 1);
    for (size_t step = std::bit_floor(items.size()); step != 0; step >>= 1) {
      ++visits;
      if (slot + step < counts.size() && counts[slot + step] < left) {
        slot += step;
        left -= counts[slot];
      }
    }
    return items[slot];
  }

  size_t GetCount() const { return live; }
  item_t* GetFirst() const { return live == 0 ? nullptr : items[first]; }
  item_t* GetLast() const { return live == 0 ? nullptr : items.back(); }

  // Closes the holes once they outnumber the members, keeping the order,
  // so that a walk over the slots stays in proportion to the members.
  void Tidy()
  {
    const size_t holes = items.size() - live;
    if (holes <= std::max(live, min_holes_to_close)) return;
    size_t kept = 0;
    // Each slot from the first is read, and each member kept is counted
    // again.
    visits += items.size() - first + live;
    for (size_t k = first; k < items.size(); ++k) {
      if (items[k] == nullptr) continue;
      items[kept] = items[k];
      keys[kept] = keys[k];
      ++kept;
    }
    items.resize(kept);
    keys.resize(kept);
    counts.assign(kept + 1, 0);
    for (size_t i = 1; i <= kept; ++i) {
      ++counts[i];
      const size_t above = i + (i & (0 - i));
      if (above <= kept) counts[above] += counts[i];
    }
    first = 0;
  }

  // Destroys the members.
  void DeleteAll()
  {
    visits += items.size();
    for (item_t* item : items) delete item;
    items.clear();
    keys.clear();
    counts.clear();
    live = 0;
    first = 0;
  }

  // The slots, holes (null) among them; the first member stands at
  // GetFirstSlot.
  size_t GetSlotCount() const { return items.size(); }
  size_t GetFirstSlot() const { return first; }
  item_t* const& GetSlot(size_t _slot) const
  {
    ++visits;
    return items[_slot];
  }

  // The slots the list has read, written or moved so far: walks over it,
  // the search for a key, the running counts kept up to date, holes closed.
  // The measure of what filling and emptying a group costs, which must
  // grow with its members (and the log of their count), not with their
  // square.
  size_t GetVisits() const { return visits; }

  static constexpr size_t npos = static_cast<size_t>(-1);

private:
  // Fewer holes than this are not worth a pass over the list.
  static constexpr size_t min_holes_to_close = 16;

  // Members stand only from the first on, side by side.
  bool HasHolesAmong() const { return items.size() - first != live; }

  size_t FindSlot(uint64 _key) const
  {
    visits += static_cast<size_t>(std::bit_width(keys.size()));
    const auto at = std::lower_bound(keys.begin(), keys.end(), _key);
    if (at == keys.end() || *at != _key) return npos;
    const auto slot = static_cast<size_t>(at - keys.begin());
    return items[slot] == nullptr ? npos : slot;
  }

  // The members in the first _slots slots.
  size_t CountBefore(size_t _slots) const
  {
    size_t count = 0;
    for (size_t i = _slots; i > 0; i -= i & (0 - i)) {
      count += counts[i];
      ++visits;
    }
    return count;
  }

  std::vector<item_t*> items;
  std::vector<uint64> keys;
  // counts[i] (from 1) holds the members among the slots
  // (i - lowest bit of i, i]: a binary indexed tree over the slots.
  std::vector<uint32> counts;
  size_t live = 0;
  size_t first = 0; // the first member's slot; 0 when empty, as no slots are left then
  // Counted by the readers too.
  mutable size_t visits = 0;
};

// A group's list as its reader sees it: the members in order, the holes
// stepped over. It reads the group's list in place, so it follows the
// removals and additions made while it is held; a walk over it must not
// outlast the group.
template <typename item_t>
class member_view_c {
public:
  class iterator_c {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = item_t*;
    using difference_type = std::ptrdiff_t;
    using pointer = item_t* const*;
    using reference = item_t* const&;

    iterator_c() = default;
    iterator_c(const member_list_c<item_t>* _list, size_t _slot) : list(_list), slot(_slot) {}

    reference operator*() const { return list->GetSlot(slot); }
    iterator_c& operator++()
    {
      ++slot;
      while (slot < list->GetSlotCount() && list->GetSlot(slot) == nullptr) ++slot;
      return *this;
    }
    iterator_c operator++(int)
    {
      iterator_c before = *this;
      ++*this;
      return before;
    }
    // The end is any slot past the last, as the list may have shortened
    // since the end was taken.
    friend bool operator==(const iterator_c& _a, const iterator_c& _b)
    {
      return _a.Bounded() == _b.Bounded();
    }

  private:
    size_t Bounded() const { return list == nullptr ? 0 : std::min(slot, list->GetSlotCount()); }

    const member_list_c<item_t>* list = nullptr;
    size_t slot = 0;
  };

  using value_type = item_t*;
  using size_type = size_t;
  using iterator = iterator_c;
  using const_iterator = iterator_c;

  explicit member_view_c(const member_list_c<item_t>& _list) : list(&_list) {}

  iterator_c begin() const { return iterator_c(list, list->GetFirstSlot()); }
  iterator_c end() const { return iterator_c(list, member_list_c<item_t>::npos); }
  size_t size() const { return list->GetCount(); }
  bool empty() const { return list->GetCount() == 0; }
  // The first and last members; null when empty.
  item_t* front() const { return list->GetFirst(); }
  item_t* back() const { return list->GetLast(); }
  item_t* operator[](size_t _place) const { return list->GetAt(_place); }
  item_t* at(size_t _place) const
  {
    if (_place >= size()) throw std::out_of_range("member_view_c::at");
    return list->GetAt(_place);
  }

  // A copy that stays as it is while the group changes.
  std::vector<item_t*> ToVector() const { return std::vector<item_t*>(begin(), end()); }
  operator std::vector<item_t*>() const { return ToVector(); }

  friend bool operator==(const member_view_c& _view, const std::vector<item_t*>& _items)
  {
    return _view.size() == _items.size() && std::equal(_items.begin(), _items.end(), _view.begin());
  }

private:
  const member_list_c<item_t>* list;
};
