#pragma once

// One run of the real program as a process of its own, headless, driven by
// an input script: in a temporary working folder that links the checkout's
// data tree and bindings file (as the play command's folder holds them), or
// the pack archives built from them,
// with its settings and home in that folder too, so a run never touches the
// user's settings or the checkout.

#include "support/test_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora_test {

// The runs step the game clock by a tenth of a second a frame: each frame is
// a normal one for the game (no step is longer than 0.2 s), and a run goes
// the same on any machine, however slowly it draws; the same frame shows the
// same moment. The game's limits on wall time (its frame watch, the mission
// script's run budgets) still judge how fast the machine draws: the runs
// that test something else relax them tenfold, so that a slow or loaded
// machine does not end them.
constexpr const char* run_settings = "frame-time 0.1\n"
                                     "wait-limit 1500\n"
                                     "time-limits 10\n";
// As run_settings under the game's own time limits, for the run that shows
// a whole career's start playing within them.
constexpr const char* own_limits_run_settings = "frame-time 0.1\n"
                                                "wait-limit 1500\n";
// A run takes well under a minute on a desktop; a small machine running the
// whole suite beside it under the sanitizers may need many times that.
constexpr std::chrono::seconds run_limit{540};

class played_run_c {
public:
  // Where the program finds its data: the linked loose tree, or only the
  // pack archives "data.zrp" and "data2.zrp" the build made from it.
  enum class data_e { loose_tree, packs };

  explicit played_run_c(data_e _data = data_e::loose_tree);

  // Settings stored before the run as a player's earlier sessions left
  // them: the options (display size, detail) and, when given, the career
  // progress. Without a call the game starts as on a new machine.
  void StoreSettings(int _width, int _height, float _detail, std::optional<int> _progress);

  // The program's command line for the next runs ("debug", a mission
  // script); none without a call.
  void SetArguments(std::vector<std::string> _arguments) { arguments = std::move(_arguments); }

  // The X display the next runs show on (":<n>"), through SDL's X11
  // driver; empty (the default) for the headless one.
  void SetDisplay(std::string _display) { display = std::move(_display); }

  // A library the next runs load ahead of the program's own (LD_PRELOAD);
  // empty (the default) for none.
  void SetPreload(std::string _library) { preload = std::move(_library); }

  // Runs the program on the script until it ends or the limit passes (then
  // it is killed and the run counts as failed).
  void Run(const std::string& _script, std::chrono::seconds _limit);

  // The exit status; -1 when the program did not exit by itself (a signal
  // ended it, or the limit passed).
  int GetExitStatus() const { return exit_status; }
  double GetSeconds() const { return seconds; }
  // The run's log ("script: " lines) without the prefix.
  const std::vector<std::string>& GetEvents() const { return events; }
  // Whether the events hold the expected ones in that order (others may
  // stand between them); each expected event matches an event that begins
  // with it. The message names the first one missing.
  ::testing::AssertionResult HasEventsInOrder(const std::vector<std::string>& _expected) const;

  // The critical-error file's text; empty when there is none.
  std::string ReadDebugFile() const;
  // What the program wrote on its standard error stream.
  std::string ReadTerminal() const;
  // What the program recorded as reached ("<group> <name>" and its count,
  // see foundation/usage_record.h); empty when it wrote no record.
  std::map<std::string, long> ReadUsage() const;
  // The stored career progress after the run.
  std::optional<int> ReadStoredProgress() const;
  std::filesystem::path GetPath(const char* _name) const { return folder.Path() / _name; }

private:
  std::string ReadText(const std::filesystem::path& _path) const;

  temp_folder_c folder;
  std::vector<std::string> arguments;
  std::string display;
  std::string preload;
  int exit_status = -1;
  double seconds = 0.0;
  std::vector<std::string> events;
};

// Plays the mission from the command line on a career stored at
// _progress, at 800 x 600, the steps after the run settings.
void RunMission(played_run_c& _run, int _progress, const char* _mission, const std::string& _steps);

// The run quit by itself with status 0, wrote no critical error, found
// every file its data names, and no wait of its script gave up nor did a
// capture fail.
void ExpectCleanEnd(const played_run_c& _run);

} // namespace velmora_test
