#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora_test {

x_server_c::x_server_c()
{
  int ends[2];
  if (pipe(ends) != 0)
    return;
  process = fork();
  if (process == 0) {
    close(ends[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string told = std::to_string(ends[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", told.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  std::string number;
  pollfd wait{ends[0], POLLIN, 0};
  char c = 0;
  // A loaded machine may take a while to start it.
  while (process > 0 && poll(&wait, 1, 60000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ends[0]);
  if (c == '\n' && !number.empty())
    display = ":" + number;
}

x_server_c::~x_server_c()
{
  if (process > 0) {
    kill(process, SIGTERM);
    waitpid(process, nullptr, 0);
  }
}

} // namespace velmora_test
