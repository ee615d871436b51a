/*
 * Runs a push button with a body scene, a text and an optional check box inside it. OnMouseMove
 * only stores the pointer; Process turns it into hover changes each frame. OnClick starts the
 * action from the hovered state, Process sets clicked once the action block has run its length,
 * and GetState reports that and returns the button to hovered or enabled. Render picks the text
 * style from the same state.
 */
#include "menu/button_control.h"

#include <algorithm>

#include "audio/sound_source.h"
#include "foundation/command.h"
#include "scene/font.h"

button_control_c::button_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                   sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  ProcessScript();
  // Disable(true) enables the check box, matching the button's own starting state.
  if (check_box != nullptr) check_box->Disable(true);
  state = control_enabled;
  enabled_block.Play(body.get(), last_process_time);
}

button_control_c::~button_control_c() = default;

void button_control_c::ReadStyle(const command_c& _line, text_style_t& _style)
{
  _style.color = _line.GetColor("Color");
  _style.offset_x = _line.GetFloat("DeltaX");
  _style.offset_y = _line.GetFloat("DeltaY");
}

void button_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    // Block lines are tried first; only hover and action carry a sound.
    if (ReadBlockLine(_line, {{"Disabled", &disabled_block},
                              {"Enabled", &enabled_block},
                              {"MouseOver", &mouse_over_block, &mouse_over_sound},
                              {"Action", &action_block, &action_sound}}))
      return;
    if (IsCommand(_line, "BodyFile")) {
      body = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "Charset")) {
      font = CreateFont(_line, 1);
    }
    else if (IsCommand(_line, "Enabled_Charset")) {
      ReadStyle(_line, enabled_style);
    }
    else if (IsCommand(_line, "MouseOver_Charset")) {
      ReadStyle(_line, mouse_over_style);
    }
    else if (IsCommand(_line, "Disabled_Charset")) {
      ReadStyle(_line, disabled_style);
    }
    else if (IsCommand(_line, "Action_Charset")) {
      ReadStyle(_line, action_style);
    }
    else if (IsCommand(_line, "FadeSize")) {
      fade_size = true;
    }
    else if (IsCommand(_line, "DeltaTextPos")) {
      text_offset_x = _line.GetFloat("x");
      text_offset_y = _line.GetFloat("y");
      // Switches Render from centring the text to placing it at this offset from the rectangle's
      // corner.
      text_placement = 1;
    }
    else if (IsCommand(_line, "CheckBoxControl")) {
      const float x = _line.GetFloat("x");
      const float y = _line.GetFloat("y");
      check_box = std::make_unique<check_box_control_c>(_line.GetParameter(1u), _line.GetParameter(2u), renderer,
                                                        sound_system, string_table);
      // Kept relative to the button's corner; Process adds the rectangle's position.
      check_box_offset_x = x;
      check_box_offset_y = y;
    }
  });
}

void button_control_c::Process(float _time)
{
  if (body != nullptr) {
    const float w = rectangle.GetWidth();
    const float h = rectangle.GetHeight();
    // The fade either dissolves the body at full size or, with FadeSize, shrinks it.
    if (!fade_size) {
      body->SetDissolve(fade);
      body->SetViewport(rectangle.x1, rectangle.y1, w, h);
      body->SetAspect(ViewportAspect(w, h));
    }
    else {
      const float d = fade;
      // Shrinks towards the centre: with x1 0.2, w 0.4 and fade 0.5, the viewport starts at 0.3
      // and is 0.2 wide, still centred on 0.4. The lower bound keeps the size above zero at fade
      // 1.
      body->SetViewport(rectangle.x1 + w * d * 0.5f, rectangle.y1 + h * d * 0.5f, std::max(w * (1.0f - d), 0.0051f),
                        std::max(h * (1.0f - d), 0.0051f));
      // Computed from the unshrunk size, so the aspect stays constant while the button shrinks.
      body->SetAspect(ViewportAspect(w * 4.0f, h * 3.0f));
    }
  }
  if (state != control_disabled)
    FollowHover(IsInside(pointer_x, pointer_y), _time, body.get(), mouse_over_sound.get(), mouse_over_block,
                enabled_block);
  // Pressed at 10 with an action of length 0.5, clicked becomes 1 from 10.5 on. The button stays
  // in the action state until GetState collects the click or Disable changes the state.
  if (state == control_action) clicked = action_block.GetLength() + last_press_time <= _time ? 1 : 0;
  last_process_time = _time;
  if (body != nullptr) {
    body->Advance(_time, true);
    body->Prepare();
  }
  if (check_box != nullptr) {
    // Repeated each frame so the check box follows the button when its rectangle changes.
    check_box->SetPosition(rectangle.x1 + check_box_offset_x, rectangle.y1 + check_box_offset_y);
    check_box->Process(_time);
  }
}

