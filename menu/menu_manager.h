#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "foundation/string.h"
#include "menu/list_error.h"

class any_menu_c;
class control_scene_c;
class renderer_c;
class script_loader_c;
class sound_system_c;

// The menu system of one application state: the menus of a menu list file
// by name over an optional background scene, the timed transitions between
// them, at most one modal dialog over them, their per-frame processing and
// drawing, and the routing of mouse and keyboard input.
//
// Per frame the owner calls the input events, then Process, then Render
// inside the renderer's frame. Fades run from 0 (shown) to 1 (faded out).
class menu_manager_c {
public:
  enum transition_e : int {
    transition_none = 0,
    transition_hide = 1,
    transition_hide_then_show = 2,
    transition_show = 3,
    transition_cross_fade = 4,
  };
  enum dialog_phase_e : int { dialog_none = 0, dialog_closing = 1, dialog_opening = 3 };
  // Menus one list file may name, and background scenes it may load: every
  // menu processes each frame, shown or not, so a list of thousands would
  // hold the frames up. Far above the game's lists (six menus, one scene);
  // a list past it is refused with file_error_c naming it and the line.
  static constexpr size_t most_menus = 32;

  menu_manager_c(renderer_c* _renderer, sound_system_c* _sound_system);
  menu_manager_c(const menu_manager_c&) = delete;
  menu_manager_c& operator=(const menu_manager_c&) = delete;
  ~menu_manager_c();

  // Loads the list file: with _incremental one command per call (a menu
  // file one command per call too), returning the overall progress 0..1;
  // with 0 the whole list at once. 1 when done. Errors of the list, scene
  // and menu files propagate; so does the memory ceiling's error, naming the
  // list, scene or menu file that took the memory.
  float Load(const char* _list_path, int _incremental);
  // The next list command; 0 when it completed, else the progress of the
  // menu file it is loading.
  float LoadNextCommand();
  void Process(float _time);
  void Render(bool _with_dialog);
  // Null for a name that is not in the list.
  any_menu_c* GetMenu(const char* _name) const;
  // The named menu becomes the current one through a transition; null hides
  // the current one. list_error_c for a name that is not in the list. A
  // go-in or go-out time of 0 takes the default duration.
  void ShowMenu(const char* _name, float _default_duration);
  // Both menus fade at once.
  void CrossFadeMenu(const char* _name, float _default_duration);
  // Opens the named menu as the modal dialog; null closes the open one.
  void ShowDialog(const char* _name, float _default_duration);
  // Shows the named menu at once and hides every other; null hides all.
  void FinishTransition(const char* _name);
  void SetSoundVolume(float _decibels);

  void OnMouseMove(float _x, float _y, int _a, int _b);
  void OnMouseDown();
  void OnMouseUp();
  void OnClick();
  void OnKeyDown(int _key);
  void OnKeyUp(int _key);
  void OnChar(int _key);
  void OnUnusedEvent1(int _value);
  void OnUnusedEvent2();
  void OnUnusedEvent3();
  void OnUnusedEvent4();
  void OnUnusedEvent5();
  void OnUnusedEvent6();
  void OnUnusedEvent7();
  void OnUnusedEvent8();
  void OnUnusedEvent9();
  void OnUnusedEvent10();
  void OnUnusedEvent11(int _value);

  // Deletes the menus, the background scene and the list reader.
  void Clear();

  const std::vector<std::unique_ptr<any_menu_c>>& GetMenus() const { return menus; }
  any_menu_c* GetCurrentMenu() const { return current; }
  any_menu_c* GetNextMenu() const { return next; }
  any_menu_c* GetDialog() const { return dialog; }
  transition_e GetTransition() const { return mode; }
  dialog_phase_e GetDialogPhase() const { return dialog_phase; }
  float GetTransitionDuration() const { return duration; }
  float GetDialogDuration() const { return dialog_duration; }
  control_scene_c* GetBackgroundScene() const { return background.get(); }
  // Whether the background scene is advanced and drawn this frame.
  bool ShowsBackground() const;

private:
  float LoadList(const char* _list_path, int _incremental);
  // The list command the reader holds, as LoadNextCommand returns it;
  // nothing for a command the list does not know.
  std::optional<float> ExecuteCommand();
  any_menu_c* FindOrThrow(const char* _name) const;
  // A menu that comes into view takes the pointer where it rests, so that
  // its next Process lights the control under it before a press is read:
  // the pointer need not move first.
  void PointAt(any_menu_c& _menu);
  // Runs _run, a frame's part of the menu: what the memory ceiling refused
  // meanwhile (an atlas for its text) names the menu's file.
  template <typename run_t>
  void HoldMenu(any_menu_c& _menu, run_t&& _run);
  // Every event but the mouse move: the dialog alone, else every menu.
  template <typename event_t>
  void Route(event_t&& _event);

  float cursor_x = 0.0f;
  float cursor_y = 0.0f;
  std::unique_ptr<control_scene_c> background;
  std::unique_ptr<script_loader_c> reader;
  renderer_c* renderer;
  sound_system_c* sound_system;
  std::vector<std::unique_ptr<any_menu_c>> menus;
  any_menu_c* dialog = nullptr;
  dialog_phase_e dialog_phase = dialog_none;
  float dialog_start = 0.0f;
  float dialog_duration = 0.0f;
  any_menu_c* current = nullptr;
  any_menu_c* next = nullptr;
  transition_e mode = transition_none;
  float duration = 0.0f;
  float start = 0.0f;
  float last_time = 0.0f;
  bool next_command = true;
  // The list reader holds a command (its last read found one).
  bool has_command = false;
  int command_count = 0;
  int commands_started = 0;
  // "BackgroundScene" lines of the list, against most_menus.
  size_t scenes_loaded = 0;
  // The reading of the list has told an unknown command.
  bool unknown_told = false;
};
