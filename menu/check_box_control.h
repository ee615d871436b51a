#pragma once

#include "menu/any_menu_control.h"

// A box of two scenes (border and tick) with a caption beside it; a click
// switches it on or off ("CheckBoxControl"). Buttons also embed one as an
// indicator, placing it and processing it themselves.
class check_box_control_c : public any_menu_control_c {
public:
  check_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                      sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~check_box_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  // The flag is the box's state.
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnClick() override;
  // The stored pointer against the box and, for a caption right of the box,
  // the caption too (bounds included); the arguments are not read.
  bool IsInside(float _x, float _y) override;

  // Top left of the box in fractions of the display.
  void SetPosition(float _x, float _y) {
    x = _x;
    y = _y;
  }
  float GetX() const { return x; }
  float GetY() const { return y; }
  void SetText(const char* _text) { text = _text; }
  const string_c& GetText() const { return text; }
  bool IsOn() const { return on; }

private:
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  string_c text;
  std::unique_ptr<control_scene_c> border;
  std::unique_ptr<control_scene_c> check;
  control_animation_t border_disabled;
  control_animation_t border_enabled;
  control_animation_t border_mouse_over;
  control_animation_t check_disabled;
  control_animation_t check_on;
  control_animation_t check_off;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  bool on = false;
  std::unique_ptr<sound_source_c> mouse_over_sound;
  std::unique_ptr<sound_source_c> on_sound;
  std::unique_ptr<sound_source_c> off_sound;
  std::unique_ptr<font_c> font;
  vector3_c text_color;
  int text_placement = 0;
  float text_offset_x = 0.0f;
  float text_offset_y = 0.0f;
  bool inverse_render_order = false;
};
