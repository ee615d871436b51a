/*
 * Starts this executable again with a filter for one test and turns the way a child ends into a
 * single number. The environment and arguments are laid out before the fork, and the parent then
 * polls until the child ends or its time is up.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace velmora_test {

int WaitForChild(pid_t _child, std::chrono::seconds _deadline)
{
  // A failed fork gives -1, and waitpid and kill take zero or negative ids for groups of
  // processes.
  if (_child <= 0)
    return child_unknown;
  const auto end = std::chrono::steady_clock::now() + _deadline;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(_child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    kill(_child, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie.
    waitpid(_child, &status, 0);
    return child_overdue;
  }
  if (ended != _child)
    return child_unknown;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  // A child ended by SIGKILL, signal 9, answers 137.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : child_unknown;
}

int RunTestAgain(const char* _test, const std::vector<std::pair<std::string, std::string>>& _environment,
                 std::chrono::seconds _deadline)
{
  // Made before the fork: the child only calls exec.
  std::vector<std::string> entries;
  // The shard variables are dropped because the filtered test may belong to another shard, where
  // it would be skipped.
  const auto replaced = [&](const char* _entry) {
    if (std::strncmp(_entry, "GTEST_TOTAL_SHARDS=", 19) == 0 || std::strncmp(_entry, "GTEST_SHARD_INDEX=", 18) == 0)
      return true;
    for (const auto& variable : _environment)
      if (std::strncmp(_entry, (variable.first + "=").c_str(), variable.first.size() + 1) == 0)
        return true;
    return false;
  };
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!replaced(*entry))
      entries.emplace_back(*entry);
  for (const auto& variable : _environment)
    entries.push_back(variable.first + "=" + variable.second);
  // These pointers reach into entries, which must not change from here on.
  std::vector<char*> environment;
  for (std::string& entry : entries)
    environment.push_back(entry.data());
  environment.push_back(nullptr);
  std::string filter = std::string("--gtest_filter=") + _test;
  char name[] = "test";
  char* arguments[] = {name, filter.data(), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    execve("/proc/self/exe", arguments, environment.data());
    _exit(127);
  }
  return WaitForChild(child, _deadline);
}

} // namespace velmora_test
