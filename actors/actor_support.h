#pragma once

#include "foundation/vector.h"

class null_object_c;

// When an actor that lives only while someone looks was last in view and
// last near the camera. An actor counts as seen exactly when its model was
// not culled at the last frame (the model's clip flags are non-zero).
struct sighting_t {
  float last_seen_time = 0.0f;
  float last_near_time = 0.0f;

  void Reset(float _time) { last_seen_time = last_near_time = _time; }
  // Records the frame at level time _time: seen when the model passed the
  // last culling, near when _distance is at most _near_distance.
  void Record(float _time, const null_object_c* _model, float _distance, float _near_distance);
  // Out of view, or far, for longer than the delay.
  bool IsIdle(float _time, float _delay) const
  {
    return last_seen_time + _delay < _time || last_near_time + _delay < _time;
  }
};

// The distance from the game camera's scene camera to the point; 0 while
// the level has no camera.
float GetCameraDistance(const vector3_c& _point);

// Where the distance lies between the start and the end of a distance
// fade: 0 at the start, 1 at the end, beyond them below 0 or above 1. An
// empty range is a step at its end.
float GetFadeShare(float _distance, float _start, float _end);

// A model loaded through the engine services back out of the world: out of
// the world scene, released to the engine services (deleted without them)
// and the pointer null. Nothing for null.
void DropModel(null_object_c*& _model);
template <typename model_t> void DropModel(model_t*& _model)
{
  null_object_c* model = _model;
  DropModel(model);
  _model = nullptr;
}
