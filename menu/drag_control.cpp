/*
 * Runs two linked menu controls: an item that animates a scene inside its rectangle, and a square
 * that holds non-owning pointers to items. OnMouseMove stores the pointer position, Process uses
 * it for hovering and then places and advances the scene, and Render draws the scene only while
 * the item has no square. SetSquare keeps both ends of the link in step, and each destructor
 * clears the link held by the other side.
 */
#include "menu/drag_control.h"

#include <algorithm>

#include "foundation/command.h"

drag_item_control_c::drag_item_control_c(const char* _name, const char* _control_file, renderer_c* _renderer,
                                         sound_system_c* _sound_system, const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, _control_file, _renderer, _sound_system, _string_table)
{
  ProcessScript();
}

drag_item_control_c::~drag_item_control_c()
{
  SetSquare(nullptr);
}

void drag_item_control_c::ProcessScript()
{
  ReadControlFile([this](const command_c& _line) {
    if (ReadBlockLine(_line, {{"Disabled", &disabled_block},
                              {"Enabled", &enabled_block},
                              {"MouseOver", &mouse_over_block},
                              {"Action", &action_block}}))
      return;
    if (IsCommand(_line, "BodyFile"))
      body = LoadScene(_line, true);
    else if (IsCommand(_line, "FadeSize"))
      fade_size = true;
  });
}

void drag_item_control_c::Render()
{
  if (square != nullptr || body == nullptr) return;
  body->Render();
}

void drag_item_control_c::Process(float _time)
{
  if (body != nullptr) {
    const float w = rectangle.GetWidth();
    const float h = rectangle.GetHeight();
    // Fading either dissolves the scene at full size or, with "FadeSize", shrinks it around its
    // centre. With x1 0.2, width 0.4 and fade 0.5 the viewport starts at 0.3 and is 0.2 wide, so
    // the centre stays at 0.4. The lower bound keeps the size above zero when fade reaches 1.
    if (!fade_size) {
      body->SetDissolve(fade);
      body->SetViewport(rectangle.x1, rectangle.y1, w, h);
    }
    else {
      const float d = fade;
      body->SetViewport(rectangle.x1 + w * d * 0.5f, rectangle.y1 + h * d * 0.5f, std::max(w * (1.0f - d), 0.0051f),
                        std::max(h * (1.0f - d), 0.0051f));
    }
    body->SetAspect(ViewportAspect(w, h));
  }
  // Hovering is settled before Advance, so an animation started here already shows in this frame.
  FollowHover(rectangle.Contains(pointer_x, pointer_y), _time, body.get(), nullptr, mouse_over_block, enabled_block);
  if (body != nullptr) {
    body->Advance(_time, true);
    body->Prepare();
  }
  last_process_time = _time;
}

void drag_item_control_c::SetSoundVolume(float) {}

void drag_item_control_c::Disable(bool _enable)
{
  // True enables the item and false disables it. No time is passed in, so the block starts at the
  // time of the last Process.
  if (_enable) {
    state = control_enabled;
    enabled_block.Play(body.get(), last_process_time);
  }
  else {
    state = control_disabled;
    disabled_block.Play(body.get(), last_process_time);
  }
}

bool drag_item_control_c::IsDisabled()
{
  return false;
}

void drag_item_control_c::GetState(menu_ret_c&) {}

void drag_item_control_c::SetState(const menu_ret_c*) {}

void drag_item_control_c::OnMouseMove(float _x, float _y, int, int)
{
  pointer_x = _x;
  pointer_y = _y;
}

bool drag_item_control_c::IsInside(float, float)
{
  return rectangle.Contains(pointer_x, pointer_y);
}

void drag_item_control_c::SetSquare(drag_square_control_c* _square)
{
  // The old square must forget the item before the pointer changes, or it would keep a pointer
  // that dangles once the item is destroyed. Setting the same square again leaves one entry, moved
  // to the end of its list.
  if (square != nullptr) {
    std::vector<drag_item_control_c*>& listed = square->items;
    listed.erase(std::remove(listed.begin(), listed.end(), this), listed.end());
  }
  square = _square;
  if (square != nullptr) square->items.push_back(this);
}

drag_square_control_c::drag_square_control_c(const char* _name, renderer_c* _renderer,
                                             sound_system_c* _sound_system,
                                             const std::vector<string_c>* _string_table)
    : any_menu_control_c(_name, nullptr, _renderer, _sound_system, _string_table)
{
}

drag_square_control_c::~drag_square_control_c()
{
  // The pointers are cleared directly because SetSquare would erase from the list this loop is
  // walking.
  for (drag_item_control_c* item : items) item->square = nullptr;
}

void drag_square_control_c::Render() {}
void drag_square_control_c::Process(float) {}
void drag_square_control_c::ProcessScript() {}
void drag_square_control_c::SetSoundVolume(float) {}
void drag_square_control_c::Disable(bool) {}

bool drag_square_control_c::IsDisabled()
{
  return false;
}

void drag_square_control_c::GetState(menu_ret_c&) {}
void drag_square_control_c::SetState(const menu_ret_c*) {}

void drag_square_control_c::OnMouseMove(float _x, float _y, int, int)
{
  pointer_x = _x;
  pointer_y = _y;
}

bool drag_square_control_c::IsInside(float, float)
{
  return rectangle.Contains(pointer_x, pointer_y);
}
