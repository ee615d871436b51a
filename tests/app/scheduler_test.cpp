#include "app/scheduler.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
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

  // The floats are compared exactly, which holds because the values used are small whole numbers
  // or halves, and binary floats represent both without rounding.
  friend bool operator==(const delivery_t&, const delivery_t&) = default;
};

// Targets write to one common log, so the order of deliveries across targets can be checked; the
// id tells them apart.
struct test_target_c {
  int id;
  std::vector<delivery_t>* log;
  std::function<void(const test_event_t&)> on_event;

  void OnEvent(const test_event_t& _event)
  {
    // Logged before the handler runs, so a delivery stands in the log ahead of whatever its
    // handler causes.
    log->push_back({id, _event.code, _event.value});
    // Calling an empty std::function throws, and most targets here have no handler.
    if (on_event)
      on_event(_event);
  }
};

using scheduler_c = basic_scheduler_c<test_target_c, test_event_t>;

class Scheduler : public ::testing::Test {
protected:
  // The value follows from the code (code 3 carries 1.5), so a log entry also shows that the value
  // travelled with its own event.
  test_event_t Event(int _code) { return {_code, float(_code) / 2, nullptr}; }

  // Declared ahead of the targets, which keep its address. GoogleTest builds a new fixture for
  // each test, so log, handlers and scheduler start fresh.
  std::vector<delivery_t> log;
  test_target_c a{1, &log, {}};
  test_target_c b{2, &log, {}};
  scheduler_c scheduler;
};

// Five events fall due together at 1.0, even codes for a and odd ones for b. With a limit of 3,
// the tick at 1.0 delivers codes 0, 1 and 2, and the next tick brings 3 and 4.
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
  EXPECT_EQ(0u, scheduler.GetPendingCount());
}

TEST_F(Scheduler, OrdersByDueTimeWithNegativeDelaysFirst)
{
  // Sets the clock to 10, so the delays below give due times of 12, 10.5, 9 and 10. The second
  // tick at 10 delivers the last two, 9 before 10.
  scheduler.Tick(10.0f);
  scheduler.Schedule(&a, 2.0f, Event(1));
  scheduler.Schedule(&a, 0.5f, Event(2));
  scheduler.Schedule(&b, -1.0f, Event(3));
  scheduler.Schedule(&b, 0.0f, Event(4));
  ASSERT_EQ(4u, scheduler.GetPendingCount());
  EXPECT_FLOAT_EQ(9.0f, scheduler.GetNextDueTime());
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
  // Events without a target must neither crash the tick nor use up a's delivery; the log holds a's
  // event alone.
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
  // A target with nothing scheduled: cancelling for it must leave all four events in place.
  test_target_c idle{3, &log, {}};
  scheduler.RemoveEvents(&idle);
  EXPECT_EQ(4u, scheduler.GetPendingCount());
  scheduler.RemoveEvents(&a);
  scheduler.Tick(5.0f);
  EXPECT_EQ((std::vector<delivery_t>{{2, 2, 1.0f}, {2, 4, 2.0f}}), log);
}

TEST_F(Scheduler, AnEarlierTickDeliversNothingThatIsNotDue)
{
  scheduler.Tick(5.0f);
  scheduler.Schedule(&a, 1.0f, Event(1));
  // The clock steps back from 5 to 3. Code 1 stays due at 6, while code 2, scheduled next, is due
  // at 3 + 1 = 4 and overtakes it.
  scheduler.Tick(3.0f);
  EXPECT_TRUE(log.empty());
  // The delay counts from the time of the last tick.
  scheduler.Schedule(&a, 1.0f, Event(2));
  EXPECT_FLOAT_EQ(4.0f, scheduler.GetNextDueTime());
  scheduler.Tick(4.0f);
  EXPECT_EQ((std::vector<delivery_t>{{1, 2, 1.0f}}), log);
}

TEST_F(Scheduler, DeliversWhatAnEventSchedulesForNowWithinTheSameTickAndLimit)
{
  scheduler.SetMaxEventsPerTick(2);
  a.on_event = [this](const test_event_t& _event) {
    // Codes from 10 up schedule nothing more, which ends the chain after one step.
    if (_event.code < 10)
      scheduler.Schedule(&a, 0.0f, Event(_event.code + 10));
  };
  scheduler.Schedule(&a, 0.0f, Event(1));
  scheduler.Schedule(&b, 0.0f, Event(2));
  scheduler.Tick(0.0f);
  // Code 11 was scheduled while code 1 was being delivered, for the same time, so it queues behind
  // code 2. The limit of 2 is then used up and it waits for the next tick.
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
    // Reads the event again after the hundred insertions: a reference into the queue's moved
    // storage would no longer reliably show code 1.
    EXPECT_EQ(1, _event.code);
  };
  scheduler.Schedule(&a, 0.0f, Event(1));
  scheduler.Tick(0.0f);
  ASSERT_EQ(1u, log.size());
  // The hundred new events are due at -5, ahead of the delivered one at 0. Taking the front record
  // off after the handler would remove one of them and leave code 1 to be delivered twice.
  EXPECT_EQ(100u, scheduler.GetPendingCount());
  scheduler.SetMaxEventsPerTick(1000);
  scheduler.Tick(0.0f);
  EXPECT_EQ(101u, log.size());
  EXPECT_EQ(100, log[1].code);
  EXPECT_EQ(199, log.back().code);
}

