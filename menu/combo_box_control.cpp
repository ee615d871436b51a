/*
 * Runs a drop-down choice as a small state machine. Process turns the stored pointer into the
 * hover state and, while the list is open, lays the list out; Render draws the box, works out the
 * first visible row from the slider and draws the rows. OnClick opens the list from the hover
 * state, or picks a row using the rectangle from Process and the first row from Render. Both must
 * therefore have run since the list opened for a click to hit the row the user sees. Positions and
 * sizes are fractions of the display, and rows are one font line high.
 */
#include "menu/combo_box_control.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_source.h"
#include "foundation/command.h"
#include "menu/clipped_text.h"
#include "scene/font.h"

combo_box_control_c::combo_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                         sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  ProcessScript();
  selected = 0;
  state = control_enabled;
  main_border_enabled.Play(main_border.get(), 0.0f);
}

combo_box_control_c::~combo_box_control_c() = default;

// Scenes, font and slider stay null when their command is absent, so later code tests each one
// before use.
void combo_box_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"MainBorder_Disabled", &main_border_disabled},
                              {"MainBorder_Enabled", &main_border_enabled},
                              {"MainBorder_MouseOver", &main_border_mouse_over, &mouse_over_sound},
                              {"MainBorder_Action", &main_border_action, &action_sound}}))
      return;
    if (IsCommand(_line, "MainBorderFile")) {
      main_border = LoadScene(_line, false);
    }
    else if (IsCommand(_line, "SelectBorderFile")) {
      select_border = LoadScene(_line, false);
    }
    else if (IsCommand(_line, "MarkFile")) {
      highlight = LoadScene(_line, false);
    }
    else if (IsCommand(_line, "ButtonDownFile")) {
      button_down = LoadScene(_line, false);
    }
    else if (IsCommand(_line, "LeftMargin")) {
      left_margin = _line.GetFloat(1u);
    }
    else if (IsCommand(_line, "RightMargin")) {
      right_margin = _line.GetFloat(1u);
    }
    else if (IsCommand(_line, "Charset")) {
      font = CreateFont(_line, 1);
    }
    else if (IsCommand(_line, "DefaultCharsetColor")) {
      default_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "SelectedCharsetColor")) {
      selected_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "MaxItems")) {
      max_items = _line.GetInt(1u);
    }
    else if (IsCommand(_line, "ForceUp")) {
      force_up = true;
    }
    else if (IsCommand(_line, "SliderFile")) {
      slider_file = _line.GetParameter(1u);
      slider = std::make_unique<slider_control_c>("Slider", slider_file.GetData(), renderer, sound_system,
                                                  string_table);
      // The speed from the slider's own file is kept here because Process overwrites the slider's
      // speed according to the number of items.
      base_speed = slider->GetSpeed();
    }
  });
}

float combo_box_control_c::GetLineHeight() const
{
  return font != nullptr ? font->GetLineHeight() : 0.0f;
}

// The lower bound of 0 keeps a negative "MaxItems" from producing a negative row count. With 3
// items and a maximum of 5 it gives 3, with 12 items it gives 5.
int combo_box_control_c::GetShownRows() const
{
  return std::max(std::min(static_cast<int>(items.size()), max_items), 0);
}

bool combo_box_control_c::HasSliderColumn() const
{
  return static_cast<int>(items.size()) >= max_items;
}

// The slider's column is one line height wide, matching the rectangle Process gives the slider.
// Callers pass false when only the rows themselves should count.
bool combo_box_control_c::InList(bool _with_slider_column) const
{
  const float right = list.x + list.w + (_with_slider_column ? GetLineHeight() : 0.0f);
  return pointer_x >= list.x && pointer_x <= right && pointer_y >= list.y && pointer_y <= list.y + list.h;
}

