/*
 * Reads an input script into a flat list of timed steps and plays the list into an SDL window.
 * Parsing walks views into the text and throws at the first bad line, so no partial script comes
 * out. The player counts down a step's delay, then RunStep pushes SDL events, calls the host or
 * checks the events that Notify collected. Scripted keys are also kept in one process-wide set,
 * which IsScriptedKeyDown reads and the player's destructor clears.
 */
#include "platform/input/input_script.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Indexed by SDL scancode. The set lives outside the player so that IsScriptedKeyDown can answer
// without a player at hand.
std::bitset<SDL_NUM_SCANCODES>& HeldKeys()
{
  static std::bitset<SDL_NUM_SCANCODES> keys;
  return keys;
}

[[noreturn]] void Fail(int _line, const std::string& _what)
{
  throw input_script_error_c("line " + std::to_string(_line) + ": " + _what);
}

// Carriage returns count as blanks because LoadInputScript reads in binary mode, where a CRLF line
// keeps its '\r'.
std::string_view Trim(std::string_view _text)
{
  const size_t first = _text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos)
    return {};
  const size_t last = _text.find_last_not_of(" \t\r");
  return _text.substr(first, last - first + 1);
}

// Splits off the first word; the rest comes back trimmed.
std::string_view TakeWord(std::string_view& _text)
{
  _text = Trim(_text);
  // With no blank left find_first_of gives npos, which min turns into the text's size; an empty
  // text yields an empty word.
  const size_t end = std::min(_text.find_first_of(" \t"), _text.size());
  const std::string_view word = _text.substr(0, end);
  _text = Trim(_text.substr(end));
  return word;
}

// The number must fill the whole word: "12x" stops early and is refused, as are "-1", an empty
// word and a value too large for int.
int ParseCount(std::string_view _word, int _line, const char* _what)
{
  int value = 0;
  const auto [end, error] = std::from_chars(_word.data(), _word.data() + _word.size(), value);
  if (_word.empty() || error != std::errc() || end != _word.data() + _word.size() || value < 0)
    Fail(_line, std::string("bad ") + _what + " \"" + std::string(_word) + "\"");
  return value;
}

double ParseNumber(std::string_view _word, int _line, const char* _what, double _low, double _high)
{
  double value = 0.0;
  const auto [end, error] = std::from_chars(_word.data(), _word.data() + _word.size(), value);
  // The range test is negated so that "nan", which from_chars accepts, fails it as well.
  if (_word.empty() || error != std::errc() || end != _word.data() + _word.size() || !(value >= _low && value <= _high))
    Fail(_line, std::string("bad ") + _what + " \"" + std::string(_word) + "\"");
  return value;
}

int ParseKey(std::string_view _name, int _line)
{
  // Copied into a string because SDL needs a terminated name, which a view into the script does
  // not have.
  const SDL_Scancode scancode = SDL_GetScancodeFromName(std::string(_name).c_str());
  if (_name.empty() || scancode == SDL_SCANCODE_UNKNOWN)
    Fail(_line, "unknown key \"" + std::string(_name) + "\"");
  return int(scancode);
}

void ParsePoint(std::string_view _rest, int _line, input_script_step_t& _step)
{
  // TakeWord shortens this function's own copy of _rest, so the second call gets y and whatever
  // remains is surplus. A missing number arrives as an empty word and is refused.
  _step.x = float(ParseNumber(TakeWord(_rest), _line, "x", 0.0, 1.0));
  _step.y = float(ParseNumber(TakeWord(_rest), _line, "y", 0.0, 1.0));
  if (!_rest.empty())
    Fail(_line, "extra words \"" + std::string(_rest) + "\"");
}