TEST_F(Scheduler, KeepsTheOrderOfASortedQueueThroughAnyMixOfSchedulingCancellingAndTicks)
{
  // The plain sorted queue the delivery order is defined by: a record goes
  // after every one due at the same time or earlier.
  struct reference_t {
    float due;
    int target;
    int code;
  };
  std::vector<reference_t> reference;
  std::vector<delivery_t> expected;
  std::vector<std::unique_ptr<test_target_c>> targets;
  for (int id = 0; id < 8; ++id)
    targets.push_back(std::make_unique<test_target_c>(test_target_c{id, &log, {}}));
  scheduler.SetMaxEventsPerTick(3);
  // The fixed seed gives the same sequence in every run, so a failing step number can be
  // reproduced.
  std::mt19937 random(59);
  // The repeated delays make equal due times frequent. All are multiples of 0.5, so the sums stay
  // exact and due times can be compared with ==.
  const float delays[] = {-1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 2.5f};
  float now = 0.0f;
  int code = 0;
  for (int step = 0; step < 20000; ++step) {
    const int choice = int(random() % 10);
    const int target = int(random() % targets.size());
    // Of ten choices, six schedule, one cancels a target's events and three tick.
    if (choice < 6) {
      const float delay = delays[random() % std::size(delays)];
      scheduler.Schedule(targets[size_t(target)].get(), delay, Event(++code));
      const reference_t record{now + delay, target, code};
      // upper_bound finds the place after the last record with an equal due time; lower_bound
      // would put the newcomer first and reverse the order of ties.
      const auto place = std::upper_bound(reference.begin(), reference.end(), record.due,
                                          [](float _due, const reference_t& _other) { return _due < _other.due; });
      reference.insert(place, record);
    } else if (choice < 7) {
      scheduler.RemoveEvents(targets[size_t(target)].get());
      std::erase_if(reference, [target](const reference_t& _record) { return _record.target == target; });
    } else {
      // The step may be 0: a tick at an unchanged time then works off what the limit of 3 left
      // behind.
      now += float(random() % 3) * 0.5f;
      scheduler.Tick(now);
      for (int delivered = 0; delivered < 3 && !reference.empty() && reference.front().due <= now; ++delivered) {
        expected.push_back({reference.front().target, reference.front().code, float(reference.front().code) / 2});
        reference.erase(reference.begin());
      }
    }
    ASSERT_EQ(reference.size(), scheduler.GetPendingCount()) << "step " << step;
    if (!reference.empty()) {
      ASSERT_EQ(reference.front().due, scheduler.GetNextDueTime()) << "step " << step;
    }
  }
  // Guards against a run that delivers too little to prove anything.
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_TRUE(expected == log);
  for (int id = 0; id < 8; ++id) {
    const size_t waiting = size_t(std::count_if(reference.begin(), reference.end(),
                                                [id](const reference_t& _record) { return _record.target == id; }));
    EXPECT_EQ(waiting, scheduler.GetPendingCount(targets[size_t(id)].get())) << id;
  }
}

TEST_F(Scheduler, AChainRenewedFromOutsideStaysOneChainPerTargetAndValue)
{
  // Each delivery renews the chain; a sender outside the scheduler runs the
  // same handler as often as it likes.
  std::vector<std::unique_ptr<test_target_c>> targets;
  for (int id = 0; id < 3; ++id) {
    targets.push_back(std::make_unique<test_target_c>(test_target_c{id, &log, {}}));
    test_target_c* target = targets.back().get();
    target->on_event = [this, target](const test_event_t& _event) {
      // Renews only the two chains, values 0 and 1 of code 4. The delivered record is already off
      // the queue, so it does not block its own successor.
      if (_event.code == 4 && (_event.value == 0.0f || _event.value == 1.0f))
        scheduler.ScheduleUnlessPending(target, 1.0f, _event);
    };
  }
  for (auto& target : targets) {
    scheduler.ScheduleUnlessPending(target.get(), 1.0f, {4, 0.0f, nullptr});
    scheduler.ScheduleUnlessPending(target.get(), 1.0f, {4, 1.0f, nullptr});
  }
  for (int round = 0; round < 1000; ++round)
    for (auto& target : targets) {
      // Called directly, not through a tick: the handler tries to renew, but the chain's next
      // event still waits, so nothing is added.
      target->OnEvent({4, 0.0f, nullptr});
      target->OnEvent({4, 1.0f, nullptr});
      EXPECT_FALSE(scheduler.ScheduleUnlessPending(target.get(), 1.0f, {4, 1.0f, nullptr}));
    }
  // Three targets with two chains each.
  EXPECT_EQ(6u, scheduler.GetPendingCount());
  // Another value or code is scheduled as asked, and renews nothing.
  EXPECT_TRUE(scheduler.ScheduleUnlessPending(targets[0].get(), 1.0f, {4, 2.0f, nullptr}));
  EXPECT_TRUE(scheduler.ScheduleUnlessPending(targets[0].get(), 1.0f, {5, 0.0f, nullptr}));
  EXPECT_EQ(4u, scheduler.GetPendingCount(targets[0].get()));
  // The chains go on, each delivery bringing its successor.
  log.clear();
  for (int tick = 1; tick <= 10; ++tick)
    scheduler.Tick(float(tick));
  EXPECT_EQ(2u, scheduler.GetPendingCount(targets[0].get()));
  EXPECT_EQ(6u, scheduler.GetPendingCount());
  // Ten ticks deliver six chain events each, and the first tick also the two single ones: 10 * 6 +
  // 2 = 62.
  EXPECT_EQ(62u, log.size());
}

