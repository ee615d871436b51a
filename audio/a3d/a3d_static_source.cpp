/*
 * Joins the wave held by static_source_c to a voice of a3d_buffer_c. Both constructors size the
 * voice by the wave, and CreateBuffer fills it.
 */
#include "audio/a3d/a3d_static_source.h"

a3d_static_source_c::a3d_static_source_c(a3d_sound_system_c* _system, const char* _path, int _flags)
    : sound_source_c(_system, _flags), static_source_c(_system, _path, _flags), a3d_buffer_c(_system, _path, false) {
  CreateBuffer(*GetWave().GetFormat(), GetWave().GetSize());
}

a3d_static_source_c::a3d_static_source_c(const a3d_static_source_c& _other)
    : sound_source_c(_other), static_source_c(_other), a3d_buffer_c(_other) {
  CreateBuffer(*GetWave().GetFormat(), GetWave().GetSize());
  // Has to follow CreateBuffer, as without a voice nothing would be copied.
  CopySettings(_other);
}

a3d_static_source_c::~a3d_static_source_c() = default;

sound_source_c* a3d_static_source_c::Clone() const {
  return new a3d_static_source_c(*this);
}

bool a3d_static_source_c::SetLoop(bool _loop) {
  if (loop == _loop) return true;
  loop = _loop;
  // The voice takes the loop setting only when Play starts it.
  if (IsPlaying()) {
    Stop();
    Play();
  }
  return true;
}
