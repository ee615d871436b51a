#pragma once

#include "app/engine_backends.h"
#include "app/player.h"
#include "foundation/file_access.h"
#include "menu/menu_message.h"
#include "platform/window/window.h"
#include "world/class_id.h"

#include <memory>
#include <vector>

class app_state_c;
class clock_c;
class controllers_c;
class profiler_c;
class renderer_c;
class settings_c;
class sound_source_c;
class sound_system_c;
class system_c;
class timer_c;

// One key press of the frame, as the key message gave it.
struct key_down_t {
  int virtual_key = 0;
  int repeat_count = 0;
  // The key was already down (auto-repeat).
  bool was_down = false;
};

struct application_creation_t {
  window_t window = nullptr;
  bool initially_paused = true;
  // Null: the program's own renderer, sound and input.
  const engine_backends_t* backends = nullptr;
  // The counters the application clock reads; null: the system's.
  clock_c* clock = nullptr;
};

// The default input bindings, beside the program.
inline constexpr const char* bindings_file_name = "actions.accfg";
// The player's own bindings: the settings store's blob value of that name,
// in the format of that version.
inline constexpr const char* bindings_registry_value = "controllers";
inline constexpr int bindings_registry_version = 100;
// Loads the bindings of the bindings file. A file that gives none is told
// with what is wrong with it and what follows (_consequence) as a warning
// (WriteWarning): without it a new player has no controls at all.
bool LoadDefaultBindings(controllers_c& _controllers, const char* _consequence);

// The program-wide object: it owns the engine services, the clock, the
// career progress, the music stream and the list of application states;
// it gathers each frame's keyboard, mouse and wheel input, runs the frame
// and switches between the states by name. One exists at a time, reachable
// through GetInstance while it lives.
class application_c {
public:
  static constexpr int key_queue_size = 20;

  enum status_e { status_created = 0, status_no_state = 1, status_running = 2, status_quit = 3 };

  explicit application_c(const application_creation_t& _creation);
  ~application_c();
  application_c(const application_c&) = delete;
  application_c& operator=(const application_c&) = delete;

  static application_c* GetInstance() { return instance; }

  // One frame: reads the clock; unless paused, ticks the current state and
  // then clears the frame's input. While paused the input stays queued.
  // True when a state ran its frame.
  bool Tick();
  // Paused while the game's window does not have the focus.
  void Pause(bool _paused);
  // The first presented frame is black.
  void ClearScreen();

  // --- Input recorders (the window procedure's).
  // Dropped once key_queue_size are queued.
  void OnKeyDown(int _virtual_key, int _repeat_count, bool _was_down);
  void OnKeyUp(int _virtual_key);
  void OnMouseMove(float _x, float _y);
  void OnLeftButton(bool _down);
  void OnRightButton(bool _down);
  void OnMiddleButton(bool _down);
  void OnMouseWheel(float _notches);

  // --- States.
  void AddState(app_state_c* _state);
  // A current state is left first; every entry of it goes.
  void RemoveState(app_state_c* _state);
  // Leaves the current state and enters the one named (0: none). The
  // running state's own name changes nothing. An unknown name throws
  // std::logic_error and leaves the application without a state; so does
  // (with the state's own exception) an Enter that throws.
  void SwitchState(class_id_t _name, const char* _argument);
  bool HasState(class_id_t _name) const;
  // Saves the settings that changed, leaves the current state and asks for
  // the end.
  void Quit();

  // --- Other services.
  // 0 hides the cursor, 1 to 4 show the arrow, others do nothing.
  void SetCursor(int _mode);
  // An empty or null name stops the music; a negative loop start plays once.
  void PlayMusic(const char* _file, float _loop_start, float _volume);
  // A new renderer in the display mode of the options (a new resolution):
  // the old one goes first. Holders of the renderer read it again through
  // GetRenderer. Errors of the new renderer are thrown on.
  void RecreateRenderer();

