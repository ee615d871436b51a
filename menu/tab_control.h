#pragma once

#include <list>

#include "menu/any_menu_control.h"
#include "menu/button_control.h"
#include "menu/menu_rect.h"

// A fold-out command panel ("TabControl"). Closed it is a header (border
// scene, check scene, caption) that a click switches on or off. Open, the
// header moves up and the enabled order buttons and then the enabled option
// buttons unfold under it; clicking an option shows the options board over
// the header with that option's elements in two columns and a hide button.
// Choosing an element ticks its embedded check box alone and names it in the
// option's caption. Game screens enable orders and options and read clicks
// and choices through the operations below (names compare without case).
class tab_control_c : public any_menu_control_c {
public:
  tab_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                sound_system_c* _sound_system, const std::vector<string_c>* _string_table);
  ~tab_control_c() override;

  // Gap between the header and the orders, the orders and the options.
  static constexpr float stack_gap = 0.007f;
  // Order, option and element buttons one control file may declare: far
  // above a panel a player can read (a dozen), each a control with a file
  // of its own; a file past it is refused naming it and the line.
  static constexpr size_t most_buttons = 64;

  void Render() override;
  void Process(float _time) override;
  void ProcessScript() override;
  void SetSoundVolume(float _decibels) override;
  void Disable(bool _enable = true) override;
  bool IsDisabled() override;
  // flag: open.
  void GetState(menu_ret_c& _ret) override;
  void SetState(const menu_ret_c* _ret) override;
  void OnMouseMove(float _x, float _y, int _a, int _b) override;
  void OnClick() override;
  // The stored pointer in the header and everything folded out above it.
  bool IsInside(float _x, float _y) override;

  // Disables every order, option and element and the tab control.
  void DisableAll();
  void EnableOrder(const char* _order);
  void EnableOption(const char* _option);
  void EnableOptionElement(const char* _option, const char* _element);
  // True once after an element of the option was chosen.
  bool IsOptionChanged(const char* _option);
  // True once per click (the read takes the click from the order).
  bool IsOrderClicked(const char* _order);
  // Ticks the named element's check box alone and makes it the chosen
  // element; null clears the choice.
  void ChooseOptionElement(const char* _option, const char* _element);
  // The first element whose check box is ticked, or null.
  const char* GetChosenElement(const char* _option);

  struct box_t {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  };

  // The header's place ("x", "y", "w", "h" of the menu file).
  void SetBaseRectangle(float _x, float _y, float _w, float _h) { base = {_x, _y, _w, _h}; }
  void SetCaption(const char* _caption) { caption = _caption; }
  bool IsOpen() const { return open; }
  // The header as placed this frame.
  box_t GetHeader() const { return {current_x, current_y, current_w, current_h}; }
  const box_t& GetWholeRectangle() const { return whole; }
  button_control_c* FindOrder(const char* _name) const;
  option_button_control_c* FindOption(const char* _name) const;
  option_button_control_c* GetOpenOption() const { return open_option; }
  button_control_c* GetBoard() const { return board.get(); }
  button_control_c* GetHideButton() const { return hide_button.get(); }

private:
  // The button of a "ButtonControl"-like line: name, file, either rectangle
  // form (the size only from "x", "y", "w", "h"), optional "tooltiptext"
  // and "text".
  template <typename button_t>
  std::unique_ptr<button_t> CreateButton(const command_c& _line, bool _text_is_label);
  static button_control_c* FindElement(const option_button_control_c& _option, const char* _name);
  static void TickElements(option_button_control_c& _option, const button_control_c* _chosen);
  void HideFoldedControls();
  void LayOutBoard(float _stack_height);
  void PlaceScene(control_scene_c* _scene);
  // Counts a button the line declares; past most_buttons the line is
  // refused.
  void DeclareButton();

  float current_x = 0.0f;
  float current_y = 0.0f;
  string_c caption;
  std::unique_ptr<control_scene_c> border;
  std::unique_ptr<control_scene_c> check;
  control_animation_t border_disabled;
  control_animation_t border_enabled;
  control_animation_t border_mouse_over;
  control_animation_t check_disabled;
  control_animation_t check_on;
  control_animation_t check_off;
  float current_w = 0.0f;
  float current_h = 0.0f;
  box_t base;
  box_t whole;
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  bool open = false;
  std::unique_ptr<sound_source_c> mouse_over_sound;
  std::unique_ptr<sound_source_c> on_sound;
  std::unique_ptr<sound_source_c> off_sound;
  std::unique_ptr<font_c> font;
  vector3_c caption_color;
  std::unique_ptr<button_control_c> board;
  std::list<std::unique_ptr<button_control_c>> orders;
  std::list<std::unique_ptr<option_button_control_c>> options;
  option_button_control_c* open_option = nullptr;
  std::unique_ptr<button_control_c> hide_button;
  size_t buttons_declared = 0;
};