// Appends the steps of one step line.
void ParseStep(std::string_view _rest, int _line, int _delay, std::vector<input_script_step_t>& _steps)
{
  input_script_step_t step;
  step.delay = _delay;
  step.line = _line;
  const std::string_view command = TakeWord(_rest);
  if (command == "key") {
    const std::string_view how = TakeWord(_rest);
    // All the remaining text is the key's name, since SDL has names with blanks such as "Left
    // Shift".
    step.scancode = ParseKey(_rest, _line);
    if (how == "down" || how == "press") {
      step.action = input_script_action_e::key_down;
      _steps.push_back(step);
    }
    if (how == "up" || how == "press") {
      step.action = input_script_action_e::key_up;
      // "5 key press A" becomes a key_down after 5 frames and a key_up 1 frame later, so the
      // program has a frame in which the key is held.
      step.delay = how == "press" ? 1 : _delay;
      _steps.push_back(step);
    }
    if (how != "down" && how != "up" && how != "press")
      Fail(_line, "a key goes down, up or press, not \"" + std::string(how) + "\"");
  } else if (command == "mouse") {
    const std::string_view how = TakeWord(_rest);
    if (how == "move") {
      step.action = input_script_action_e::mouse_move;
      ParsePoint(_rest, _line, step);
    } else if (how == "down" || how == "up") {
      step.action = how == "down" ? input_script_action_e::mouse_down : input_script_action_e::mouse_up;
      if (!_rest.empty())
        Fail(_line, "extra words \"" + std::string(_rest) + "\"");
    } else {
      Fail(_line, "the mouse goes move, down or up, not \"" + std::string(how) + "\"");
    }
    _steps.push_back(step);
  } else if (command == "click") {
    step.action = input_script_action_e::mouse_move;
    ParsePoint(_rest, _line, step);
    _steps.push_back(step);
    // "3 click 0.5 0.5" becomes a move, a press and a release with delays 3, 1 and 1. The button
    // steps take their place from the move when played.
    step.delay = 1;
    step.action = input_script_action_e::mouse_down;
    _steps.push_back(step);
    step.action = input_script_action_e::mouse_up;
    _steps.push_back(step);
  } else if (command == "capture" || command == "wait") {
    if (_rest.empty())
      Fail(_line, std::string(command) + " needs " + (command == "wait" ? "an event" : "a file"));
    step.action = command == "wait" ? input_script_action_e::wait : input_script_action_e::capture;
    step.text = std::string(_rest);
    _steps.push_back(step);
  } else if (command == "quit" || command == "stall") {
    if (!_rest.empty())
      Fail(_line, "extra words \"" + std::string(_rest) + "\"");
    step.action = command == "quit" ? input_script_action_e::quit : input_script_action_e::stall;
    _steps.push_back(step);
  } else {
    Fail(_line, "unknown command \"" + std::string(command) + "\"");
  }
}

uint32 WindowId(window_t _window)
{
  SDL_Window* window = GetSdlWindow(_window);
  return window ? SDL_GetWindowID(window) : 0;
}

void PushKey(window_t _window, int _scancode, bool _down)
{
  SDL_Event event{};
  event.type = _down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.timestamp = SDL_GetTicks();
  event.key.windowID = WindowId(_window);
  event.key.state = _down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = SDL_Scancode(_scancode);
  event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(_scancode));
  SDL_PushEvent(&event);
}

// Client pixels of a fraction, as the window procedure maps them back.
int ToPixel(float _fraction, int _size)
{
  // Scaled by size - 1 so that 1.0 lands on the last pixel: in a width of 640, 1.0 gives 639 and
  // 0.5 gives 319.5, rounded to 320. A size of 0 gives 0.
  return int(std::lround(double(_fraction) * double(std::max(_size - 1, 0))));
}

} // namespace

input_script_t ParseInputScript(std::string_view _text)
{
  input_script_t script;
  int line_number = 0;
  while (!_text.empty()) {
    const size_t end = std::min(_text.find('\n'), _text.size());
    std::string_view line = _text.substr(0, end);
    // The skip past the newline is capped because substr throws beyond the end, which a last line
    // without a newline would reach.
    _text = _text.substr(std::min(end + 1, _text.size()));
    ++line_number;
    line = Trim(line.substr(0, std::min(line.find('#'), line.size())));
    if (line.empty())
      continue;
    const std::string_view first = TakeWord(line);
    if (first == "frame-time" || first == "wait-limit" || first == "time-limits") {
      // A repeated setting is allowed up to here, and the last value wins.
      if (!script.steps.empty())
        Fail(line_number, std::string(first) + " comes before the first step");
      if (first == "frame-time")
        script.frame_time = ParseNumber(line, line_number, "frame time", 0.001, 1.0);
      else if (first == "time-limits")
        script.time_limits = ParseNumber(line, line_number, "time-limits factor", 1.0, 1000.0);
      else
        script.wait_limit = std::max(ParseCount(line, line_number, "wait limit"), 1);
      continue;
    }
    // A line that begins with neither a setting nor a count fails here as a bad frame count, so
    // "key down A" is reported with the word "key".
    ParseStep(line, line_number, ParseCount(first, line_number, "frame count"), script.steps);
  }
  return script;
}

input_script_t LoadInputScript(const char* _path)
{
  std::ifstream file(_path, std::ios::binary);
  if (!file)
    throw input_script_error_c(std::string("cannot read the input script \"") + _path + "\"");
  std::stringstream text;
  text << file.rdbuf();
  // The temporary string lives until the parse returns, and the steps own copies of their text, so
  // no view outlasts it. An empty file gives a script without steps.
  return ParseInputScript(text.str());
}