  // --- Queries.
  float GetTime() const { return time; }
  float GetFrameDelta() const { return frame_delta; }
  int GetStatus() const { return status; }
  bool IsPaused() const { return paused; }
  // How many times the application went from running to paused: a wait
  // for the player that sees it change lost the player to another window.
  uint GetPauseCount() const { return pause_count; }
  app_state_c* GetCurrentState() const { return current; }
  const std::vector<app_state_c*>& GetStates() const { return states; }

  bool IsMouseChanged() const { return mouse_changed; }
  bool IsMouseMoved() const { return mouse_moved; }
  float GetMouseX() const { return mouse_x; }
  float GetMouseY() const { return mouse_y; }
  // Whether a pointer event told where the pointer is; before one, the
  // position is a made-up centre of the display.
  bool HasMousePosition() const { return mouse_known; }
  bool IsButtonChanged() const { return button_changed; }
  bool IsLeftChanged() const { return left_changed; }
  bool IsRightChanged() const { return right_changed; }
  bool IsMiddleChanged() const { return middle_changed; }
  bool IsLeftDown() const { return left_down; }
  bool IsRightDown() const { return right_down; }
  bool IsMiddleDown() const { return middle_down; }
  bool IsWheelMoved() const { return wheel_moved; }
  float GetWheel() const { return wheel; }
  int GetKeyDownCount() const { return key_down_count; }
  // Virtual key 0 and nothing else outside the count.
  key_down_t GetKeyDown(int _index) const;
  int GetKeyUpCount() const { return key_up_count; }
  // 0 outside the count.
  int GetKeyUp(int _index) const;
  // Whether the key is among this frame's key-downs / key-ups.
  bool IsKeyPressed(int _virtual_key) const;
  bool IsKeyReleased(int _virtual_key) const;

  player_c& GetProgress() { return progress; }
  system_c* GetSystem() const { return system.get(); }
  renderer_c* GetRenderer() const { return renderer; }
  sound_system_c* GetSoundSystem() const { return sound; }
  controllers_c* GetControllers() const { return controllers; }
  profiler_c* GetProfiler() const { return profiler; }
  settings_c* GetSettings() const { return settings; }
  timer_c* GetClock() const { return clock.get(); }
  sound_source_c* GetMusic() const { return music.get(); }

private:
  void ClearFrameInput();
  void OnButton(bool& _changed, bool& _down, bool _pressed);

  static application_c* instance;

  // Every name the game's scripts and data give stays inside its tree for
  // as long as the game runs.
  confined_file_names_c confined_names;
  // The menus' warnings are the game's for as long as it runs; the handler
  // before goes back at the end.
  menu_message_handler_t previous_menu_warnings;
  player_c progress;
  std::unique_ptr<system_c> system;
  renderer_c* renderer = nullptr;
  sound_system_c* sound = nullptr;
  controllers_c* controllers = nullptr;
  profiler_c* profiler = nullptr;
  settings_c* settings = nullptr;
  std::unique_ptr<timer_c> clock;
  float time = 0.0f;
  float frame_delta = 0.0f;
  bool paused = false;
  uint pause_count = 0;
  std::unique_ptr<sound_source_c> music;
  int status = status_created;
  std::vector<app_state_c*> states;
  app_state_c* current = nullptr;

  bool mouse_changed = false;
  bool mouse_moved = false;
  float mouse_x = 0.5f;
  float mouse_y = 0.5f;
  bool mouse_known = false;
  bool button_changed = false;
  bool left_changed = false;
  bool right_changed = false;
  bool middle_changed = false;
  bool left_down = false;
  bool right_down = false;
  bool middle_down = false;
  bool wheel_moved = false;
  float wheel = 0.0f;
  key_down_t key_downs[key_queue_size];
  int key_down_count = 0;
  int key_ups[key_queue_size] = {};
  int key_up_count = 0;
  cursor_t arrow_cursor = nullptr;
};
