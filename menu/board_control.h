#pragma once

#include "menu/any_menu_control.h"

// A decorative scene of a menu ("BoardControl"): it plays its go-in and
// go-out animations and otherwise its enabled one; it takes no input and
// cannot be disabled.
class board_control_c : public any_menu_control_c {
public:
  board_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                  sound_system_c* _sound_system, const std::vector<string_c>* _string_table);

  // Replaces the body by the scene file, depth test off, enabled animation
  // playing from time 0.
  void SetBody(const char* _scene_file);

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  float GetGoOutTime() override;
  float GetGoInTime() override;
  void GoOut() override;
  void GoIn() override;
  bool IsInside(float _x, float _y) override;

  control_scene_c* GetBody() const { return body.get(); }

private:
  control_animation_t enabled_block;
  control_animation_t go_in_block;
  control_animation_t go_out_block;
  std::unique_ptr<control_scene_c> body;
};
