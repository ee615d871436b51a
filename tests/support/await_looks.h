#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmora_test {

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
