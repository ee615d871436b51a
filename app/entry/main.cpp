#include "app/entry.h"
#include "app/scripted_run.h"
#include "app/stop_guard.h"
#include "foundation/usage_record.h"
#include "platform/disk.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The command line as one text, its words joined by blanks, as the entry
// function reads it.
int main(int _argc, char** _argv)
{
  // Before anything else, so that a stop at any moment ends the program
  // as closing its window does.
  CatchStopSignals();
  IgnoreFileSizeSignal();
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
  // The end-to-end tests ask what the run reached (foundation/usage_record.h).
  const char* usage_report = std::getenv(usage_report_variable);
  if (usage_report != nullptr && *usage_report != '\0')
    usage_record_c::Enable(true);
  int exit_code = 0;
  {
    // A stop that the main thread does not take in time (one long command
    // or frame holds it) ends the program all the same.
    stop_guard_c stop_guard;
    exit_code = WinMain(command_line.c_str(), hooks);
  }
  if (usage_record_c::IsEnabled() && !usage_record_c::Save(usage_report))
    std::fprintf(stderr, "Velmora: cannot write the usage report %s\n", usage_report);
  return exit_code;
}
