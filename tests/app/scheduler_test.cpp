#include "app/scheduler.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Stand-ins for the game world's object and event record.
struct test_event_t {
  int code;
  float value;
  void* sender;
};

struct delivery_t {
  int target;
  int code;
  float value;

  friend bool operator==(const delivery_t&, const delivery_t&) = default;
};

struct test_target_c {
  int id;
  std::vector<delivery_t>* log;
  std::function<void(const test_event_t&)> on_event;

  void OnEvent(const test_event_t& _event)
  {
    log->push_back({id, _event.code, _event.value});
    if (on_event)
      on_event(_event);
  }
};

using scheduler_c = basic_scheduler_c<test_target_c, test_event_t>;

class Scheduler : public ::testing::Test {
protected:
  test_event_t Event(int _code) { return {_code, float(_code) / 2, nullptr}; }

  std::vector<delivery_t> log;
  test_target_c a{1, &log, {}};
  test_target_c b{2, &log, {}};
  scheduler_c scheduler;
};

TEST_F(Scheduler, DeliversEqualTimesInSchedulingOrderUpToTheLimitPerTick)
{
  scheduler.SetMaxEventsPerTick(3);
  for (int code = 0; code < 5; ++code)
    scheduler.Schedule(code % 2 ? &b : &a, 1.0f, Event(code));
  scheduler.Tick(0.5f);
  EXPECT_TRUE(log.empty());
  scheduler.Tick(1.0f);
  EXPECT_EQ((std::vector<delivery_t>{{1, 0, 0.0f}, {2, 1, 0.5f}, {1, 2, 1.0f}}), log);
  log.clear();
  scheduler.Tick(1.1f);
  EXPECT_EQ((std::vector<delivery_t>{{2, 3, 1.5f}, {1, 4, 2.0f}}), log);
  EXPECT_TRUE(scheduler.GetQueue().empty());
}

TEST_F(Scheduler, OrdersByDueTimeWithNegativeDelaysFirst)
{
  scheduler.Tick(10.0f);
  scheduler.Schedule(&a, 2.0f, Event(1));
  scheduler.Schedule(&a, 0.5f, Event(2));
  scheduler.Schedule(&b, -1.0f, Event(3));
  scheduler.Schedule(&b, 0.0f, Event(4));
  ASSERT_EQ(4u, scheduler.GetQueue().size());
  EXPECT_FLOAT_EQ(9.0f, scheduler.GetQueue().front().due_time);
  scheduler.Tick(10.0f);
  EXPECT_EQ((std::vector<delivery_t>{{2, 3, 1.5f}, {2, 4, 2.0f}}), log);
  scheduler.Tick(20.0f);
  EXPECT_EQ(4u, log.size());
  EXPECT_EQ(2, log[2].code);
  EXPECT_EQ(1, log[3].code);
}

TEST_F(Scheduler, TimeEventsCarryCodeFourAndTheValue)
{
  scheduler.ScheduleEvent(&a, 0.0f, 7);
  scheduler.ScheduleEvent(nullptr, 0.0f, 8);
  scheduler.Schedule(nullptr, 0.0f, Event(1));
  scheduler.Tick(0.0f);
  EXPECT_EQ((std::vector<delivery_t>{{1, 4, 7.0f}}), log);
}

TEST_F(Scheduler, RemovesOnlyTheTargetsEventsKeepingTheOthersInOrder)
{
  scheduler.Schedule(&a, 1.0f, Event(1));
  scheduler.Schedule(&b, 2.0f, Event(2));
  scheduler.Schedule(&a, 3.0f, Event(3));
  scheduler.Schedule(&b, 4.0f, Event(4));
  test_target_c idle{3, &log, {}};
  scheduler.RemoveEvents(&idle);
  EXPECT_EQ(4u, scheduler.GetQueue().size());
  scheduler.RemoveEvents(&a);
  scheduler.Tick(5.0f);
  EXPECT_EQ((std::vector<delivery_t>{{2, 2, 1.0f}, {2, 4, 2.0f}}), log);
}

TEST_F(Scheduler, AnEarlierTickDeliversNothingThatIsNotDue)
{
  scheduler.Tick(5.0f);
  scheduler.Schedule(&a, 1.0f, Event(1));
  scheduler.Tick(3.0f);
  EXPECT_TRUE(log.empty());
  // The delay counts from the time of the last tick.
  scheduler.Schedule(&a, 1.0f, Event(2));
  EXPECT_FLOAT_EQ(4.0f, scheduler.GetQueue().front().due_time);
  scheduler.Tick(4.0f);
  EXPECT_EQ((std::vector<delivery_t>{{1, 2, 1.0f}}), log);
}

TEST_F(Scheduler, DeliversWhatAnEventSchedulesForNowWithinTheSameTickAndLimit)
{
  scheduler.SetMaxEventsPerTick(2);
  a.on_event = [this](const test_event_t& _event) {
    if (_event.code < 10)
      scheduler.Schedule(&a, 0.0f, Event(_event.code + 10));
  };
  scheduler.Schedule(&a, 0.0f, Event(1));
  scheduler.Schedule(&b, 0.0f, Event(2));
  scheduler.Tick(0.0f);
  EXPECT_EQ((std::vector<delivery_t>{{1, 1, 0.5f}, {2, 2, 1.0f}}), log);
  scheduler.Tick(0.0f);
  EXPECT_EQ(3u, log.size());
  EXPECT_EQ(11, log[2].code);
}

TEST_F(Scheduler, AnEventThatCancelsItsTargetsEventsLosesNoOtherEvent)
{
  // The delivered record is off the queue before OnEvent runs: cancelling
  // there must not make the scheduler drop b's event in its place.
  a.on_event = [this](const test_event_t&) { scheduler.RemoveEvents(&a); };
  scheduler.Schedule(&a, 0.0f, Event(1));
  scheduler.Schedule(&a, 0.0f, Event(2));
  scheduler.Schedule(&b, 0.0f, Event(3));
  scheduler.Tick(0.0f);
  EXPECT_EQ((std::vector<delivery_t>{{1, 1, 0.5f}, {2, 3, 1.5f}}), log);
}

TEST_F(Scheduler, AnEventScheduledAheadOfTheDeliveredOneIsNotLostOrRepeated)
{
  scheduler.SetMaxEventsPerTick(1);
  a.on_event = [this](const test_event_t& _event) {
    if (_event.code == 1) {
      // Due before the record being delivered; many insertions move the
      // queue's storage while the event is in use.
      for (int i = 0; i < 100; ++i)
        scheduler.Schedule(&b, -5.0f, Event(100 + i));
    }
    EXPECT_EQ(1, _event.code);
  };
  scheduler.Schedule(&a, 0.0f, Event(1));
  scheduler.Tick(0.0f);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(100u, scheduler.GetQueue().size());
  scheduler.SetMaxEventsPerTick(1000);
  scheduler.Tick(0.0f);
  EXPECT_EQ(101u, log.size());
  EXPECT_EQ(100, log[1].code);
  EXPECT_EQ(199, log.back().code);
}

} // namespace
