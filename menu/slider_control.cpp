/*
 * Turns the pointer and the mouse button into a value, by way of two arrow boxes and a bar box.
 * OnMouseMove and OnMouseDown just record what happened; Process lays the boxes out, steps the
 * arrows through their states and moves the value. OnMouseUp then adds whatever a short click
 * still lacks. The mouse handlers test the boxes of the last Process, so until the first one has
 * run the boxes have no size. The value in turn picks the moment at which the bar scene stands.
 */
#include "menu/slider_control.h"

#include <algorithm>

#include "audio/sound_source.h"
#include "foundation/command.h"

namespace {

float Clamp01(float _value)
{
  // The negated test sends NaN to 0 along with the negative values.
  if (!(_value > 0.0f)) return 0.0f;
  return std::min(_value, 1.0f);
}

// The pointer's place along the bar; an empty bar gives 0 rather than a
// division by zero.
float Along(float _pointer, float _origin, float _extent)
{
  // The extent is negative when the rectangle is too short for its two arrows. Otherwise a pointer
  // at 30 on a bar from 10 with an extent of 80 gives 0.25, and one dragged past an end gives that
  // end.
  if (!(_extent > 0.0f)) return 0.0f;
  return Clamp01((_pointer - _origin) / _extent);
}

// A click on an arrow moves the value at least as far as holding it this
// long does: a press and its release that come in one frame (a touchpad's
// tap) would otherwise move it not at all, as no frame saw the arrow held.
constexpr float click_hold_time = 0.1f;

} // namespace

slider_control_c::slider_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                   sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : slider_control_c(_name, _control_file, _renderer, _sound_system, _string_table, false)
{
}

// The direction is set before Initialize runs, since ProcessScript already chooses the arrows'
// keys by it. An override in the derived class could not do this: a virtual call made during
// construction does not reach it.
slider_control_c::slider_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                   sound_system_c* _sound_system, const std::vector<string_c>* _string_table,
                                   bool _horizontal)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table), horizontal(_horizontal)
{
  Initialize();
}

slider_control_c::~slider_control_c() = default;

slider_horizontal_control_c::slider_horizontal_control_c(const char* _name, const char* _control_file,
                                                         renderer_c* _renderer, sound_system_c* _sound_system,
                                                         const std::vector<string_c>* _string_table)
    : slider_control_c(_name, _control_file, _renderer, _sound_system, _string_table, true)
{
}

void slider_control_c::Initialize()
{
  // Must come first, as the scenes and blocks played below are read here.
  ProcessScript();
  value = 0.0f;
  last_time = 0.0f;
  // The button is 1 while held down and 2 while up.
  button = 2;
  first_state = arrow_enabled;
  second_state = arrow_enabled;
  state = control_enabled;
  first_enabled.Play(first_arrow.get(), 0.0f);
  second_enabled.Play(second_arrow.get(), 0.0f);
  bar_action.Play(bar.get(), 0.0f);
}

void slider_control_c::ProcessScript()
{
  const char* first_key = horizontal ? "ArrowRightFile" : "ArrowUpFile";
  const char* second_key = horizontal ? "ArrowLeftFile" : "ArrowDownFile";
  ReadControlFile([&](const command_c& _line) {
    // A line belonging to a block goes no further. The arrow blocks are read for the first arrow
    // and copied to the second after the last line, so their order in the file does not matter.
    if (ReadBlockLine(_line, {{"Arrow_Disabled", &first_disabled},
                              {"Arrow_Enabled", &first_enabled},
                              {"Arrow_MouseOver", &first_mouse_over, &mouse_over_sound},
                              {"Arrow_Action", &first_action, &action_sound},
                              {"Bar_Disabled", &bar_disabled},
                              {"Bar_Action", &bar_action}}))
      return;
    if (IsCommand(_line, first_key)) {
      first_arrow = LoadScene(_line, true);
    }
    else if (IsCommand(_line, second_key)) {
      second_arrow = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "BarFile")) {
      bar = LoadScene(_line, true);
    }
    else if (IsCommand(_line, "Speed")) {
      speed = _line.GetFloat(1u);
    }
  });
  // Both arrows show the same blocks.
  second_disabled = first_disabled;
  second_enabled = first_enabled;
  second_mouse_over = first_mouse_over;
  second_action = first_action;
}

void slider_control_c::Place(control_scene_c* _scene, const box_t& _box, float _fade)
{
  // A scene the control file did not name is passed over, which lets LayOut place all three
  // without testing them.
  if (_scene == nullptr) return;
  _scene->SetDissolve(_fade);
  _scene->SetViewport(_box.x, _box.y, _box.w, _box.h);
  _scene->SetAspect(ViewportAspect(_box.w, _box.h));
}

