#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

namespace velmora_test {

int WaitForChild(pid_t _child, std::chrono::seconds _deadline)
{
  if (_child <= 0)
    return child_unknown;
  const auto end = std::chrono::steady_clock::now() + _deadline;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(_child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    kill(_child, SIGKILL);
    waitpid(_child, &status, 0);
    return child_overdue;
  }
  if (ended != _child)
    return child_unknown;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : child_unknown;
}

} // namespace velmora_test
