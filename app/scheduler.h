#pragma once

#include <algorithm>
#include <deque>
#include <limits>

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
template <typename target_t, typename event_t>
class basic_scheduler_c {
public:
  // The code of the time event that ScheduleEvent sends.
  static constexpr int time_event_code = 4;

  struct scheduled_event_t {
    float due_time;
    target_t* target;
    event_t event;
  };

  basic_scheduler_c() = default;
  basic_scheduler_c(const basic_scheduler_c&) = delete;
  basic_scheduler_c& operator=(const basic_scheduler_c&) = delete;

  void SetMaxEventsPerTick(uint32 _count) { max_events_per_tick = _count; }

  // Due at the current time (that of the last Tick) plus the delay; after
  // every event due at the same time or earlier, so equal times keep the
  // order of scheduling. A null target adds nothing.
  void Schedule(target_t* _target, float _delay, const event_t& _event)
  {
    if (!_target)
      return;
    const float due_time = current_time + _delay;
    const auto position = std::upper_bound(queue.begin(), queue.end(), due_time,
                                           [](float _time, const scheduled_event_t& _scheduled) { return _time < _scheduled.due_time; });
    queue.insert(position, scheduled_event_t{due_time, _target, _event});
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
    std::erase_if(queue, [_target](const scheduled_event_t& _scheduled) { return _scheduled.target == _target; });
  }

  // Delivers, earliest first, the events due at the level time, at most the
  // limit of them; the rest wait for later ticks with their due times kept.
  void Tick(float _time)
  {
    current_time = _time;
    uint32 delivered = 0;
    while (!queue.empty() && delivered < max_events_per_tick) {
      if (queue.front().due_time > _time)
        break;
      // Taken off the queue before the call: OnEvent may schedule (which
      // moves the queue's records) or cancel events, its own among them,
      // and must neither see its event move under it nor make the scheduler
      // drop another record in its place.
      const scheduled_event_t scheduled = queue.front();
      queue.pop_front();
      ++delivered;
      scheduled.target->OnEvent(scheduled.event);
    }
  }

  float GetCurrentTime() const { return current_time; }
  uint32 GetMaxEventsPerTick() const { return max_events_per_tick; }
  const std::deque<scheduled_event_t>& GetQueue() const { return queue; }

private:
  float current_time = 0.0f;
  uint32 max_events_per_tick = std::numeric_limits<uint32>::max();
  std::deque<scheduled_event_t> queue;
};
