#pragma once

#include <vector>

#include "foundation/vector.h"
#include "world/sound_params.h"

class sound_source_c;

// A sound that belongs to a moving object for as long as it lives (an
// engine, a rocket's flight): it follows the owner's position and velocity,
// starts a looping source when the camera comes strictly within the block's
// cut distance, optionally stops it when the camera leaves again, and varies
// volume and pitch along a curve of keys over a value in 0..1 the owner
// supplies.
//
// Owners call every frame SetPosition, SetVelocity, then Update with their
// curve value; Stop when they fall silent. The source comes from the engine
// services and stays until Release.
class sound_emitter_c {
public:
  sound_emitter_c(const sound_params_with_file_c& _params, const vector3_c& _offset);
  // Release.
  ~sound_emitter_c();
  sound_emitter_c(const sound_emitter_c&) = delete;
  sound_emitter_c& operator=(const sound_emitter_c&) = delete;

  void SetPosition(const vector3_c& _position);
  // The source gets the velocity times the block's Doppler factor.
  void SetVelocity(const vector3_c& _velocity);
  const sound_params_with_file_c& GetParams() const { return params; }

  // A key at _x in 0..1; ignored outside that range and after the first
  // Update.
  void AddKey(float _x, float _volume, float _pitch);
  // Finalises the keys on the first call; passes the curve to a playing
  // source, serves it, stops it beyond the cut distance (with a symmetrical
  // cut) and otherwise starts it when the camera is near.
  void Update(float _x);
  // Stops a source that exists; it stays for the next start.
  void Stop();
  // Stops and releases a source that exists; position, offset and velocity
  // then become zero.
  void Release();

  // The curve at _x (clamped to 0..1): the keys' volume added to the
  // block's, their pitch times the block's; the block's own values without
  // keys and at or beyond the last key.
  void EvaluateCurve(float _x, float& _volume, float& _pitch) const;
  const vector3_c& GetWorldPosition();
  sound_source_c* GetSource() const { return source; }

  struct key_t {
    float x;
    float volume;
    float pitch;
  };
  const std::vector<key_t>& GetKeys() const { return keys; }

private:
  void FinalizeKeys();
  void Start();
  bool IsSourcePlaying() const;
  bool IsCameraWithinCut();

  vector3_c position;
  vector3_c offset;
  vector3_c velocity;
  vector3_c world_position;
  bool dirty = false;
  sound_source_c* source = nullptr;
  sound_params_with_file_c params;
  std::vector<key_t> keys;
  bool keys_final = false;
};
