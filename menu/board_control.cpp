/*
 * Shows a scene that runs through go-in, enabled and go-out animations. GoIn and GoOut start a
 * block and set the state; Process watches the block's length and falls back to the enabled block,
 * then advances the body that Render draws.
 */
#include "menu/board_control.h"

#include "foundation/command.h"

board_control_c::board_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                 sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  // Must run before the enabled block is played, as it fills both the block and the body.
  ProcessScript();
  state = control_enabled;
  enabled_block.Play(body.get(), 0.0f);
}

void board_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"GoIn", &go_in_block}, {"GoOut", &go_out_block}, {"Enabled", &enabled_block}}))
      return;
    if (IsCommand(_line, "BodyFile")) body = LoadScene(_line, false);
  });
}

void board_control_c::SetBody(const char* _scene_file)
{
  // Frees the old scene before loading the next; if the load throws, the board has no body, which
  // Render and Process check for.
  body.reset();
  body = LoadControlScene(_scene_file, renderer);
  body->SetDepthTest(false);
  enabled_block.Play(body.get(), 0.0f);
}

void board_control_c::Render()
{
  if (body != nullptr) body->Render();
}

void board_control_c::Process(float _time)
{
  // With start time 10 and length 2, the block still plays at 12 and gives way at 12.1.
  if (state == control_go_in && _time - go_in_block.start_time > go_in_block.GetLength()) {
    enabled_block.Play(body.get(), _time);
    state = control_enabled;
  }
  else if (state == control_go_out && _time - go_out_block.start_time > go_out_block.GetLength()) {
    enabled_block.Play(body.get(), _time);
    state = control_enabled;
  }
  if (body != nullptr) {
    body->Advance(_time, true);
    body->Prepare();
  }
}

void board_control_c::Disable(bool)
{
  // The argument is ignored: either value cuts a running transition short and returns to enabled.
  enabled_block.Play(body.get(), 0.0f);
  state = control_enabled;
}

bool board_control_c::IsDisabled()
{
  return true;
}

void board_control_c::GetState(menu_ret_c&) {}

void board_control_c::SetState(const menu_ret_c*) {}

float board_control_c::GetGoOutTime()
{
  return go_out_block.GetLength();
}

float board_control_c::GetGoInTime()
{
  return go_in_block.GetLength();
}

void board_control_c::GoOut()
{
  // The base version only resets the hover, so block and state are set here.
  any_menu_control_c::GoOut();
  go_out_block.Play(body.get(), last_process_time);
  state = control_go_out;
}

void board_control_c::GoIn()
{
  any_menu_control_c::GoIn();
  go_in_block.Play(body.get(), last_process_time);
  state = control_go_in;
}

bool board_control_c::IsInside(float, float)
{
  return false;
}
