/*
 * Cuts the command line into tokens and stores what they say in two globals. It only ever sets
 * them, so the caller clears an earlier run's values first.
 */
#include "app/command_line.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

bool debug_mode = false;
char script_buffer[script_buffer_size] = {};

void ParseCommandLine(const char* _command_line)
{
  if (!_command_line)
    return;
  static constexpr const char* separators = " \t/";
  const std::string line(_command_line);
  size_t start = line.find_first_not_of(separators);
  while (start != std::string::npos) {
    // The last token has no separator after it: find_first_of then gives npos, which the minimum
    // turns into the line's size.
    const size_t end = std::min(line.find_first_of(separators, start), line.size());
    const std::string token = line.substr(start, end - start);
    if (strcasecmp(token.c_str(), "debug") == 0) {
      debug_mode = true;
    } else {
      const size_t length = std::min(token.size(), size_t(script_buffer_size - 1));
      std::memcpy(script_buffer, token.data(), length);
      script_buffer[length] = '\0';
    }
    start = line.find_first_not_of(separators, end);
  }
}
