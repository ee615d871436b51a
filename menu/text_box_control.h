#pragma once

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"

// The menus' one-line text entry ("TextBoxControl"): a body scene, a text in
// one font and colour and, while it is being edited (state control_action),
// a blinking cursor character. A click starts editing; typed characters are
// filtered by the allowed classes and the maximum length; Return ends
// editing and clamps a number typed as text between the minimum and the
// maximum when either is set. Keys arrive as Windows virtual-key codes, each
// press first as OnKeyDown and then as OnChar with the same code.
class text_box_control_c : public any_menu_control_c {
public:
  text_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                     sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~text_box_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  // text: the text; index: the last key or character code, which the read
  // clears.
  void GetState(menu_ret_c& _ret) override;
  // Takes the record's text; a cursor past the new end moves to the end.
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnMouseDown() override;
  void OnClick() override;
  void OnKeyDown(int _key) override;
  void OnChar(int _code) override;
  // The stored pointer in the rectangle, bounds included.
  bool IsInside(float _x, float _y) override;

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  // The initial text; the cursor goes to its end.
  void SetText(const char* _text);
  const string_c& GetText() const { return text; }
  int GetCursor() const { return cursor; }
  float GetCursorDissolve() const { return cursor_dissolve; }
  bool IsEditing() const { return state == control_action; }

private:
  bool AcceptsAnything() const { return allow_numbers || allow_letters || allow_other || allow_space; }
  bool IsAllowed(int _code) const;
  // The text as a number between the minimum and the maximum, when either
  // is set.
  void Clamp();
  // The text that fits the box: with scroll text, its first characters are
  // dropped until it does.
  string_c GetShownText() const;
  void StopEditing();

  bool scroll_text = false;
  int last_key = 0;
  menu_rect_t rectangle;
  string_c text;
  bool click_keeps_text = false;
  int minimum = 0;
  int maximum = 0;
  std::unique_ptr<control_scene_c> body;
  std::unique_ptr<font_c> font;
  vector3_c text_color;
  control_animation_t disabled_block;
  control_animation_t enabled_block;
  control_animation_t mouse_over_block;
  control_animation_t action_block;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  float left_margin = 0.0f;
  bool allow_numbers = false;
  bool allow_letters = false;
  bool allow_other = false;
  bool allow_space = false;
  int maximum_length = 0;
  string_c cursor_character{"|"};
  vector3_c cursor_color;
  int cursor = 0;
  float cursor_dissolve = 0.0f;
  std::unique_ptr<sound_source_c> mouse_over_sound;
  std::unique_ptr<sound_source_c> action_sound;
};
