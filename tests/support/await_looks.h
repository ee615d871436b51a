#pragma once

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// What a watching thread told, gathered from its thread.
class told_texts_c {
public:
  void Tell(const std::string& _text)
  {
    std::lock_guard<std::mutex> hold(mutex);
    texts.push_back(_text);
  }
  std::vector<std::string> Get()
  {
    std::lock_guard<std::mutex> hold(mutex);
    return texts;
  }

private:
  std::mutex mutex;
  std::vector<std::string> texts;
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

// The watched thread holds, as one blocked for good would, until the
// watcher has looked with its clock an hour on, past any limit.
template <typename watcher_t>
void HoldPastLimit(const watcher_t& _watcher, shared_clock_c& _clock)
{
  AwaitLook(_watcher);
  _clock.Advance(3600.0);
  AwaitLook(_watcher);
  AwaitLook(_watcher);
}

} // namespace velmora_test
