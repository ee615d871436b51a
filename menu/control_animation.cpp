/*
 * Starts a block's range on a scene; the loop number counts as on for any nonzero value.
 */
#include "menu/control_animation.h"

#include "menu/control_scene.h"

void control_animation_t::Play(control_scene_c* _scene, float _time)
{
  if (_scene != nullptr) _scene->SetPlayRange(_time, start, end, loop != 0);
  start_time = _time;
}