bool IsScriptedKeyDown(int _scancode)
{
  // The range is checked first because bitset's test throws for an index outside it.
  return _scancode >= 0 && _scancode < SDL_NUM_SCANCODES && HeldKeys().test(size_t(_scancode));
}

input_script_player_c::input_script_player_c(input_script_t _script, host_t _host)
    : script(std::move(_script)), host(std::move(_host))
{
  countdown = script.steps.empty() ? 0 : script.steps.front().delay;
}

input_script_player_c::~input_script_player_c()
{
  HeldKeys().reset();
}

void input_script_player_c::Notify(const std::string& _event)
{
  seen.push_back(_event);
}

// Steps with delay 0 run in the same call. After a step has run, the loop goes round at once and
// takes the first count off the next delay: with delay 2 this call leaves 1, the next leaves 0 and
// the one after runs the step.
void input_script_player_c::RunFrame(window_t _window)
{
  while (next < script.steps.size()) {
    if (countdown > 0) {
      --countdown;
      return;
    }
    const step_result_e result = RunStep(_window, script.steps[next]);
    // The countdown stays at 0, so the next call tries the same wait again.
    if (result == step_result_e::waiting)
      return;
    waited = 0;
    if (result == step_result_e::stop) {
      // Puts the script at its end, so IsFinished turns true and the remaining steps are dropped.
      next = script.steps.size();
      return;
    }
    if (++next < script.steps.size())
      countdown = script.steps[next].delay;
  }
}

input_script_player_c::step_result_e input_script_player_c::RunStep(window_t _window, const input_script_step_t& _step)
{
  if (_step.action == input_script_action_e::wait) {
    const bool released = std::any_of(seen.begin(), seen.end(), [&](const std::string& _event) {
      // Compares only the first characters of the event, so a wait for "level" is released by
      // "level 2"; an event shorter than the text does not match.
      return _event.compare(0, _step.text.size(), _step.text) == 0;
    });
    // With a limit of 3, three calls keep waiting and the fourth gives up. A released wait does
    // not count.
    if (!released && ++waited <= script.wait_limit)
      return step_result_e::waiting;
    // One release uses up all collected events, so a second wait for the same text needs a new
    // one.
    seen.clear();
    if (released)
      return step_result_e::done;
    if (host.report)
      host.report("gave up waiting for \"" + _step.text + "\" (line " + std::to_string(_step.line) + ")");
    Quit();
    return step_result_e::stop;
  }
  // Events seen before this step must not release a wait that comes after it.
  seen.clear();
  int width = 0, height = 0;
  GetClientSize(_window, width, height);
  switch (_step.action) {
  case input_script_action_e::key_down:
  case input_script_action_e::key_up: {
    const bool down = _step.action == input_script_action_e::key_down;
    HeldKeys().set(size_t(_step.scancode), down);
    PushKey(_window, _step.scancode, down);
    break;
  }
  case input_script_action_e::mouse_move: {
    // Kept for later button steps, which carry no position of their own; before the first move it
    // is the top left corner.
    mouse_x = _step.x;
    mouse_y = _step.y;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.timestamp = SDL_GetTicks();
    event.motion.windowID = WindowId(_window);
    event.motion.x = ToPixel(mouse_x, width);
    event.motion.y = ToPixel(mouse_y, height);
    SDL_PushEvent(&event);
    break;
  }
  case input_script_action_e::mouse_down:
  case input_script_action_e::mouse_up: {
    const bool down = _step.action == input_script_action_e::mouse_down;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.timestamp = SDL_GetTicks();
    event.button.windowID = WindowId(_window);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = ToPixel(mouse_x, width);
    event.button.y = ToPixel(mouse_y, height);
    SDL_PushEvent(&event);
    break;
  }
  case input_script_action_e::capture:
    if (host.capture)
      host.capture(_step.text);
    break;
  case input_script_action_e::quit: Quit(); break;
  case input_script_action_e::stall:
    if (host.report)
      host.report("stalled");
    // Never returns, so RunFrame and the thread that called it stay here.
    for (;;)
      std::this_thread::sleep_for(std::chrono::seconds(1));
  // Waits have already returned above.
  case input_script_action_e::wait: break;
  }
  return step_result_e::done;
}

void input_script_player_c::Quit()
{
  // As when the session ends: every window is asked to close.
  SDL_Event event{};
  event.type = SDL_QUIT;
  event.quit.timestamp = SDL_GetTicks();
  SDL_PushEvent(&event);
}
