#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "foundation/types.h"

// Delivers delayed events to game objects at a level time: an object asks to
// be told again after a delay, and once the level time reaches that moment
// the scheduler calls the target's OnEvent with the event.
//
// The game objects and their event record belong to the game world. The
// scheduler needs of them only this: a target type with
// `void OnEvent(const event_t&)`, and an event record that is copied by value
// and has the members `code` and `value` (for the time event). The level's
// scheduler is `basic_scheduler_c<game_object_c, game_event_t>`.
//
// Pending events hold plain pointers: an object that dies cancels its events
// with RemoveEvents, the scheduler does not check its targets.
//
// A level may hold hundreds of thousands of events and cancel them object
// by object (every object cancels its own as it dies): the events wait in a
// binary heap ordered by due time and order of scheduling, and each target's
// events are linked to one another, so that scheduling and delivering cost
// O(log n) and cancelling a target's events costs O(its events), never a
// walk over the whole queue. Cancelled events stay in the heap, marked,
// until they reach its top or outnumber the live ones.
template <typename target_t, typename event_t>
class basic_scheduler_c {
public:
  // The code of the time event that ScheduleEvent sends.
  static constexpr int time_event_code = 4;

  basic_scheduler_c() = default;
  basic_scheduler_c(const basic_scheduler_c&) = delete;
  basic_scheduler_c& operator=(const basic_scheduler_c&) = delete;

  void SetMaxEventsPerTick(uint32 _count) { max_events_per_tick = _count; }

  // The most events that may wait at once; one more makes Schedule throw
  // std::runtime_error. No bound at construction. A backstop against a
  // script that floods the queue: the game's own actors come nowhere near
  // it, as each object keeps at most two chains of events, de-duplicated
  // (ScheduleUnlessPending).
  void SetMaxPendingEvents(size_t _count) { max_pending_events = _count; }

  // Due at the current time (that of the last Tick) plus the delay; after
  // every event due at the same time or earlier, so equal times keep the
  // order of scheduling. A null target adds nothing.
  void Schedule(target_t* _target, float _delay, const event_t& _event)
  {
    if (!_target)
      return;
    if (live_count >= max_pending_events) {
      char text[160];
      std::snprintf(text, sizeof(text), "Too many scheduled events: the level keeps at most %zu waiting at once",
                    max_pending_events);
      throw std::runtime_error(text);
    }
    // Whatever may fail to allocate comes before the record joins anything.
    if (heap.size() == heap.capacity())
      heap.reserve(heap.capacity() * 2 + 16);
    const uint32 slot = TakeSlot();
    record_t& record = records[slot];
    record.due_time = current_time + _delay;
    record.sequence = next_sequence++;
    record.target = _target;
    record.event = _event;
    try {
      LinkToTarget(slot);
    } catch (...) {
      FreeSlot(slot);
      throw;
    }
    heap.push_back(slot);
    std::push_heap(heap.begin(), heap.end(), heap_order_t{&records});
    ++live_count;
  }

  // Schedule, unless an event of the target with the same code and value
  // is already waiting: a chain of events that each schedule the next stays
  // one chain, however often something else sends the event that renews it.
  // True when the event was added.
  bool ScheduleUnlessPending(target_t* _target, float _delay, const event_t& _event)
  {
    if (!_target || IsPending(_target, _event.code, _event.value))
      return false;
    Schedule(_target, _delay, _event);
    return true;
  }

  // A time event carrying the value.
  void ScheduleEvent(target_t* _target, float _delay, int _value)
  {
    event_t event{};
    event.code = time_event_code;
    event.value = static_cast<decltype(event.value)>(_value);
    Schedule(_target, _delay, event);
  }

  // Drops every pending event of the target; the others keep their order.
  void RemoveEvents(target_t* _target)
  {
    const auto found = first_of_target.find(_target);
    if (found == first_of_target.end())
      return;
    for (uint32 slot = found->second; slot != no_slot; slot = records[slot].next_of_target) {
      records[slot].target = nullptr;
      --live_count;
      ++cancelling_visits;
    }
    first_of_target.erase(found);
    DropCancelled();
  }

  // Delivers, earliest first, the events due at the level time, at most the
  // limit of them; the rest wait for later ticks with their due times kept.
  void Tick(float _time)
  {
    current_time = _time;
    uint32 delivered = 0;
    while (!heap.empty() && delivered < max_events_per_tick) {
      const uint32 slot = heap.front();
      if (records[slot].due_time > _time)
        break;
      // Taken off the queue before the call: OnEvent may schedule (which
      // moves the records) or cancel events, its own among them, and must
      // neither see its event move under it nor make the scheduler drop
      // another record in its place.
      target_t* const target = records[slot].target;
      const event_t event = records[slot].event;
      PopTop();
      UnlinkFromTarget(slot);
      FreeSlot(slot);
      --live_count;
      DropCancelled();
      ++delivered;
      target->OnEvent(event);
    }
  }