const button_control_c::text_style_t* button_control_c::CurrentStyle() const
{
  switch (state) {
  case control_disabled: return &disabled_style;
  case control_enabled: return &enabled_style;
  case control_mouse_over: return &mouse_over_style;
  case control_action: return &action_style;
  // Go-in and go-out have no style; Render then draws the body and check box without text.
  default: return nullptr;
  }
}

void button_control_c::Render()
{
  // A zero rectangle hides the whole button, check box included.
  if (rectangle.IsZero()) return;
  if (body != nullptr) body->Render();
  if (check_box != nullptr) check_box->Render();
  if (font == nullptr) return;
  const text_style_t* style = CurrentStyle();
  if (style == nullptr) return;
  float x = rectangle.x1 + text_offset_x;
  float y = rectangle.y1 + text_offset_y;
  if (text_placement == 0) {
    // With x1 0.2, width 0.4 and text width 0.1, the text starts at 0.35. The style's offset is
    // added afterwards in both placements.
    x = rectangle.x1 + (rectangle.GetWidth() - font->GetTextWidth(text.GetData())) * 0.5f;
    y = rectangle.y1 + (rectangle.GetHeight() - font->GetLineHeight()) * 0.5f;
  }
  font->Print(x + style->offset_x, y + style->offset_y, text.GetData(), ColorCode(style->color), fade, 0);
}

void button_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(action_sound.get(), _decibels);
  SetVolume(mouse_over_sound.get(), _decibels);
}

void button_control_c::Disable(bool _enable)
{
  // The check box is switched along with the button, so the two can't differ after this call.
  if (check_box != nullptr) check_box->Disable(_enable);
  if (_enable) {
    state = control_enabled;
    enabled_block.Play(body.get(), last_process_time);
  }
  else {
    state = control_disabled;
    disabled_block.Play(body.get(), last_process_time);
  }
}

bool button_control_c::IsDisabled()
{
  return state != control_disabled;
}

void button_control_c::GetState(menu_ret_c& _ret)
{
  // Not a pure query: collecting a finished click clears it and changes the state and the
  // animation.
  ReportClick(clicked, _ret, body.get(), mouse_over_block, enabled_block);
}

void button_control_c::SetState(const menu_ret_c*) {}

void button_control_c::OnMouseMove(float _x, float _y, int, int)
{
  // A button without an area drops the real position and parks the pointer at (-4, -4), so no old
  // position is left when it gets a rectangle again.
  if (rectangle.IsZero()) {
    pointer_x = -4.0f;
    pointer_y = -4.0f;
    return;
  }
  pointer_x = _x;
  pointer_y = _y;
}

void button_control_c::OnClick()
{
  // Requiring the hovered state ignores clicks on a disabled button and a second click while the
  // action is running.
  if (state != control_mouse_over) return;
  PlaySound(action_sound.get());
  // Process measures the end of the action from this time.
  last_press_time = last_process_time;
  state = control_action;
  action_block.Play(body.get(), last_process_time);
}

bool button_control_c::IsInside(float, float)
{
  // The arguments are ignored in favour of the stored pointer, so ReportClick can pass zeros.
  return rectangle.Contains(pointer_x, pointer_y);
}

option_button_control_c::~option_button_control_c() = default;

void option_button_control_c::Process(float _time)
{
  // Rebuilt each frame so that Render shows the current choice: label "Size" and choice "Big" give
  // "Size > Big", and no choice gives "Size > ".
  text = label + " > ";
  if (chosen != nullptr) text += chosen->GetText();
  button_control_c::Process(_time);
}
