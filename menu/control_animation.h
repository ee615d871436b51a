#pragma once

class control_scene_c;

// One animation block of a control file: a range of the control's scene and
// the time at which it was last played. A cleared block is all zero.
struct control_animation_t {
  float start = 0.0f;
  float end = 0.0f;
  int loop = 0;
  float start_time = 0.0f;

  void Set(float _start, float _end, int _loop) {
    start = _start;
    end = _end;
    loop = _loop;
  }
  // Plays the range on the scene (when there is one) from the time on;
  // the block remembers the time in every case.
  void Play(control_scene_c* _scene, float _time);
  float GetLength() const { return end - start; }
};
