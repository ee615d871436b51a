#pragma once

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"
#include "menu/slider_control.h"

// The menus' drop-down choice ("ComboBoxControl"): a box showing the
// selected item; a click opens a list of up to "MaxItems" rows below the box
// (above it near the bottom of the display or with "ForceUp"), with a
// vertical slider named "Slider" beside it when there are more items; a
// click on a row selects it and closes the list. State control_action means
// the list is open. Its value: index the selected item (-1 none), text that
// item, flag whether a row click changed the selection since the last read.
class combo_box_control_c : public any_menu_control_c {
public:
  combo_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                      sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~combo_box_control_c() override;

  // Seconds over which the opened list fades in.
  static constexpr float open_fade_time = 0.35f;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  // Appends a copy.
  void AddItem(const char* _item) override;
  // Null removes every item and selects none; a name does nothing.
  void RemoveItem(const char* _item) override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  void GetState(menu_ret_c& _ret) override;
  // Selects the record's index as given.
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnMouseDown() override;
  void OnMouseUp() override;
  void OnClick() override;
  // The stored pointer in the box or in the open list (with the slider's
  // column when there is one), bounds included.
  bool IsInside(float _x, float _y) override;

  struct list_rect_t {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  };

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  const std::vector<string_c>& GetItems() const { return items; }
  int GetSelected() const { return selected; }
  bool IsOpen() const { return state == control_action; }
  const list_rect_t& GetListRectangle() const { return list; }
  int GetFirstRow() const { return first_row; }
  // Null when the control file names no "SliderFile".
  slider_control_c* GetSlider() const { return slider.get(); }

private:
  float GetLineHeight() const;
  int GetShownRows() const;
  bool HasSliderColumn() const;
  bool InList(bool _with_slider_column) const;
  void Close() { state = control_enabled; }

  bool force_up = false;
  bool changed = false;
  int first_row = 0;
  int max_items = 5;
  float left_margin = 0.0f;
  float right_margin = 0.0f;
  menu_rect_t rectangle;
  std::unique_ptr<control_scene_c> main_border;
  std::unique_ptr<control_scene_c> select_border;
  std::unique_ptr<control_scene_c> highlight;
  std::unique_ptr<control_scene_c> button_down;
  std::unique_ptr<font_c> font;
  vector3_c default_color;
  vector3_c selected_color;
  control_animation_t main_border_disabled;
  control_animation_t main_border_enabled;
  control_animation_t main_border_mouse_over;
  control_animation_t main_border_action;
  std::vector<string_c> items;
  int selected = 0;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  string_c slider_file;
  std::unique_ptr<slider_control_c> slider;
  list_rect_t list;
  float base_speed = 0.0f;
  std::unique_ptr<sound_source_c> mouse_over_sound;
  std::unique_ptr<sound_source_c> action_sound;
};
