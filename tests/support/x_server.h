#pragma once

#include <sys/types.h>

#include <string>

namespace velmora_test {

// Xvfb on a display number it picks itself, for the test's time; no
// display when it is missing or does not start.
class x_server_c {
public:
  x_server_c();
  ~x_server_c();
  x_server_c(const x_server_c&) = delete;
  x_server_c& operator=(const x_server_c&) = delete;

  // ":<number>", or empty.
  const std::string& GetDisplay() const { return display; }

private:
  pid_t process = -1;
  std::string display;
};

} // namespace velmora_test
