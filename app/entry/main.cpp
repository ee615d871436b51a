#include "app/entry.h"

#include <string>

// The command line as one text, its words joined by blanks, as the entry
// function reads it.
int main(int _argc, char** _argv)
{
  std::string command_line;
  for (int i = 1; i < _argc; ++i) {
    if (i > 1)
      command_line += ' ';
    command_line += _argv[i];
  }
  return WinMain(command_line.c_str());
}
