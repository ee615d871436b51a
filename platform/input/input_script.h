#pragma once

// Scripted input for unattended runs of the whole program (the end-to-end
// tests): a text file that the environment variable VELMORA_INPUT_SCRIPT
// names. Nothing else starts a script; the game's data cannot reach it.
//
// One step a line; '#' starts a comment. A step line begins with the count
// of frames that pass after the step of the line before it ran (0: the same
// frame):
//   <frames> key down|up|press <key>  SDL's key name ("A", "Up", "Escape")
//   <frames> mouse move <x> <y>       fractions of the window's client area
//   <frames> mouse down|up            the left button
//   <frames> click <x> <y>            move, press, release, a frame apart
//   <frames> capture <file>           the host saves the last shown frame
//   <frames> wait <event>             until the host reports an event that
//                                     is, or begins with, the text
//   <frames> quit                     the session asks the program to close
//   <frames> stall                    the host's main thread stops answering,
//                                     as one command that never ends would
//                                     (reported "stalled" first): only a
//                                     signal ends the program then
// Settings, before the first step:
//   frame-time <seconds>   the host's clock advances this much a frame
//   wait-limit <frames>    how long a wait lasts at most (default 20000)
//   time-limits <factor>   the host's limits on wall time are this many times
//                          its own (from 1 to 1000; default 1): for runs
//                          that test something else than the host's speed,
//                          so that a slow or loaded machine cannot end them
//
// Keys reach the program twice, as a person's would: as key messages through
// the window layer's event queue, and held in the keyboard device's state.
// The mouse reaches it as window messages only.

#include "platform/window/window.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* input_script_variable = "VELMORA_INPUT_SCRIPT";

enum class input_script_action_e {
  key_down,
  key_up,
  mouse_move,
  mouse_down,
  mouse_up,
  capture,
  wait,
  quit,
  stall,
};

struct input_script_step_t {
  // Frames after the step before.
  int delay = 0;
  input_script_action_e action = input_script_action_e::quit;
  // SDL's scancode of the key.
  int scancode = 0;
  float x = 0.0f;
  float y = 0.0f;
  // The capture's file or the awaited event.
  std::string text;
  // The script's line, for reports.
  int line = 0;
};

struct input_script_t {
  // 0: the host keeps its real clock.
  double frame_time = 0.0;
  int wait_limit = 20000;
  double time_limits = 1.0;
  std::vector<input_script_step_t> steps;
};

// A line the reader cannot take: its number and what is wrong.
class input_script_error_c : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// "press" and "click" come out as their single steps. Throws
// input_script_error_c ("line <n>: <what>").
input_script_t ParseInputScript(std::string_view _text);
// The file's text parsed; a file that cannot be read throws
// input_script_error_c too.
input_script_t LoadInputScript(const char* _path);

// Whether a running script holds the key (SDL's scancode) down.
bool IsScriptedKeyDown(int _scancode);

// Plays a script into the window, one call a frame.
class input_script_player_c {
public:
  struct host_t {
    // Saves the last shown frame into the file.
    std::function<void(const std::string&)> capture;
    // A line for the run's log: a wait that gave up.
    std::function<void(const std::string&)> report;
  };

  input_script_player_c(input_script_t _script, host_t _host);
  // Lets go of the keys the script still holds.
  ~input_script_player_c();
  input_script_player_c(const input_script_player_c&) = delete;
  input_script_player_c& operator=(const input_script_player_c&) = delete;

  // Runs the steps that are due. A wait that outlasts its limit is reported
  // and ends the script with a quit.
  void RunFrame(window_t _window);
  // An event the host saw: it releases the wait for it, now or when that
  // wait comes, unless another step runs first.
  void Notify(const std::string& _event);

  bool IsFinished() const { return next >= script.steps.size(); }
  const input_script_t& GetScript() const { return script; }

private:
  enum class step_result_e { done, waiting, stop };
  step_result_e RunStep(window_t _window, const input_script_step_t& _step);
  void Quit();

  input_script_t script;
  host_t host;
  size_t next = 0;
  int countdown = 0;
  int waited = 0;
  std::vector<std::string> seen;
  float mouse_x = 0.0f;
  float mouse_y = 0.0f;
};
