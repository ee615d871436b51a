#pragma once

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"
#include "menu/slider_control.h"

// A bordered list of text rows, optionally in columns separated by "|",
// scrolled by a vertical slider it owns under the name "Slider"
// ("ListBoxControl"). A click selects a row, shown by a highlight scene.
// Its value: index the selected row (-1 none), text that row, flag whether
// the selection changed since the last read.
class list_box_control_c : public any_menu_control_c {
public:
  list_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                     sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~list_box_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  // Appends a copy.
  void AddItem(const char* _item) override;
  // Non-null: removes the selected item; null: removes every item. Either
  // way nothing is selected afterwards.
  void RemoveItem(const char* _item) override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  void GetState(menu_ret_c& _ret) override;
  // A text selects the first item equal to it (case ignored; no match keeps
  // the selection); an empty text selects the index.
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnMouseDown() override;
  void OnMouseUp() override;
  void OnClick() override;
  bool IsInside(float _x, float _y) override;

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  const std::vector<string_c>& GetItems() const { return items; }
  int GetSelected() const { return selected; }
  int GetFirstRow() const { return first_row; }
  int GetVisibleRows() const { return visible_rows; }
  // Null when the control file names no "SliderFile".
  slider_control_c* GetSlider() const { return slider.get(); }

private:
  float GetLineHeight() const;
  bool IsSelectedVisible() const;
  // Draws the text between u and v, shortened with "..." to fit.
  void DrawClipped(const char* _text, float _u, float _v, float _y, const vector3_c& _color) const;

  bool changed = false;
  int columns_count = 1;
  std::vector<float> column_spaces{0.0f};
  int visible_rows = 0;
  int first_row = 0;
  float left_margin = 0.0f;
  float right_margin = 0.0f;
  float up_margin = 0.0f;
  float down_margin = 0.0f;
  menu_rect_t rectangle;
  menu_rect_t border_rectangle;
  menu_rect_t slider_rectangle;
  std::unique_ptr<control_scene_c> border;
  std::unique_ptr<control_scene_c> highlight;
  std::unique_ptr<font_c> font;
  vector3_c default_color;
  vector3_c selected_color;
  control_animation_t disabled_block;
  control_animation_t enabled_block;
  std::vector<string_c> items;
  int selected = -1;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  string_c slider_file;
  std::unique_ptr<slider_control_c> slider;
  float base_speed = 0.0f;
  std::unique_ptr<sound_source_c> enabled_sound;
};
