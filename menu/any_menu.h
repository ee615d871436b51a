#pragma once

#include <memory>
#include <vector>

#include "foundation/string.h"
#include "menu/any_menu_control.h"
#include "menu/menu_ret.h"

class any_menu_c;
class renderer_c;
class script_loader_c;
class sound_system_c;
class tool_tip_c;

// One entry of a menu's value snapshot.
struct control_value_t {
  string_c name;
  menu_ret_c value;
};

// A named group of sub-menus of which at most one is shown.
class dialog_chain_c {
public:
  explicit dialog_chain_c(const char* _name) : name(_name) {}

  // Activates the sub-menu of that name and deactivates the others; a name
  // that is not in the chain reports "Wrong!" and deactivates all; null
  // deactivates all.
  void Show(const char* _name);

  string_c name;
  std::vector<std::unique_ptr<any_menu_c>> menus;
};

// One menu page or dialog: the controls of a menu file, its string table, an
// optional tool tip and sub-menus in dialog chains. It loads its file a few
// commands per call, processes, draws and fades its controls, hands input
// on to them and lets page code read and set control values by name.
//
// Values read by name are those the controls reported at the end of the
// last Process: a change made during a frame is seen from the next one on.
// A hidden menu keeps processing but draws nothing and ignores input.
class any_menu_c {
public:
  // What one page's files may declare, with the menus its dialog chains
  // load: far above any real menu (the game's pages hold at most 21
  // controls and 25 strings, and no chain), and low enough that a page at
  // the bounds loads in a moment and draws in a tenth of a second even on
  // a software renderer (a control costs about a millisecond a frame
  // there). A file past one is refused with file_error_c naming it and the
  // line.
  static constexpr size_t most_controls = 128;
  // Lines of its string tables, those a later table replaced included
  // (their lines stay for the controls that show them).
  static constexpr size_t most_string_lines = 16384;
  // "AddItem" lines: list and combo box rows, at most 255 bytes each.
  static constexpr size_t most_items = 4096;
  // Menus its dialog chains load, at every depth: a chain whose menu file
  // names itself ends here rather than loading without end.
  static constexpr size_t most_sub_menus = 32;

  any_menu_c(const char* _name, renderer_c* _renderer, sound_system_c* _sound_system);
  any_menu_c(const any_menu_c&) = delete;
  any_menu_c& operator=(const any_menu_c&) = delete;
  virtual ~any_menu_c();

  virtual void Render();
  virtual void Process(float _time);
  virtual void Activate(bool _on);
  virtual bool IsActive();
  // Runs at most _max_commands commands of the file (0: all of them).
  // Returns the fraction of the file read while commands remain, 1 once
  // the file is complete. Errors of the file and of control files
  // propagate (file_error_c, command_error_c).
  virtual float Load(const char* _path, int _max_commands);
  virtual void Clear();
  virtual void SetSoundVolume(float _decibels);
  // The largest go-out / go-in time of the menu's own controls.
  virtual float GetGoOutTime();
  virtual float GetGoInTime();
  virtual void GoOut();
  virtual void GoIn();
  // The first control of that name (case ignored), or null.
  virtual any_menu_control_c* GetControl(const char* _name);
  // Disable(_dis) on the named control: true enables, false disables.
  virtual void ControlDisable(const char* _name, bool _dis);
  // True while the named control is enabled.
  virtual bool ControlIsDisabled(const char* _name);
  virtual void ControlGetState(const char* _name, menu_ret_c& _out);
  virtual void ControlSetState(const char* _name, const menu_ret_c* _ret);
  virtual void ControlSetState(const char* _name, float _value);
  virtual void ControlSetState(const char* _name, int _index);
  virtual void ControlSetState(const char* _name, const string_c& _text);
  virtual void ControlSetState(const char* _name, bool _flag);
  virtual float ControlGetFloat(const char* _name);
  virtual int ControlGetInt(const char* _name);
  virtual string_c ControlGetString(const char* _name);
  virtual bool ControlGetBool(const char* _name);
  // 0 fully shown, 1 fully faded: on every sub-menu and control.
  virtual void SetAlpha(float _fade);
  virtual void OnMouseMove(float _x, float _y, int _a, int _b);
  virtual void OnUnusedEvent1(int _value);
  virtual void OnMouseDown();
  virtual void OnMouseUp();
  virtual void OnClick();
  virtual void OnUnusedEvent2();
  virtual void OnUnusedEvent3();
  virtual void OnUnusedEvent4();
  virtual void OnUnusedEvent5();
  virtual void OnUnusedEvent6();
  virtual void OnUnusedEvent7();
  virtual void OnUnusedEvent8();
  virtual void OnUnusedEvent9();
  virtual void OnUnusedEvent10();
  virtual void OnKeyDown(int _key);
  virtual void OnKeyUp(int _key);
  virtual void OnUnusedEvent11(int _value);
  virtual void OnChar(int _key);

