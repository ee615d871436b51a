#pragma once

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"

// A value from 0 to 1 shown as a bar between two arrow buttons
// ("SliderControl", vertical). Dragging in the bar sets the value from the
// pointer; holding an arrow moves it at the speed per second, and a click
// on it, however quick, moves it at least a tenth of that. The first arrow
// is the up arrow (lowers the value), the second the down arrow.
class slider_control_c : public any_menu_control_c {
public:
  slider_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                   sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~slider_control_c() override;

  // Arrow and bar states.
  enum arrow_state_e : int { arrow_disabled = 0, arrow_enabled = 1, arrow_over = 2, arrow_pressed = 3 };

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  void GetState(menu_ret_c& _ret) override;
  // The value as given, not clamped.
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnMouseDown() override;
  void OnMouseUp() override;
  bool IsInside(float _x, float _y) override;

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  float GetValue() const { return value; }
  void SetValue(float _value) { value = _value; }
  float GetSpeed() const { return speed; }
  void SetSpeed(float _speed) { speed = _speed; }
  int GetFirstArrowState() const { return first_state; }
  int GetSecondArrowState() const { return second_state; }
  bool IsDragging() const { return dragging; }

protected:
  // The horizontal kind: the arrows' file keys and the direction differ.
  slider_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                   sound_system_c* _sound_system, const std::vector<string_c>* _string_table, bool _horizontal);

private:
  struct box_t {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    bool Contains(float _x, float _y) const { return _x >= x && _x <= x + w && _y >= y && _y <= y + h; }
  };

  void Initialize();
  void LayOut();
  static void Place(control_scene_c* _scene, const box_t& _box, float _fade);
  // Pressed arrow released: over it again when the pointer is in it.
  void Release(int& _arrow_state, const box_t& _box, control_scene_c* _scene, control_animation_t& _mouse_over,
               control_animation_t& _enabled);

  bool horizontal;
  menu_rect_t rectangle;
  box_t first_box;
  box_t second_box;
  box_t bar_box;
  float value = 0.0f;
  float speed = 0.0f;
  float last_time = 0.0f;
  std::unique_ptr<control_scene_c> first_arrow;
  std::unique_ptr<control_scene_c> second_arrow;
  std::unique_ptr<control_scene_c> bar;
  control_animation_t first_disabled, first_enabled, first_mouse_over, first_action;
  control_animation_t second_disabled, second_enabled, second_mouse_over, second_action;
  control_animation_t bar_disabled, bar_action;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  int button = 2;
  bool dragging = false;
  // The arrow the held button went down on (1 first, 2 second, 0 none),
  // and how far holding it has moved the value since.
  int clicked_arrow = 0;
  float click_travel = 0.0f;
  int first_state = arrow_enabled;
  int second_state = arrow_enabled;
  std::unique_ptr<sound_source_c> mouse_over_sound;
  std::unique_ptr<sound_source_c> action_sound;
};

// The horizontal twin ("SliderHorizontalControl"): the first arrow is the
// right arrow (raises the value), the second the left arrow.
class slider_horizontal_control_c : public slider_control_c {
public:
  slider_horizontal_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                              sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
};
