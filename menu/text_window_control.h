#pragma once

#include <string>

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"

// A passive text area ("TextWindowControl"): text wrapped to the width of
// the rectangle less its margins, left-aligned or justified, scrolled by a
// fraction, over an optional body scene. It reacts to no input.
class text_window_control_c : public any_menu_control_c {
public:
  text_window_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                        sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~text_window_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void AddItem(const char* _item) override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnMouseDown() override;
  void OnClick() override;
  bool IsInside(float _x, float _y) override;

  // Replaces the rows by the file's text: the lines of a paragraph run
  // together, an empty line ends it. Lines longer than 2047 characters are
  // cut there. file_error_c when the file cannot be read, or when it holds
  // more than 1 MiB (refused before it is read).
  void LoadTextFile(const char* _path);
  // Wraps the text as it stands; replaces the rows unless _append. A null
  // text just clears the rows.
  void SetText(const char* _text, bool _append);
  // Fraction 0..1 of the rows above the window.
  void SetScrollPosition(float _fraction) { scroll = _fraction; }
  // More rows than fit; false without a font.
  bool NeedsScrolling() const;

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  // Each row ends in one terminator character that is not drawn.
  const std::vector<string_c>& GetRows() const { return rows; }

private:
  void ComputeInnerRectangle();
  // Breaks the text into rows at the last blank before the word that
  // overflows the available width, and appends them.
  void WrapIntoRows(std::string _text);
  int GetVisibleRows() const;
  void DrawRow(const string_c& _row, float _y) const;

  float scroll = 0.0f;
  menu_rect_t rectangle;
  menu_rect_t inner;
  std::unique_ptr<font_c> font;
  vector3_c text_color;
  std::unique_ptr<control_scene_c> body;
  std::vector<string_c> rows;
  bool justify = false;
  float justify_max_space = 0.0f;
  float left_margin = 0.0f;
  float right_margin = 0.0f;
  float up_margin = 0.0f;
  float down_margin = 0.0f;
  float line_spacing = 0.0f;
};