  const string_c& GetName() const { return name; }
  // The menu file it was loaded from ("" before Load): what a refusal of
  // the memory ceiling in its frames names.
  const string_c& GetPath() const { return path; }
  bool IsFullScreen() const { return full_screen; }
  const std::vector<std::unique_ptr<any_menu_control_c>>& GetControls() const { return controls; }
  const std::vector<string_c>& GetStringTable() const { return string_table; }
  tool_tip_c* GetToolTip() const { return tool_tip.get(); }
  // The chain of that name (case ignored), or null.
  dialog_chain_c* GetDialogChain(const char* _name) const;
  const std::vector<control_value_t>& GetSnapshot() const { return snapshot; }

private:
  // Both false for a command the menus do not know.
  bool ExecuteCommand(const script_loader_c& _line);
  bool CreateControl(const script_loader_c& _line);
  void ReadStringTable(const char* _path);
  // What the page's files declared so far, against the bounds above: kept
  // by the page, the menu a dialog chain loads counts into its page's.
  struct declared_t {
    size_t controls = 0;
    size_t string_lines = 0;
    size_t items = 0;
    size_t sub_menus = 0;
  };
  // Counts one more of what a line declares into the page's count; past
  // _most the line is refused.
  void Declare(size_t declared_t::*_count, size_t _most, const script_loader_c& _line, const char* _what);
  any_menu_control_c* FindControl(const char* _name) const;
  // The named control, or null after the box naming the failed operation.
  any_menu_control_c* ControlFor(const char* _name, const char* _operation);
  void UpdateToolTip(float _time);
  // The snapshot entry of the control, reset when there is none.
  menu_ret_c SnapshotOf(const char* _name);
  // Every sub-menu of every chain.
  template <typename action_t>
  void ForEachSubMenu(action_t&& _action) const {
    for (const auto& chain : chains)
      for (const auto& menu : chain->menus) _action(*menu);
  }
  // The event goes to the sub-menus, then to the controls; nothing while
  // hidden.
  template <typename menu_event_t, typename control_event_t>
  void Deliver(menu_event_t&& _to_menu, control_event_t&& _to_control) {
    if (hidden) return;
    ForEachSubMenu(_to_menu);
    last_input_time = now;
    for (const auto& control : controls) _to_control(*control);
  }

  string_c name;
  string_c path;
  // The page this menu belongs to: itself, or the menu whose dialog chain
  // loaded it.
  any_menu_c* page = this;
  declared_t declared;
  std::vector<std::unique_ptr<dialog_chain_c>> chains;
  bool full_screen = false;
  renderer_c* renderer;
  sound_system_c* sound_system;
  std::unique_ptr<script_loader_c> reader;
  // The reading of the file has told an unknown command.
  bool unknown_told = false;
  std::vector<std::unique_ptr<any_menu_control_c>> controls;
  std::vector<string_c> string_table;
  // Lines of earlier string tables: controls keep pointing at their
  // tool-tip texts after a later "StringTableFile" replaces the table.
  std::vector<std::vector<string_c>> retired_string_tables;
  std::unique_ptr<tool_tip_c> tool_tip;
  float cursor_x = 0.0f;
  float cursor_y = 0.0f;
  int mouse_a = 0;
  int mouse_b = 0;
  bool hidden = false;
  float last_input_time = 0.0f;
  float now = 0.0f;
  std::vector<control_value_t> snapshot;
};