TEST_F(Scheduler, RefusesEventsPastItsBoundNamingIt)
{
  scheduler.SetMaxPendingEvents(3);
  for (int code = 0; code < 3; ++code)
    scheduler.Schedule(&a, 1.0f, Event(code));
  try {
    scheduler.Schedule(&b, 1.0f, Event(9));
    FAIL() << "no error past the bound";
  } catch (const std::runtime_error& _error) {
    EXPECT_NE(std::string(_error.what()).find("scheduled events"), std::string::npos) << _error.what();
    EXPECT_NE(std::string(_error.what()).find("3"), std::string::npos) << _error.what();
  }
  // The refused event leaves no trace, neither in the total nor in b's count.
  EXPECT_EQ(3u, scheduler.GetPendingCount());
  EXPECT_EQ(0u, scheduler.GetPendingCount(&b));
  // What is delivered or cancelled makes room again.
  scheduler.SetMaxEventsPerTick(1);
  // Delivers one of a's three events, leaving room for b's code 10. Cancelling a's other two
  // leaves one waiting, so codes 11 and 12 fill the queue to 3 again.
  scheduler.Tick(1.0f);
  scheduler.Schedule(&b, 1.0f, Event(10));
  scheduler.RemoveEvents(&a);
  scheduler.Schedule(&b, 1.0f, Event(11));
  scheduler.Schedule(&b, 1.0f, Event(12));
  EXPECT_EQ(3u, scheduler.GetPendingCount());
}

TEST_F(Scheduler, CancellingEveryTargetOneByOneAmongManyEventsDoesNotWalkTheQueue)
{
  // A level torn down after a long play: each of many objects cancels its
  // events as it dies. A walk over the queue for each of them would visit
  // every waiting event once per object; the cancelling visits only a few
  // times each event there is.
  constexpr int count = 200000;
  // Sized once and never grown, since the scheduler is given the addresses of the elements.
  std::vector<test_target_c> targets(count, test_target_c{0, &log, {}});
  // Two events per target, with delays scattered from 0 to 9.99. The largest product, 199999 *
  // 7919, is about 1.58 billion and still fits a 32-bit int.
  for (int round = 0; round < 2; ++round)
    for (int id = 0; id < count; ++id)
      scheduler.Schedule(&targets[size_t(id)], float((id * 7919) % 1000) * 0.01f, Event(round));
  ASSERT_EQ(size_t(2 * count), scheduler.GetPendingCount());
  // Cancels the even targets: 100000 of them with two events each, which leaves 200000 of the
  // 400000.
  for (int id = 0; id < count; id += 2)
    scheduler.RemoveEvents(&targets[size_t(id)]);
  EXPECT_EQ(size_t(count), scheduler.GetPendingCount());
  EXPECT_EQ(0u, scheduler.GetPendingCount(&targets[0]));
  EXPECT_EQ(2u, scheduler.GetPendingCount(&targets[1]));
  // The survivors come in order of due time.
  scheduler.SetMaxEventsPerTick(100);
  scheduler.Tick(100.0f);
  ASSERT_EQ(100u, log.size());
  for (int id = 1; id < count; id += 2)
    scheduler.RemoveEvents(&targets[size_t(id)]);
  EXPECT_EQ(0u, scheduler.GetPendingCount());
  scheduler.Tick(200.0f);
  EXPECT_EQ(100u, log.size());
  // Allows four visits for each of the 400000 events, 1.6 million in all. Walking the queue per
  // target would take at least 100000 * 200000 visits for the even targets alone.
  EXPECT_LE(scheduler.GetCancellingVisits(), size_t(4 * 2 * count));
}

} // namespace
