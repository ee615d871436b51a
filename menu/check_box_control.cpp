/*
 * Draws a box of two scenes with a caption and keeps its on/off value. The control file supplies
 * scenes, animation blocks, sounds and font. Mouse moves merely store the pointer; Process then
 * tests it against the box to follow the hover, places both scenes and prepares them for Render. A
 * click therefore depends on the state left by an earlier Process, not on the pointer at that
 * moment.
 */
#include "menu/check_box_control.h"

#include "audio/sound_source.h"
#include "foundation/command.h"
#include "menu/menu_rect.h"
#include "scene/font.h"

check_box_control_c::check_box_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                         sound_system_c* _sound_system,
                                         const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  // The control file has to be read before the Play calls below; earlier, there would be no scene
  // to play on and the blocks would still be all zero.
  ProcessScript();
  state = control_enabled;
  border_enabled.Play(border.get(), last_process_time);
  (on ? check_on : check_off).Play(check.get(), last_process_time);
}

check_box_control_c::~check_box_control_c() = default;

// A command absent from the control file leaves its scene or font null, which is why Process,
// Render and IsInside test for null before use.
void check_box_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"Border_Disabled", &border_disabled},
                              {"Border_Enabled", &border_enabled},
                              {"Check_Disabled", &check_disabled},
                              {"Border_MouseOver", &border_mouse_over, &mouse_over_sound},
                              {"Check_ON", &check_on, &on_sound},
                              {"Check_OFF", &check_off, &off_sound}}))
      return;
    if (IsCommand(_line, "BorderFile")) {
      border = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "CheckFile")) {
      check = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "Charset")) {
      font = CreateFont(_line, 1);
    }
    else if (IsCommand(_line, "CharsetColor")) {
      text_color = _line.GetColor(1u);
    }
    else if (IsCommand(_line, "Size")) {
      w = _line.GetFloat("x");
      h = _line.GetFloat("y");
    }
    else if (IsCommand(_line, "DeltaTextPos")) {
      text_offset_x = _line.GetFloat("x");
      text_offset_y = _line.GetFloat("y");
      // An explicit offset switches the caption from its automatic place right of the box to one
      // relative to the top left corner, and takes it out of the clickable area.
      text_placement = 1;
    }
    else if (IsCommand(_line, "InverseRenderOrder")) {
      inverse_render_order = true;
    }
  });
}

void check_box_control_c::Process(float _time)
{
  for (control_scene_c* scene : {check.get(), border.get()}) {
    if (scene == nullptr) continue;
    scene->SetDissolve(fade);
    scene->SetViewport(x, y, w, h);
    scene->SetAspect(ViewportAspect(w, h));
  }
  // Uses the pointer stored by the last OnMouseMove, so the hover also reacts when the box itself
  // is moved under a resting mouse.
  FollowHover(IsInside(pointer_x, pointer_y), _time, border.get(), mouse_over_sound.get(), border_mouse_over,
              border_enabled);
  for (control_scene_c* scene : {border.get(), check.get()}) {
    if (scene == nullptr) continue;
    scene->Advance(_time, true);
    scene->Prepare();
  }
}

void check_box_control_c::Render()
{
  // The second scene is drawn over the first: by default the tick covers the border, and with the
  // inverse order the border covers the tick.
  control_scene_c* first = inverse_render_order ? check.get() : border.get();
  control_scene_c* second = inverse_render_order ? border.get() : check.get();
  if (first != nullptr) first->Render();
  if (second != nullptr) second->Render();
  if (font == nullptr) return;
  float text_x = x + text_offset_x;
  float text_y = y + text_offset_y;
  // The caption starts at the right edge of the box, centred on its height: with y 0.4, h 0.06 and
  // a line height of 0.02 it is printed at 0.4 + 0.03 - 0.01 = 0.42.
  if (text_placement == 0) {
    text_x = x + w;
    text_y = y + h * 0.5f - font->GetLineHeight() * 0.5f;
  }
  const float dissolve = state == control_disabled ? fade * 0.5f : fade;
  font->Print(text_x, text_y, text.GetData(), ColorCode(text_color), dissolve, 0);
}

void check_box_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(on_sound.get(), _decibels);
  SetVolume(off_sound.get(), _decibels);
  SetVolume(mouse_over_sound.get(), _decibels);
}

// The on value is left alone in both directions, so a ticked box shows its tick again once it
// returns to the enabled state.
void check_box_control_c::Disable(bool _enable)
{
  if (_enable) {
    state = control_enabled;
    border_enabled.Play(border.get(), last_process_time);
    (on ? check_on : check_off).Play(check.get(), last_process_time);
  }
  else {
    state = control_disabled;
    border_disabled.Play(border.get(), last_process_time);
    check_disabled.Play(check.get(), last_process_time);
  }
}

bool check_box_control_c::IsDisabled()
{
  return state != control_disabled;
}

void check_box_control_c::GetState(menu_ret_c& _ret)
{
  _ret.Reset();
  _ret.flag = on;
}

// Sets the value without a sound, unlike a click; a null record changes nothing.
void check_box_control_c::SetState(const menu_ret_c* _ret)
{
  if (_ret == nullptr) return;
  on = _ret->flag;
  (on && state != control_disabled ? check_on : check_off).Play(check.get(), last_process_time);
}

void check_box_control_c::OnMouseMove(float _x, float _y, int, int)
{
  pointer_x = _x;
  pointer_y = _y;
}

void check_box_control_c::OnClick()
{
  // Only the mouse-over state accepts a click, so a disabled box ignores it, and so does one whose
  // hover Process has not yet picked up.
  if (state != control_mouse_over) return;
  if (on) {
    PlaySound(off_sound.get());
    check_off.Play(check.get(), last_process_time);
    on = false;
  }
  else {
    PlaySound(on_sound.get());
    check_on.Play(check.get(), last_process_time);
    on = true;
  }
}

bool check_box_control_c::IsInside(float, float)
{
  // With x 0.1, w 0.03 and a caption 0.12 wide, the area reaches to 0.25, so clicking the words
  // works like clicking the box.
  float right = x + w;
  if (text_placement == 0 && font != nullptr) right += font->GetTextWidth(text.GetData());
  return pointer_x >= x && pointer_x <= right && pointer_y >= y && pointer_y <= y + h;
}