void combo_box_control_c::Process(float _time)
{
  last_process_time = _time;
  const float box_w = rectangle.GetWidth();
  const float box_h = rectangle.GetHeight();
  if (button_down != nullptr) {
    const float side = box_h * 0.5f;
    button_down->Advance(_time, true);
    button_down->SetDissolve(fade);
    button_down->SetViewport(rectangle.x2 - box_h * 0.25f - side, rectangle.y1 + (box_h - side) * 0.5f, side, side);
    button_down->SetAspect(1.0f);
    button_down->Prepare();
  }
  const int count = static_cast<int>(items.size());
  // The slider's full range covers the hidden rows, so its speed is divided by their number: 12
  // items with a maximum of 5 give a seventh of the base speed. The count test also keeps the
  // divisor above zero.
  if (slider != nullptr && count > max_items) slider->SetSpeed(base_speed / static_cast<float>(count - max_items));
  if (main_border != nullptr) {
    main_border->SetDissolve(fade);
    main_border->SetViewport(rectangle.x1, rectangle.y1, box_w, box_h);
    main_border->SetAspect(ViewportAspect(box_w, box_h));
  }
  // An open list is in neither of the two states tested here, so moving the pointer off the box
  // does not close it.
  if (state != control_disabled) {
    const bool inside = rectangle.Contains(pointer_x, pointer_y);
    if (inside && state == control_enabled) {
      PlaySound(mouse_over_sound.get());
      main_border_mouse_over.Play(main_border.get(), 0.0f);
      state = control_mouse_over;
      hover_start_time = _time;
    }
    else if (!inside && state == control_mouse_over) {
      main_border_enabled.Play(main_border.get(), 0.0f);
      state = control_enabled;
    }
  }
  const float h = GetLineHeight();
  if (state == control_action) {
    // The list is rebuilt from the box each time, so the widening and shifting below do not add up
    // from one call to the next.
    list = {rectangle.x1, rectangle.y2, box_w, h * static_cast<float>(GetShownRows())};
    if (font != nullptr) {
      for (const string_c& item : items) {
        const float width = font->GetTextWidth(item.GetData());
        // Widens the list to its longest item plus margins: a box 0.2 wide with margins of 0.01
        // and an item of 0.25 gives a list 0.27 wide.
        if (width >= list.w - left_margin - right_margin) list.w = width + left_margin + right_margin;
      }
    }
    // Flips the list above the box when it would pass the bottom of the display: a box from 0.85
    // to 0.9 with a list 0.15 high would end at 1.05, so the list starts at 0.7 instead.
    if (list.y + list.h > 1.0f || force_up) list.y = rectangle.y1 - list.h;
    // Moves the list left to stay on the display, leaving room for the slider's column when there
    // are enough items. At x 0.8 with width 0.27 and line height 0.03 the end would be 1.1, so x
    // becomes 0.7.
    if (count < max_items && list.x + list.w > 1.0f)
      list.x = 1.0f - list.w;
    else if (list.x + list.w + h > 1.0f)
      list.x = 1.0f - list.w - h;
    if (select_border != nullptr) {
      select_border->SetViewport(list.x, list.y, list.w, list.h);
      select_border->SetAspect(ViewportAspect(list.w, list.h));
    }
  }
  if (slider != nullptr)
    slider->SetRectangle({list.x + list.w, list.y, list.x + list.w + h,
                          list.y + h * static_cast<float>(std::max(max_items, 0))});
  // Time left of the opening fade. With a press at 10.0 and the time now 10.07, 0.28 of the 0.35
  // seconds remain and the ratio is 0.8; it falls from 1 to 0. The upper bound rules out times
  // before the press.
  const float opened = last_press_time + open_fade_time - _time;
  if (opened > 0.0f && opened <= open_fade_time) {
    const float r = opened / open_fade_time;
    const float dissolve = (1.0f - fade) * r;
    if (slider != nullptr) slider->SetAlpha(dissolve);
    if (select_border != nullptr) select_border->SetDissolve(dissolve);
  }
  else if (select_border != nullptr) {
    select_border->SetDissolve(fade);
  }
  // Runs after the speed, rectangle and alpha are set, so the slider works with the values of this
  // call.
  if (slider != nullptr) slider->Process(_time);
  if (select_border != nullptr) {
    select_border->Prepare();
    select_border->Advance(_time, true);
  }
  if (main_border != nullptr) {
    main_border->Advance(_time, true);
    main_border->Prepare();
  }
}

void combo_box_control_c::Render()
{
  if (main_border != nullptr) main_border->Render();
  if (button_down != nullptr) button_down->Render();
  const int count = static_cast<int>(items.size());
  // Without a font or a valid selection, drawing ends here, before the list, and first_row keeps
  // its last value.
  if (count == 0 || selected < 0 || selected >= count || font == nullptr) return;
  const float h = GetLineHeight();
  // The caption must stay inside the box and is shortened, while the rows below are printed in
  // full because the list was widened to hold them.
  const std::string shown = ShortenToWidth(*font, items[static_cast<size_t>(selected)].GetData(),
                                           rectangle.GetWidth() - left_margin - right_margin);
  font->Print(rectangle.x1 + left_margin, rectangle.y1 + rectangle.GetHeight() * 0.5f - h * 0.5f, shown.c_str(),
              ColorCode(default_color), fade, 0);

  // OnClick reads this value too, so it must match the rows drawn. With 12 items, a maximum of 5
  // and a slider value of 0.5, 0.5 * 7 + 0.5 = 4 makes item 4 the first row.
  first_row = 0;
  if (count >= max_items && slider != nullptr) {
    // The slider's value is not clamped by its SetState; keep the rows
    // inside the items.
    const float row = std::floor(slider->GetValue() * static_cast<float>(count - max_items) + 0.5f);
    first_row = static_cast<int>(std::clamp(row, 0.0f, static_cast<float>(count - max_items)));
  }
  if (state != control_action) return;

  if (select_border != nullptr) select_border->Render();
  float dissolve = fade;
  const float opened = last_press_time + open_fade_time - last_process_time;
  // Starts at 1 and falls to the menu's own fade: with a fade of 0.2 and half the time left, the
  // rows use 0.2 + 0.5 * 0.8 = 0.6.
  if (opened > 0.0f && opened <= open_fade_time) dissolve = fade + opened / open_fade_time * (1.0f - fade);
  const int rows = GetShownRows();
  for (int r = first_row; r < first_row + rows && r < count; ++r) {
    const float y = list.y + h * static_cast<float>(r - first_row);
    const bool under = pointer_x > list.x && pointer_x < list.x + list.w && pointer_y > y && pointer_y < y + h;
    const float x = list.x + left_margin;
    const char* text = items[static_cast<size_t>(r)].GetData();
    if (!under) {
      font->Print(x, y, text, ColorCode(default_color), dissolve, 0);
      continue;
    }
    font->Print(x, y, text, ColorCode(selected_color), dissolve, 0);
    if (highlight != nullptr) {
      // One highlight scene serves whichever row is under the pointer, so it is placed and
      // prepared here, where that row is known. It is drawn after the row's text and thus over it.
      highlight->SetViewport(list.x, y, list.w, h);
      highlight->SetAspect(ViewportAspect(list.w, h));
      highlight->Advance(last_process_time, true);
      highlight->Prepare();
      highlight->Render();
    }
  }
  if (slider != nullptr && count > max_items) slider->Render();
}

