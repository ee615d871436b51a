#pragma once

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora_test {

// A clock that a watching thread reads while the test moves it.
class shared_clock_c : public clock_c {
public:
  int64 GetCounterFrequency() override { return 1000; }
  int64 ReadCounter() override { return milliseconds.load(); }
  uint32 ReadMilliseconds() override { return uint32(milliseconds.load()); }
  void Advance(double _seconds) { milliseconds += int64(_seconds * 1000.0); }

private:
  std::atomic<int64> milliseconds{1000};
};

// Until a watching thread (anything that counts its looks) has looked at
// least once after this call began. Only a broken watcher makes it wait out
// its bound.
template <typename watcher_t>
void AwaitLook(const watcher_t& _watcher)
{
  const long from = _watcher.GetLooks();
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (_watcher.GetLooks() < from + 2 && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(_watcher.GetLooks(), from + 2) << "the watcher stopped looking";
}

} // namespace velmora_test
