#pragma once

#include <sys/types.h>

#include <chrono>

namespace velmora_test {

// What WaitForChild answers for a child that still ran at its deadline
// (it is killed then), and for a process that is no child of this one.
inline constexpr int child_overdue = -2;
inline constexpr int child_unknown = -1;

// Waits for a forked child until the deadline passes: its exit code, or
// 128 and the signal that ended it. A child that would wait for ever (a
// call that blocks, a program that never ends) is killed at the deadline
// and answers child_overdue, so that its test fails instead of holding
// the suite until the test's timeout ends everything.
int WaitForChild(pid_t _child, std::chrono::seconds _deadline);

} // namespace velmora_test