void slider_control_c::LayOut()
{
  // The arrows are squares as wide as the slider's narrow side and the bar takes what is left. A
  // vertical slider 20 wide and 100 tall has a 20 by 20 arrow at each end and a bar of 60 between
  // them. Lying down, the first arrow is at the right end.
  const menu_rect_t& r = rectangle;
  if (!horizontal) {
    const float s = r.GetWidth();
    first_box = {r.x1, r.y1, s, s};
    second_box = {r.x1, r.y2 - s, s, s};
    bar_box = {r.x1, r.y1 + s, s, r.GetHeight() - 2.0f * s};
  }
  else {
    const float s = r.GetHeight();
    first_box = {r.x2 - s, r.y1, s, s};
    second_box = {r.x1, r.y1, s, s};
    bar_box = {r.x1 + s, r.y1, r.GetWidth() - 2.0f * s, s};
  }
  Place(first_arrow.get(), first_box, fade);
  Place(second_arrow.get(), second_box, fade);
  Place(bar.get(), bar_box, fade);
}

void slider_control_c::Process(float _time)
{
  LayOut();
  // The first call measures from 0, but that long step moves nothing: an arrow becomes pressed
  // further down, after the test that would have moved the value.
  const float dt = _time - last_time;
  // Which way each arrow moves the value.
  const float first_direction = horizontal ? 1.0f : -1.0f;
  // Along counts a vertical bar from its top, where the first arrow sits, so that arrow lowers the
  // value; a horizontal bar counts from the left and its first arrow, on the right, raises it.
  const float second_direction = -first_direction;

  if (state != control_disabled) {
    if (!IsInside(pointer_x, pointer_y)) {
      state = control_enabled;
    }
    else if (state != control_mouse_over) {
      state = control_mouse_over;
      // Taken on entry only, so a pointer that stays inside keeps its starting time.
      hover_start_time = _time;
    }
  }
  if (first_state != arrow_disabled) {
    const bool inside = first_box.Contains(pointer_x, pointer_y);
    if (inside && first_state == arrow_enabled) {
      PlaySound(mouse_over_sound.get());
      first_state = arrow_over;
      first_mouse_over.Play(first_arrow.get(), 0.0f);
    }
    else if (!inside && first_state == arrow_over) {
      // Only an arrow that is merely hovered goes back here. A pressed first arrow stays pressed
      // when the pointer slides off; the movement below tests its box and resumes when the pointer
      // returns.
      first_enabled.Play(first_arrow.get(), 0.0f);
      first_state = arrow_enabled;
    }
  }
  if (second_state != arrow_disabled) {
    const bool inside = second_box.Contains(pointer_x, pointer_y);
    if (inside && second_state == arrow_enabled) {
      PlaySound(mouse_over_sound.get());
      second_mouse_over.Play(second_arrow.get(), 0.0f);
      second_state = arrow_over;
    }
    else if (!inside && (second_state == arrow_over || second_state == arrow_pressed)) {
      // The second arrow drops its press when the pointer leaves. Coming back with the button
      // still held, it passes through over and pressed again, with both sounds.
      second_enabled.Play(second_arrow.get(), 0.0f);
      second_state = arrow_enabled;
    }
  }
  // Once begun in the bar, a drag follows the pointer anywhere until the button is released.
  // Disable sets both arrows together, so the first one's state stands for the whole slider.
  if (first_state != arrow_disabled && button == 1 && (bar_box.Contains(pointer_x, pointer_y) || dragging)) {
    dragging = true;
    value = horizontal ? Along(pointer_x, bar_box.x, bar_box.w) : Along(pointer_y, bar_box.y, bar_box.h);
  }
  // Movement is tested before the press, so an arrow first moves the value in the frame after the
  // one that pressed it. No box test is needed, because a pointer outside has already ended the
  // press above.
  if (second_state == arrow_pressed && button == 1) {
    value = Clamp01(value + dt * speed * second_direction);
    // Counts the distance asked for, even where the value is held at 0 or 1. At speed 0.5, a frame
    // of 0.02 s adds 0.01.
    click_travel += dt * speed;
  }
  if (second_state == arrow_over && button == 1) {
    PlaySound(action_sound.get());
    second_action.Play(second_arrow.get(), 0.0f);
    second_state = arrow_pressed;
  }
  if (first_box.Contains(pointer_x, pointer_y) && first_state == arrow_pressed && button == 1) {
    value = Clamp01(value + dt * speed * first_direction);
    click_travel += dt * speed;
  }
  if (first_state == arrow_over && button == 1) {
    PlaySound(action_sound.get());
    first_action.Play(first_arrow.get(), 0.0f);
    first_state = arrow_pressed;
  }
  if (bar != nullptr) {
    // The bar's time comes from the value, the arrows' from the clock: with a Bar_Action of length
    // 2, a value of 0.75 stands at 1.5.
    bar->Advance(bar_action.GetLength() * value, true);
    bar->Prepare();
  }
  for (control_scene_c* arrow : {first_arrow.get(), second_arrow.get()}) {
    if (arrow == nullptr) continue;
    arrow->Advance(_time, true);
    arrow->Prepare();
  }
  last_time = _time;
}

