#include "app/entry.h"
#include "app/scripted_run.h"

#include <cstdio>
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
  program_hooks_t hooks;
  std::unique_ptr<scripted_run_c> scripted_run;
  try {
    scripted_run = scripted_run_c::FromEnvironment();
  } catch (const input_script_error_c& error) {
    std::fprintf(stderr, "Velmora: input script: %s\n", error.what());
    return 1;
  }
  if (scripted_run)
    scripted_run->Install(hooks);
  return WinMain(command_line.c_str(), hooks);
}
