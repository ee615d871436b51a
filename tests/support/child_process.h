#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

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

// Runs the one test _test ("suite.Name") of this test executable again, in
// a process of its own with these environment variables set, whatever
// shard of the suite started this one: its exit code, as WaitForChild
// answers it (0: the test passed).
int RunTestAgain(const char* _test, const std::vector<std::pair<std::string, std::string>>& _environment,
                 std::chrono::seconds _deadline);

} // namespace velmora_test