void slider_control_c::Render()
{
  if (bar != nullptr) bar->Render();
  if (first_arrow != nullptr) first_arrow->Render();
  if (second_arrow != nullptr) second_arrow->Render();
}

void slider_control_c::SetSoundVolume(float _decibels)
{
  SetVolume(action_sound.get(), _decibels);
  SetVolume(mouse_over_sound.get(), _decibels);
}

void slider_control_c::Disable(bool _enable)
{
  // True enables and false disables, for the slider and both arrows at once.
  if (_enable) {
    first_state = second_state = arrow_enabled;
    state = control_enabled;
    first_enabled.Play(first_arrow.get(), 0.0f);
    second_enabled.Play(second_arrow.get(), 0.0f);
    bar_action.Play(bar.get(), 0.0f);
  }
  else {
    first_state = second_state = arrow_disabled;
    state = control_disabled;
    first_disabled.Play(first_arrow.get(), 0.0f);
    second_disabled.Play(second_arrow.get(), 0.0f);
    bar_disabled.Play(bar.get(), 0.0f);
  }
}

bool slider_control_c::IsDisabled()
{
  return state != control_disabled;
}

void slider_control_c::GetState(menu_ret_c& _ret)
{
  _ret.Reset();
  _ret.value = value;
}

void slider_control_c::SetState(const menu_ret_c* _ret)
{
  if (_ret != nullptr) value = _ret->value;
}

void slider_control_c::OnMouseMove(float _x, float _y, int, int)
{
  pointer_x = _x;
  pointer_y = _y;
}

void slider_control_c::OnMouseDown()
{
  // A press outside the slider is ignored, so dragging in from elsewhere neither moves the bar nor
  // presses an arrow.
  if (!IsInside(pointer_x, pointer_y)) return;
  button = 1;
  click_travel = 0.0f;
  clicked_arrow = 0;
  if (first_state != arrow_disabled && first_box.Contains(pointer_x, pointer_y))
    clicked_arrow = 1;
  else if (second_state != arrow_disabled && second_box.Contains(pointer_x, pointer_y))
    clicked_arrow = 2;
}

void slider_control_c::Release(int& _arrow_state, const box_t& _box, control_scene_c* _scene,
                               control_animation_t& _mouse_over, control_animation_t& _enabled)
{
  // An arrow that no frame saw pressed keeps its state and its animation.
  if (_arrow_state != arrow_pressed) return;
  if (_box.Contains(pointer_x, pointer_y)) {
    _arrow_state = arrow_over;
    _mouse_over.Play(_scene, 0.0f);
  }
  else {
    _arrow_state = arrow_enabled;
    _enabled.Play(_scene, 0.0f);
  }
}

void slider_control_c::OnMouseUp()
{
  // Released on the arrow it was pressed on: the click's step, less what
  // the frames it was held moved already.
  const box_t& clicked_box = clicked_arrow == 1 ? first_box : second_box;
  // With no arrow clicked, both of these refer to the second one, and the test for 0 below keeps
  // them from being used.
  const int clicked_state = clicked_arrow == 1 ? first_state : second_state;
  if (button == 1 && clicked_arrow != 0 && clicked_state != arrow_disabled &&
      clicked_box.Contains(pointer_x, pointer_y)) {
    // At speed 1 a click is worth 0.1. If the frames already moved 0.03, the remaining 0.07 is
    // added; after a hold of 0.2 s the step is negative and nothing is added.
    const float step = click_hold_time * speed - click_travel;
    // Positive for the right arrow of a horizontal slider and the down arrow of a vertical one.
    const float direction = (clicked_arrow == 1) == horizontal ? 1.0f : -1.0f;
    if (step > 0.0f) value = Clamp01(value + step * direction);
    // Pressed and released before a frame saw it, the arrow sounds here.
    if (clicked_state != arrow_pressed) PlaySound(action_sound.get());
  }
  clicked_arrow = 0;
  button = 2;
  dragging = false;
  Release(second_state, second_box, second_arrow.get(), second_mouse_over, second_enabled);
  Release(first_state, first_box, first_arrow.get(), first_mouse_over, first_enabled);
}

bool slider_control_c::IsInside(float, float)
{
  // The arguments are ignored in favour of the position OnMouseMove stored last.
  return rectangle.Contains(pointer_x, pointer_y);
}
