#pragma once

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"

// The text box a menu shows next to the cursor over a control with a
// tool-tip text. The menu drives it itself (Update, Render); it is not one
// of the menu's controls and takes no input.
class tool_tip_c : public any_menu_control_c {
public:
  tool_tip_c(const char* _control_file, renderer_c* _renderer, sound_system_c* _sound_system,
             const std::vector<string_c>* _string_table);
  ~tool_tip_c() override;

  // Places the box at the cursor plus the offset, kept inside the display.
  // A null text hides the tool tip.
  void Update(float _time, float _cursor_x, float _cursor_y, const char* _text);
  void Render() override;
  void ProcessScript() override;

  // 0 opaque, 1 invisible; the menu sets it before Update.
  void SetDissolve(float _dissolve) { dissolve = _dissolve; }
  float GetDissolve() const { return dissolve; }
  float GetFadeInTime() const { return fade_in_time; }
  float GetDelay() const { return delay; }
  // The text's corner after Update (the box less its 0.01 border).
  const menu_rect_t& GetBox() const { return box; }

private:
  float fade_in_time = 0.0f;
  float delay = 0.0f;
  std::unique_ptr<control_scene_c> body;
  std::unique_ptr<font_c> font;
  vector3_c text_color;
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  const char* text = nullptr;
  float dissolve = 0.5f;
  menu_rect_t box;
};