void combo_box_control_c::AddItem(const char* _item)
{
  items.emplace_back(_item);
}

// AddItem does not touch the selection, so after a refill it stays at -1 and no caption is drawn
// until a valid index is selected.
void combo_box_control_c::RemoveItem(const char* _item)
{
  if (_item != nullptr) return;
  items.clear();
  selected = -1;
}

void combo_box_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(action_sound.get(), _decibels);
  SetVolume(mouse_over_sound.get(), _decibels);
}

void combo_box_control_c::Disable(bool _enable)
{
  state = _enable ? control_enabled : control_disabled;
  (_enable ? main_border_enabled : main_border_disabled).Play(main_border.get(), 0.0f);
}

bool combo_box_control_c::IsDisabled()
{
  return state != control_disabled;
}

// Reading clears the change flag, so a second reader would miss the change. The text is filled in
// only for an index inside the items.
void combo_box_control_c::GetState(menu_ret_c& _ret)
{
  _ret.Reset();
  _ret.index = selected;
  _ret.flag = changed;
  changed = false;
  if (selected >= 0 && selected < static_cast<int>(items.size())) _ret.text = items[static_cast<size_t>(selected)];
}

// Does not raise the change flag, which is reserved for clicks on a row. The index is not checked
// here; Render and GetState check it before using it.
void combo_box_control_c::SetState(const menu_ret_c* _ret)
{
  if (_ret != nullptr) selected = _ret->index;
}

void combo_box_control_c::OnMouseMove(float _x, float _y, int _a, int _b)
{
  pointer_x = _x;
  pointer_y = _y;
  if (state == control_action && slider != nullptr) slider->OnMouseMove(_x, _y, _a, _b);
}

void combo_box_control_c::OnMouseDown()
{
  if (state != control_action) return;
  // A press outside both box and list dismisses the list. A press on the box is left to OnMouseUp,
  // which closes it.
  if (!InList(HasSliderColumn()) && !rectangle.Contains(pointer_x, pointer_y)) Close();
  if (slider != nullptr) slider->OnMouseDown();
}

void combo_box_control_c::OnMouseUp()
{
  if (state != control_action) return;
  // Closing sets the enabled state, so a click arriving before the next Process finds neither
  // hover nor open list and does not open it again.
  if (rectangle.Contains(pointer_x, pointer_y))
    Close();
  else if (slider != nullptr)
    slider->OnMouseUp();
}

void combo_box_control_c::OnClick()
{
  // Opening needs the hover state from Process. The press time set here starts the fade that
  // Process and Render compute.
  if (state == control_mouse_over) {
    PlaySound(action_sound.get());
    last_press_time = last_process_time;
    state = control_action;
    main_border_action.Play(main_border.get(), 0.0f);
    return;
  }
  if (state != control_action) return;
  const float h = GetLineHeight();
  // The slider's column is excluded so that a click there reaches the slider below. The height
  // test prevents a division by zero when there is no font.
  if (InList(false) && h > 0.0f) {
    PlaySound(action_sound.get());
    // The list's bottom edge belongs to it but is past its last row.
    const int last = first_row + GetShownRows() - 1;
    // With the list at 0.3, rows 0.03 high and first_row 4, a pointer at 0.37 gives 2.33 + 4, so
    // item 6. On the bottom edge of five rows the sum is 9, which is limited to 8.
    const int row = std::min(static_cast<int>(std::floor((pointer_y - list.y) / h + static_cast<float>(first_row))), last);
    if (row != selected) changed = true;
    selected = row;
    Close();
  }
  else if (slider != nullptr) {
    slider->OnClick();
  }
}

bool combo_box_control_c::IsInside(float, float)
{
  return rectangle.Contains(pointer_x, pointer_y) || InList(HasSliderColumn());
}
