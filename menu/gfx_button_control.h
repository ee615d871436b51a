#pragma once

#include "menu/any_menu_control.h"

// A button that is an object of a scene covering the display
// ("GfxButtonControl"): the pointer is inside when the pick ray through it
// hits the object named by "ObjToRayTestName" (any object when no name is
// given). Clicks are reported as by button_control_c.
class gfx_button_control_c : public any_menu_control_c {
public:
  gfx_button_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                       sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~gfx_button_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  float GetGoOutTime() override;
  float GetGoInTime() override;
  void GoOut() override;
  void GoIn() override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnClick() override;
  // A pick through the stored pointer; the arguments are not read. False
  // without a body.
  bool IsInside(float _x, float _y) override;

private:
  int clicked = 0;
  std::unique_ptr<control_scene_c> body;
  string_c ray_test_name;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  control_animation_t disabled_block;
  control_animation_t enabled_block;
  control_animation_t mouse_over_block;
  control_animation_t action_block;
  control_animation_t go_in_block;
  control_animation_t go_out_block;
  std::unique_ptr<sound_source_c> mouse_over_sound;
  std::unique_ptr<sound_source_c> action_sound;
  bool enabled = true;
};
