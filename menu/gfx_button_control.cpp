/*
 * Runs a button whose clickable shape is an object in a 3D scene. Input only stores the pointer or
 * starts an action; Process then ends finished transitions, updates hovering, times the click and
 * advances the scene for Render. The state field decides which of these steps apply, while the
 * enabled flag remembers what to return to after a go-in or go-out animation.
 */
#include "menu/gfx_button_control.h"

#include "audio/sound_source.h"
#include "foundation/command.h"

gfx_button_control_c::gfx_button_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                           sound_system_c* _sound_system,
                                           const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  // The script loads the body and the blocks, so it has to run before the enabled block can be
  // played on them.
  ProcessScript();
  state = control_enabled;
  enabled = true;
  enabled_block.Play(body.get(), 0.0f);
}

gfx_button_control_c::~gfx_button_control_c() = default;

void gfx_button_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"Disabled", &disabled_block},
                              {"Enabled", &enabled_block},
                              {"GoIn", &go_in_block},
                              {"GoOut", &go_out_block},
                              {"MouseOver", &mouse_over_block, &mouse_over_sound},
                              {"Action", &action_block, &action_sound}}))
      return;
    if (IsCommand(_line, "BodyFile"))
      body = LoadScene(_line, false);
    else if (IsCommand(_line, "ObjToRayTestName"))
      ray_test_name = _line.GetParameter(1u);
  });
}

void gfx_button_control_c::Render()
{
  if (body != nullptr) body->Render();
}

void gfx_button_control_c::Process(float _time)
{
  if (body != nullptr && state != control_disabled) {
    // A transition ends once more time than its block's length has passed: with length 0.5 and
    // start 2.0, the first Process later than 2.5 ends it. Disable then restores the enabled or
    // disabled state last asked for, since GoIn and GoOut leave that flag alone.
    if (state == control_go_in && go_in_block.GetLength() < _time - go_in_block.start_time)
      Disable(enabled);
    else if (state == control_go_out && go_out_block.GetLength() < _time - go_out_block.start_time)
      Disable(enabled);
    const int hover = FollowHover(IsInside(pointer_x, pointer_y), _time, body.get(), mouse_over_sound.get(),
                                  mouse_over_block, enabled_block);
    if (hover < 0) hover_start_time = _time;
  }
  // The click counts only when the action animation has run its length. A press at 3.0 with a
  // block of 0.4 gives 0 until 3.4 and 1 from then on.
  if (state == control_action) clicked = _time >= action_block.GetLength() + last_press_time ? 1 : 0;
  last_process_time = _time;
  if (body != nullptr) {
    body->Advance(_time, true);
    body->Prepare();
  }
}

void gfx_button_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(action_sound.get(), _decibels);
  SetVolume(mouse_over_sound.get(), _decibels);
}

void gfx_button_control_c::Disable(bool _enable)
{
  if (_enable) {
    enabled_block.Play(body.get(), 0.0f);
    state = control_enabled;
    enabled = true;
  }
  else {
    // Disabling again does not restart the disabled animation, but the flag is still written, so a
    // later transition ends in the right state.
    if (state != control_disabled) {
      disabled_block.Play(body.get(), 0.0f);
      state = control_disabled;
    }
    enabled = false;
  }
}

bool gfx_button_control_c::IsDisabled()
{
  return state != control_disabled;
}

void gfx_button_control_c::GetState(menu_ret_c& _ret)
{
  ReportClick(clicked, _ret, body.get(), mouse_over_block, enabled_block);
}

void gfx_button_control_c::SetState(const menu_ret_c*) {}

float gfx_button_control_c::GetGoOutTime()
{
  return go_out_block.GetLength();
}

float gfx_button_control_c::GetGoInTime()
{
  return go_in_block.GetLength();
}

void gfx_button_control_c::GoOut()
{
  any_menu_control_c::GoOut();
  go_out_block.Play(body.get(), last_process_time);
  state = control_go_out;
}

void gfx_button_control_c::GoIn()
{
  any_menu_control_c::GoIn();
  go_in_block.Play(body.get(), last_process_time);
  state = control_go_in;
}

void gfx_button_control_c::OnMouseMove(float _x, float _y, int, int)
{
  pointer_x = _x;
  pointer_y = _y;
}

void gfx_button_control_c::OnClick()
{
  // Only a hovered button accepts a click, so clicks during a transition, while disabled or during
  // a running action are ignored.
  if (state != control_mouse_over) return;
  PlaySound(action_sound.get());
  action_block.Play(body.get(), last_process_time);
  state = control_action;
  // A click carries no time of its own; the last Process time stands in for it, on the same clock
  // that Process compares against.
  last_press_time = last_process_time;
  hover_start_time = last_process_time;
}

bool gfx_button_control_c::IsInside(float, float)
{
  if (body == nullptr) return false;
  const char* hit = body->Pick(pointer_x, pointer_y);
  if (hit == nullptr) return false;
  return ray_test_name.GetLength() == 0 || ray_test_name == hit;
}
