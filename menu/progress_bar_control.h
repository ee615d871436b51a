#pragma once

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"

// A bar scene whose animation frame shows a value ("ProgressBarControl"):
// the bar stands at start + value × (end - start) of its action range. It
// takes no input.
class progress_bar_control_c : public any_menu_control_c {
public:
  progress_bar_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                         sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~progress_bar_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  // The value, not clamped.
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  bool IsInside(float _x, float _y) override;

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  float GetValue() const { return value; }

private:
  menu_rect_t rectangle;
  float value = 0.0f;
  std::unique_ptr<control_scene_c> bar;
  control_animation_t bar_disabled;
  control_animation_t bar_action;
};
