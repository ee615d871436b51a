#include "platform/clock.h"

#include "support/fake_clock.h"
#include "support/fake_heartbeat.h"
#include "support/fake_run_delay_clock.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(SystemClock, CountsNanosecondsWithoutGoingBack)
{
  clock_c& clock = clock_c::System();
  EXPECT_EQ(1000000000, clock.GetCounterFrequency());
  int64 previous = clock.ReadCounter();
  for (int i = 0; i < 1000; ++i) {
    const int64 now = clock.ReadCounter();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

} // namespace

namespace {

// The thread's own time is the wall's less its run-queue delay: never back,
// never faster than the wall, the wall's where no delay is told.
TEST(OwnTimeClock, IsTheWallLessTheTimeTheThreadSatRunnable)
{
  struct step_t {
    double wall;
    double delay;
    bool told;
    // The clock's seconds after the step.
    double own;
  };
  struct case_t {
    const char* what;
    std::vector<step_t> steps;
  };
  const case_t cases[] = {
      {"working, or blocked in the driver", {{10.0, 0.0, true, 10.0}}},
      {"starved: the delay grows as fast as the wall", {{10.0, 10.0, true, 0.0}, {5.0, 5.0, true, 0.0}}},
      {"half the time to other programs", {{10.0, 5.0, true, 5.0}}},
      // The kernel adds a wait up once the thread runs again.
      {"a wait told late is taken off what follows", {{10.0, 0.0, true, 10.0}, {0.0, 8.0, true, 10.0},
                                                       {5.0, 0.0, true, 10.0}, {5.0, 0.0, true, 12.0}}},
      {"a delay that goes back", {{10.0, -5.0, true, 10.0}, {5.0, 0.0, true, 15.0}}},
      {"no delay told: the wall's time", {{10.0, 4.0, false, 10.0}, {5.0, 0.0, false, 15.0}}},
      {"the delay told again", {{10.0, 0.0, true, 10.0}, {10.0, 4.0, false, 20.0}, {10.0, 0.0, true, 26.0}}},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    velmora_test::fake_clock_c wall;
    velmora_test::fake_run_delay_clock_c delay;
    own_time_clock_c clock(wall, delay);
    EXPECT_DOUBLE_EQ(clock.Read(), 0.0);
    for (const step_t& step : entry.steps) {
      wall.Advance(step.wall);
      delay.Advance(step.delay);
      delay.told = step.told;
      EXPECT_NEAR(clock.Read(), step.own, 1e-6);
      EXPECT_NEAR(clock.ReadSeconds(), step.own, 1e-6);
    }
  }
}

using velmora_test::fake_heartbeat_c;

// The heartbeat sleeps beat_seconds between beats: a stop is the wall time
// past that which nothing tells of the process running through, counted
// once, whoever finds it first (the heartbeat, or a reader before the
// heartbeat has run again). Each step moves the wall (and the heartbeat's
// delay), then acts.
TEST(StoodStillClock, CountsWhatTheWholeProcessStoodStillOnce)
{
  enum act_e { beat, read, end_beats };
  struct step_t {
    double wall;
    act_e act;
    double heartbeat_delay = 0.0;
  };
  struct case_t {
    const char* what;
    std::vector<step_t> steps;
    double stood;
    bool heartbeat = true;
    bool delay_told = true;
  };
  const double stop = 60.0 - stood_still_clock_c::beat_seconds;
  std::vector<step_t> on_time(40, step_t{0.05, beat});
  // The kernel tells the heartbeat's wait once it runs: until then the
  // readers, who run, tell that the process did.
  std::vector<step_t> readers_while_starved(30, step_t{0.1, read});
  readers_while_starved.push_back({0.0, beat, 3.0});
  const case_t cases[] = {
      {"beating on time", on_time, 0.0},
      {"stopped, the heartbeat first", {{0.05, beat}, {60.0, beat}, {0.0, read}}, stop},
      {"stopped, a reader first", {{0.05, beat}, {60.0, read}, {0.0, beat}, {0.0, read}}, stop},
      {"stopped twice", {{60.0, read}, {0.05, beat}, {60.0, beat}}, 2.0 * stop},
      {"a pause within still_seconds", {{0.05, beat}, {0.5, beat}, {0.5, read}}, 0.0},
      {"the heartbeat starved by other programs", {{0.05, beat}, {60.0, beat, 60.0}, {0.0, read}}, 0.0},
      {"readers on while the heartbeat waits to run", readers_while_starved, 0.0},
      {"stopped where no delay is told", {{60.0, beat}}, stop, true, false},
      {"no heartbeat", {{60.0, read}}, 0.0, false},
      {"the heartbeat ended", {{0.05, end_beats}, {60.0, read}}, 0.0},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    velmora_test::fake_clock_c wall;
    velmora_test::fake_run_delay_clock_c heartbeat_delay;
    heartbeat_delay.told = entry.delay_told;
    stood_still_clock_c record(wall);
    if (entry.heartbeat)
      record.Beat(heartbeat_delay);
    for (const step_t& step : entry.steps) {
      wall.Advance(step.wall);
      heartbeat_delay.Advance(step.heartbeat_delay);
      if (step.act == beat)
        record.Beat(heartbeat_delay);
      else if (step.act == end_beats)
        record.EndBeats();
      else
        record.Read();
    }
    EXPECT_NEAR(record.Read(), entry.stood, 1e-6);
  }
}

// The thread's own time leaves out the time the whole process stood
// still, as it does the time the thread sat runnable; a stop before the
// clock's first reading is none of its time.
TEST(OwnTimeClock, LeavesOutTheTimeTheProcessStoodStill)
{
  struct case_t {
    const char* what;
    // Run on, stand still, run on; then the heartbeat beats before the
    // clock is read, or not.
    double before, still, after;
    bool beat_first;
    double delay;
    double own;
  };
  const double sleep = stood_still_clock_c::beat_seconds;
  const case_t cases[] = {
      {"stopped, the clock reading first", 5.0, 60.0, 0.0, false, 0.0, 5.0 + sleep},
      {"stopped, the heartbeat beating first", 5.0, 60.0, 0.0, true, 0.0, 5.0 + sleep},
      {"stopped, then working", 5.0, 60.0, 7.0, false, 0.0, 12.0 + sleep},
      {"stopped on a busy machine", 8.0, 60.0, 0.0, false, 4.0, 4.0 + sleep},
      {"stopped before the first reading", 0.0, 60.0, 0.0, false, 0.0, 0.0},
      {"working, or blocked in the driver", 70.0, 0.0, 0.0, false, 0.0, 70.0},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    velmora_test::fake_clock_c wall;
    velmora_test::fake_run_delay_clock_c delay;
    fake_heartbeat_c<velmora_test::fake_clock_c> heartbeat(wall);
    own_time_clock_c clock(wall, delay, &heartbeat.GetRecord());
    if (entry.before > 0.0) {
      EXPECT_DOUBLE_EQ(clock.Read(), 0.0);
    }
    heartbeat.Run(entry.before);
    heartbeat.StandStill(entry.still);
    if (entry.beat_first)
      heartbeat.Beat();
    delay.Advance(entry.delay);
    const double previous = clock.Read();
    heartbeat.Run(entry.after);
    const double own = clock.Read();
    EXPECT_GE(own, previous);
    EXPECT_NEAR(own, entry.own, 1e-6);
  }
}

// A real stop: a child process whose main thread waits (as one blocked in
// the driver would) is stopped by SIGSTOP for a second and a half. Its own
// time grows by far less than the wall: a loaded machine only makes it
// smaller (the child's waits to run are its delay).
TEST(OwnTimeClock, AProcessStoppedBySigstopDoesNotCountItsStop)
{
  int ready[2];
  int go[2];
  int result[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::unique_ptr<own_time_clock_c> clock = own_time_clock_c::OfThisThread();
    double seconds[2] = {clock_c::System().ReadSeconds(), clock->Read()};
    char byte = 0;
    bool told = write(ready[1], &byte, 1) == 1 && read(go[0], &byte, 1) == 1;
    const double own = clock->Read();
    seconds[0] = clock_c::System().ReadSeconds() - seconds[0];
    seconds[1] = own - seconds[1];
    told = told && write(result[1], seconds, sizeof(seconds)) == ssize_t(sizeof(seconds));
    _exit(told ? 0 : 1);
  }
  char byte = 0;
  const auto await = [](int _file) {
    pollfd wait{_file, POLLIN, 0};
    return poll(&wait, 1, 60000) == 1;
  };
  const bool started = await(ready[0]) && read(ready[0], &byte, 1) == 1;
  if (started) {
    kill(child, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGCONT);
  }
  double told[2] = {0.0, 0.0};
  const bool answered =
      started && write(go[1], &byte, 1) == 1 && await(result[0]) && read(result[0], told, sizeof(told)) == sizeof(told);
  if (!answered)
    kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  for (int file : {ready[0], ready[1], go[0], go[1], result[0], result[1]})
    close(file);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const double wall = told[0];
  const double own = told[1];
  EXPECT_GE(wall, 1.5);
  EXPECT_LT(own, wall - 0.75) << "own " << own << " s of " << wall << " s of the wall";
}

// Pins the calling thread to the processor; false where it may not.
bool PinTo(int _processor)
{
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(_processor, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

// The run-queue delay follows the thread that made the clock, whichever
// thread reads it: two threads that spin on one processor each wait while
// the other runs, and the reader, apart, hardly waits.
TEST(RunDelayClock, FollowsTheThreadThatMadeItFromAnyThread)
{
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  std::vector<int> processors;
  for (int k = 0; k < CPU_SETSIZE; ++k)
    if (CPU_ISSET(k, &allowed))
      processors.push_back(k);
  ASSERT_FALSE(processors.empty());
  std::unique_ptr<run_delay_clock_c> clock;
  std::atomic<bool> made{false};
  std::atomic<bool> stop{false};
  const auto spin = [&](bool _make) {
    PinTo(processors.front());
    if (_make) {
      clock = run_delay_clock_c::OfThisThread();
      made = true;
    }
    volatile unsigned turns = 0;
    while (!stop)
      turns = turns + 1;
  };
  std::thread worker(spin, true);
  std::thread rival(spin, false);
  while (!made)
    std::this_thread::yield();
  const bool apart = processors.size() > 1 && PinTo(processors.back());
  const std::unique_ptr<run_delay_clock_c> own = run_delay_clock_c::OfThisThread();
  double first = 0.0;
  double own_first = 0.0;
  const bool told = clock->Read(first) && own->Read(own_first);
  // Only a clock that does not follow the waiting thread waits out the
  // bound; the wall time this takes is not asserted. The reader wakes
  // seldom: on a machine busy with other programs each wake may wait to
  // run, and a few waits must not add up to what the worker waited.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  double later = first;
  while (told && later < first + 0.2 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock->Read(later);
  }
  double own_later = own_first;
  own->Read(own_later);
  stop = true;
  worker.join();
  rival.join();
  cpu_set_t all = allowed;
  pthread_setaffinity_np(pthread_self(), sizeof(all), &all);
  if (!told)
    GTEST_SKIP() << "the system tells no run-queue delay";
  EXPECT_GE(later, first + 0.2);
  if (apart) {
    EXPECT_LT(own_later - own_first, (later - first) / 2.0) << "the clock follows the reader";
  }
}

} // namespace
