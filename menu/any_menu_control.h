#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory_ceiling.h"
#include "foundation/reading_place.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "menu/control_animation.h"
#include "menu/control_scene.h"
#include "menu/menu_ret.h"

class command_c;
class font_c;
class renderer_c;
class script_loader_c;
class sound_source_c;
class sound_system_c;

enum control_state_e : int {
  control_disabled = 0,
  control_enabled = 1,
  control_mouse_over = 2,
  control_action = 3,  // pressed, or holding the keyboard focus
  control_go_in = 4,
  control_go_out = 5,
};

// The base of every menu control: what all of them share and the virtual
// operations through which a menu drives them. A slot that a control kind
// does not provide reports the misuse (ShowMenuMessage) and answers the
// base result.
//
// Disable and IsDisabled keep their names but mean enable and is-enabled:
// Disable(true) enables the control, Disable(false) disables it, and
// IsDisabled is true while the control is not disabled.
class any_menu_control_c {
public:
  // Opens the control-file reader when a path is given; the kind's own
  // constructor then reads the file (ProcessScript). _string_table is the
  // owning menu's string table, which outlives the control (may be null).
  any_menu_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                     sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  any_menu_control_c(const any_menu_control_c&) = delete;
  any_menu_control_c& operator=(const any_menu_control_c&) = delete;
  virtual ~any_menu_control_c();

  virtual void Render();
  virtual void Process(float _time);
  virtual void ProcessScript();
  virtual void AddItem(const char* _item);
  virtual void RemoveItem(const char* _item);
  virtual void SetSoundVolume(float _decibels);
  virtual void Disable(bool _enable = true);
  virtual bool IsDisabled();
  virtual void GetState(menu_ret_c& _ret);
  virtual void SetState(const menu_ret_c* _ret);
  virtual float GetGoOutTime();
  virtual float GetGoInTime();
  // Drop any hover (OnMouseMove(-1, -1, 0, 0)) and take the hover start time.
  virtual void GoOut();
  virtual void GoIn();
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
  virtual bool IsInside(float _x, float _y);

  const string_c& GetName() const { return name; }
  control_state_e GetControlState() const { return state; }
  float GetFade() const { return fade; }
  // The menu stores the frame time here before it calls Process.
  void SetLastProcessTime(float _time) { last_process_time = _time; }
  float GetLastProcessTime() const { return last_process_time; }
  float GetLastPressTime() const { return last_press_time; }
  // The menu's tool-tip timing reads and restarts it.
  float GetHoverStartTime() const { return hover_start_time; }
  void SetHoverStartTime(float _time) { hover_start_time = _time; }
  // Points into the menu's string table (null: none).
  const char* GetToolTipText() const { return tool_tip_text; }
  void SetToolTipText(const char* _text) { tool_tip_text = _text; }
  // The string-table line, or null for an index outside the table.
  const char* GetStringTableLine(int _index) const;

protected:
  // Reads every command of the control file into _handle and closes the
  // file; nothing without a file. What the lines built counts against the
  // memory ceiling as the file ends, and a refusal names the file; what a
  // command builds (a font, a scene) is named by the file the command came
  // from; an error of a command names the file and its line.
  template <typename handler_t>
  void ReadControlFile(handler_t&& _handle) {
    if (reader == nullptr) return;
    ReadHoldingFile(GetControlFilePath(), [&] {
      reading_place_c::scope_c reading(nullptr);
      while (NextCommand(reading)) RunCommand([&] { _handle(CurrentCommand()); });
    });
    CloseControlFile();
  }

  static bool IsCommand(const command_c& _line, const char* _name);
  // "BodyFile"-like lines: the scene named by positional parameter 1, depth
  // test off, and with the flag the near and far clip distances 1 and 1000.
  std::unique_ptr<control_scene_c> LoadScene(const command_c& _line, bool _set_clip_planes) const;
  // "Charset": "name", "height", "bold", "italic", "underline", "strikeout".
  // A font the renderer cannot make (a height not above 0 or too large, a
  // face it lacks, more fonts than it holds) refuses the line of the
  // control file (file_error_c naming the file and the line).
  std::unique_ptr<font_c> CreateFont(const command_c& _line, int _quality) const;
  // Refuses the line of the control file, while it is read (RefuseMenuLine).
  [[noreturn]] void RefuseLine(const std::string& _what) const;
  // "start", "end", "loop", all required.
  static void ReadBlock(const command_c& _line, control_animation_t& _block);
  // An animation-block line of a control file: its key word, its block and,
  // for blocks that carry one, the sound of its optional "sound" parameter.
  struct block_key_t {
    const char* key;
    control_animation_t* block;
    std::unique_ptr<sound_source_c>* sound = nullptr;
  };
  // Reads the line into the block its key word names; false when it names
  // none of them.
  bool ReadBlockLine(const command_c& _line, std::initializer_list<block_key_t> _keys) const;
  // The optional "sound" of a block line, with volume control, when there
  // is a sound system.
  std::unique_ptr<sound_source_c> CreateBlockSound(const command_c& _line) const;
  static void PlaySound(sound_source_c* _sound);
  static void SetVolume(sound_source_c* _sound, float _decibels);
  // The hover of the clickable controls, when not disabled: the pointer
  // inside an enabled control plays the hover block from the last process
  // time and the hover sound, and takes the hover start time; the pointer
  // outside a hovered control plays the enabled block. 1 entered, -1 left,
  // 0 no change.
  int FollowHover(bool _inside, float _time, control_scene_c* _scene, sound_source_c* _sound,
                  control_animation_t& _mouse_over, control_animation_t& _enabled);
  // The click report of the push buttons: index 2 once the action has played
  // through (back to hover or enabled at once, blocks from time 0), else 1
  // during the action and 0 otherwise.
  void ReportClick(int& _clicked, menu_ret_c& _ret, control_scene_c* _scene, control_animation_t& _mouse_over,
                   control_animation_t& _enabled);
  // 0xRRGGBB of a colour in 0..1.
  static uint32 ColorCode(const vector3_c& _color);

  string_c name;
  control_state_e state = control_enabled;
  float hover_start_time = 0.0f;
  renderer_c* renderer;
  sound_system_c* sound_system;
  float fade = 0.0f;
  float last_process_time = 0.0f;
  float last_press_time = -10000000.0f;
  const std::vector<string_c>* string_table;
  const char* tool_tip_text = nullptr;

private:
  const char* GetControlFilePath() const;
  // The next command of the control file, the scope naming its file.
  bool NextCommand(reading_place_c::scope_c& _reading);
  const command_c& CurrentCommand() const;
  // Runs the work of the current command (the reader's RunCommand).
  void RunCommand(const std::function<void()>& _run) const;
  void CloseControlFile();

  std::unique_ptr<script_loader_c> reader;
};
