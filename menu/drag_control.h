#pragma once

#include <vector>

#include "menu/any_menu_control.h"
#include "menu/menu_rect.h"

class drag_square_control_c;

// An item meant to be placed into a square ("DragItemControl"): a body scene
// with hover animations. It does not move with the pointer; it only reacts
// to hovering. While it belongs to a square it draws nothing.
class drag_item_control_c : public any_menu_control_c {
public:
  drag_item_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                      sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~drag_item_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  // Always false.
  bool IsDisabled() override;
  // Writes nothing.
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  bool IsInside(float _x, float _y) override;

  // Links the item to the square (null: to none) and lists it there. The
  // menu keeps owning the item: the square only refers to it, and the link
  // is dropped on both sides when either goes away.
  void SetSquare(drag_square_control_c* _square);
  drag_square_control_c* GetSquare() const { return square; }

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }

private:
  friend class drag_square_control_c;

  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  menu_rect_t rectangle;
  drag_square_control_c* square = nullptr;
  std::unique_ptr<control_scene_c> body;
  control_animation_t disabled_block;
  control_animation_t enabled_block;
  control_animation_t mouse_over_block;
  control_animation_t action_block;
  bool fade_size = false;
};

// A bare rectangle that can hold drag items ("DragSquareControl"); it has no
// control file and only tracks the pointer.
class drag_square_control_c : public any_menu_control_c {
public:
  drag_square_control_c(const char* _name, renderer_c* _renderer, sound_system_c* _sound_system,
                        const std::vector<string_c>* _string_table);
  ~drag_square_control_c() override;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  // Always false.
  bool IsDisabled() override;
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  bool IsInside(float _x, float _y) override;

  void SetRectangle(const menu_rect_t& _rectangle) { rectangle = _rectangle; }
  const menu_rect_t& GetRectangle() const { return rectangle; }
  const std::vector<drag_item_control_c*>& GetItems() const { return items; }

private:
  friend class drag_item_control_c;

  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  menu_rect_t rectangle;
  std::vector<drag_item_control_c*> items;
};
