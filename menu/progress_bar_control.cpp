/*
 * Shows a number as the pose of an animated scene. The constructor reads the scene and its two
 * animation blocks from the control file. SetState then stores a value, and Process turns it into
 * a moment of the animation instead of following the clock. Process and Render do nothing when the
 * file named no scene.
 */
#include "menu/progress_bar_control.h"

#include "foundation/command.h"

progress_bar_control_c::progress_bar_control_c(const char* _name, const char* _control_file,
                                               renderer_c* _renderer, sound_system_c* _sound_system,
                                               const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  // The script is read first because the scene and the block played below come from it.
  ProcessScript();
  state = control_enabled;
  bar_action.Play(bar.get(), 0.0f);
}

progress_bar_control_c::~progress_bar_control_c() = default;

void progress_bar_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"Bar_Disabled", &bar_disabled}, {"Bar_Action", &bar_action}})) return;
    if (IsCommand(_line, "BarFile")) bar = LoadScene(_line, true);
  });
}

void progress_bar_control_c::Render()
{
  if (bar != nullptr) bar->Render();
}

void progress_bar_control_c::Process(float)
{
  if (bar == nullptr) return;
  bar->SetViewport(rectangle.x1, rectangle.y1, rectangle.GetWidth(), rectangle.GetHeight());
  bar->SetAspect(ViewportAspect(rectangle.GetWidth(), rectangle.GetHeight()));
  bar->SetDissolve(fade);
  // The block was started at time 0, so the time given is an offset into it: with a length of 4
  // and a value of 0.25 the bar is advanced to 1.
  bar->Advance(bar_action.GetLength() * value, true);
  bar->Prepare();
}

void progress_bar_control_c::Disable(bool _enable)
{
  if (_enable) {
    state = control_enabled;
    bar_action.Play(bar.get(), 0.0f);
  }
  else {
    state = control_disabled;
    bar_disabled.Play(bar.get(), 0.0f);
  }
}

bool progress_bar_control_c::IsDisabled()
{
  // True means the bar is enabled.
  return state != control_disabled;
}

void progress_bar_control_c::GetState(menu_ret_c& _ret)
{
  _ret.Reset();
  _ret.value = value;
}

void progress_bar_control_c::SetState(const menu_ret_c* _ret)
{
  if (_ret != nullptr) value = _ret->value;
}

bool progress_bar_control_c::IsInside(float, float)
{
  return false;
}
