#pragma once

#include <list>

#include "menu/any_menu_control.h"
#include "menu/check_box_control.h"
#include "menu/menu_rect.h"

// A push button ("ButtonControl"): a body scene in the button's rectangle,
// a caption styled per visual state, two sounds and optionally an embedded
// check box. A click plays the action animation first; once it has run
// through, GetState reports the click (index 2) exactly once.
class button_control_c : public any_menu_control_c {
public:
  button_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                   sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~button_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  // index 2 once after a click has played through, 1 while the action
  // animation runs, else 0; nothing else of the record is written.
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnClick() override;
  // The stored pointer in the rectangle, bounds included.
  bool IsInside(float _x, float _y) override;

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  // Width and height a tab control lays out with.
  void SetSize(float _w, float _h) {
    size_w = _w;
    size_h = _h;
  }
  float GetSizeW() const { return size_w; }
  float GetSizeH() const { return size_h; }
  void SetText(const char* _text) { text = _text; }
  const string_c& GetText() const { return text; }
  check_box_control_c* GetCheckBox() const { return check_box.get(); }
  control_scene_c* GetBody() const { return body.get(); }

protected:
  struct text_style_t {
    vector3_c color;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
  };

  void ReadStyle(const command_c& _line, text_style_t& _style);
  const text_style_t* CurrentStyle() const;

  int clicked = 0;
  string_c text;
  int text_placement = 0;
  float text_offset_x = 0.0f;
  float text_offset_y = 0.0f;
  std::unique_ptr<control_scene_c> body;
  control_animation_t disabled_block;
  control_animation_t enabled_block;
  control_animation_t mouse_over_block;
  control_animation_t action_block;
  menu_rect_t rectangle;
  float size_w = 0.0f;
  float size_h = 0.0f;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  bool fade_size = false;
  std::unique_ptr<font_c> font;
  text_style_t enabled_style;
  text_style_t mouse_over_style;
  text_style_t disabled_style;
  text_style_t action_style;
  std::unique_ptr<sound_source_c> mouse_over_sound;
  std::unique_ptr<sound_source_c> action_sound;
  float check_box_offset_x = 0.0f;
  float check_box_offset_y = 0.0f;
  std::unique_ptr<check_box_control_c> check_box;
};

// A button whose caption is its label, " > " and the caption of its chosen
// element; the tab control's option boards create and fill it.
class option_button_control_c : public button_control_c {
public:
  using button_control_c::button_control_c;
  ~option_button_control_c() override;

  void Process(float _time) override;

  bool changed = false;
  string_c label;
  // Each element has an embedded check box.
  std::list<std::unique_ptr<button_control_c>> elements;
  button_control_c* chosen = nullptr;
};