  float GetCurrentTime() const { return current_time; }
  uint32 GetMaxEventsPerTick() const { return max_events_per_tick; }
  size_t GetMaxPendingEvents() const { return max_pending_events; }
  // The events waiting.
  size_t GetPendingCount() const { return live_count; }
  // The records cancelling has visited so far: the target's own, and those
  // the heap drops or rebuilds without. The measure of the work the level's
  // teardown costs, which must grow with the events, not with their square.
  size_t GetCancellingVisits() const { return cancelling_visits; }
  size_t GetPendingCount(const target_t* _target) const
  {
    size_t count = 0;
    ForEachOfTarget(_target, [&count](const record_t&) { ++count; });
    return count;
  }
  // The due time of the event delivered next; only with events waiting.
  float GetNextDueTime() const { return records[heap.front()].due_time; }
  bool IsPending(const target_t* _target, int _code, float _value) const
  {
    bool pending = false;
    ForEachOfTarget(_target, [&](const record_t& _record) {
      pending = pending || (_record.event.code == _code && _record.event.value == _value);
    });
    return pending;
  }

private:
  static constexpr uint32 no_slot = std::numeric_limits<uint32>::max();

  struct record_t {
    float due_time = 0.0f;
    uint64 sequence = 0;
    // Null once cancelled, until the record leaves the heap.
    target_t* target = nullptr;
    event_t event{};
    // The target's other events, both ways; the free list through next.
    uint32 previous_of_target = no_slot;
    uint32 next_of_target = no_slot;
  };

  // std::push_heap keeps the largest on top: "less" here means "later".
  // A due time that is not a number goes after every other one, as it went
  // to the back of the sorted queue before; it is delivered once it is
  // first.
  struct heap_order_t {
    const std::vector<record_t>* records;
    bool operator()(uint32 _a, uint32 _b) const
    {
      const record_t& a = (*records)[_a];
      const record_t& b = (*records)[_b];
      const bool a_nan = std::isnan(a.due_time);
      const bool b_nan = std::isnan(b.due_time);
      if (a_nan != b_nan)
        return a_nan;
      if (!a_nan && a.due_time != b.due_time)
        return a.due_time > b.due_time;
      return a.sequence > b.sequence;
    }
  };

  template <typename visit_t>
  void ForEachOfTarget(const target_t* _target, visit_t _visit) const
  {
    const auto found = first_of_target.find(const_cast<target_t*>(_target));
    if (found == first_of_target.end())
      return;
    for (uint32 slot = found->second; slot != no_slot; slot = records[slot].next_of_target)
      _visit(records[slot]);
  }

  uint32 TakeSlot()
  {
    if (free_slot != no_slot) {
      const uint32 slot = free_slot;
      free_slot = records[slot].next_of_target;
      records[slot].next_of_target = no_slot;
      return slot;
    }
    if (records.size() >= size_t(no_slot))
      throw std::runtime_error("Too many scheduled events");
    records.emplace_back();
    return uint32(records.size() - 1);
  }

  void FreeSlot(uint32 _slot)
  {
    records[_slot] = record_t{};
    records[_slot].next_of_target = free_slot;
    free_slot = _slot;
  }

  // New events go to the front of the target's list: its order does not
  // matter, only that each link is O(1).
  void LinkToTarget(uint32 _slot)
  {
    record_t& record = records[_slot];
    const auto [found, added] = first_of_target.try_emplace(record.target, _slot);
    if (added)
      return;
    record.next_of_target = found->second;
    records[found->second].previous_of_target = _slot;
    found->second = _slot;
  }

  void UnlinkFromTarget(uint32 _slot)
  {
    record_t& record = records[_slot];
    if (record.next_of_target != no_slot)
      records[record.next_of_target].previous_of_target = record.previous_of_target;
    if (record.previous_of_target != no_slot) {
      records[record.previous_of_target].next_of_target = record.next_of_target;
    } else if (record.next_of_target != no_slot) {
      first_of_target.find(record.target)->second = record.next_of_target;
    } else {
      first_of_target.erase(record.target);
    }
  }

  void PopTop()
  {
    std::pop_heap(heap.begin(), heap.end(), heap_order_t{&records});
    heap.pop_back();
  }

  // Cancelled records leave the top at once, so that the top is always an
  // event that waits; once they outnumber the waiting ones the heap is
  // rebuilt without them, which keeps cancelling O(1) per event on the
  // whole.
  void DropCancelled()
  {
    while (!heap.empty() && records[heap.front()].target == nullptr) {
      ++cancelling_visits;
      const uint32 slot = heap.front();
      PopTop();
      FreeSlot(slot);
    }
    if (heap.size() > 64 && heap.size() > 2 * live_count) {
      cancelling_visits += heap.size();
      std::vector<uint32> kept;
      kept.reserve(live_count);
      for (uint32 slot : heap) {
        if (records[slot].target != nullptr)
          kept.push_back(slot);
        else
          FreeSlot(slot);
      }
      heap.swap(kept);
      std::make_heap(heap.begin(), heap.end(), heap_order_t{&records});
    }
  }

  float current_time = 0.0f;
  uint32 max_events_per_tick = std::numeric_limits<uint32>::max();
  size_t max_pending_events = std::numeric_limits<size_t>::max();
  uint64 next_sequence = 0;
  size_t live_count = 0;
  size_t cancelling_visits = 0;
  std::vector<record_t> records;
  uint32 free_slot = no_slot;
  std::vector<uint32> heap;
  std::unordered_map<target_t*, uint32> first_of_target;
};
