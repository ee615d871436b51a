/*
 * Plays a wave from a buffer that holds all of it. Both constructors let the base classes load or
 * copy the wave and then size the buffer from it. Copying also carries over the other source's
 * sound settings and play position, but does not start the copy playing.
 */
#include "audio/dsound/dsound_static_source.h"

#include "platform/audio3d/audio3d_device.h"

dsound_static_source_c::dsound_static_source_c(dsound_sound_system_c* _system, const char* _path, int _flags)
    : sound_source_c(_system, _flags), static_source_c(_system, _path, _flags),
      dsound_buffer_c(_system, _path, false) {
  SetUpBuffer(*GetWave().GetFormat(), GetWave().GetSize());
}

dsound_static_source_c::dsound_static_source_c(const dsound_static_source_c& _other)
    : sound_source_c(_other), static_source_c(_other), dsound_buffer_c(_other) {
  SetUpBuffer(*GetWave().GetFormat(), GetWave().GetSize());
  const audio3d_voice_c* from = _other.GetBuffer();
  audio3d_voice_c* to = GetBuffer();
  if (from == nullptr) return;
  // The frequency is taken from the device because the source stores none. Volume and pan go
  // through the setters so that the stored levels match the device.
  if (GetDescriptionFlags() & dsound_caps_frequency) to->SetFrequency(from->GetFrequency());
  if (GetDescriptionFlags() & dsound_caps_volume) SetVolume(float(_other.GetVolumeSetting()) / 100.0f);
  if (GetDescriptionFlags() & dsound_caps_pan) SetPan(float(_other.GetPanSetting()) / 100.0f);
  uint32 position = 0;
  if (const_cast<audio3d_voice_c*>(from)->GetPlayPosition(&position) == audio3d_ok) to->SetPlayPosition(position);
  if (Has3d() && from->IsPositional()) {
    to->SetDistances(from->GetMinimumDistance(), from->GetMaximumDistance(), from->GetMuteBeyondMax());
    to->SetPosition(from->GetPosition());
    to->SetVelocity(from->GetVelocity());
  }
}

dsound_static_source_c::~dsound_static_source_c() = default;

sound_source_c* dsound_static_source_c::Clone() const {
  return new dsound_static_source_c(*this);
}

bool dsound_static_source_c::SetLoop(bool _loop) {
  if (((GetPlayFlags() & dsound_play_looping) != 0) == _loop) return true;
  SetLooping(_loop);
  // The device is told about looping only when play starts, so a playing buffer is stopped and
  // started again.
  if (IsPlaying()) {
    Stop();
    Play();
  }
  return true;
}
