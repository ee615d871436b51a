#pragma once

#include "audio/a3d/a3d_sound_system.h"
#include "audio/sound_source.h"

// The part common to all A3D sources: the voice from the system's registry,
// named by the sound file's full path. Settings answer false without a
// voice or without the control flag they need.
class a3d_buffer_c : public virtual sound_source_c {
public:
  // Negative gives 0; the output refuses rates it cannot play.
  bool SetPitch(float _factor) override;
  // Clamped to -100..0 dB.
  bool SetVolume(float _decibels) override;
  // Clamped to -100..100 dB: a negative pan attenuates the right channel,
  // a positive one the left.
  bool SetPan(float _decibels) override;
  // Minimum d, maximum d x (1 + (1 / cut-off - 1) / rolloff).
  bool SetNominalDistance(float _distance) override;
  bool SetPosition(const vector3_c& _position) override;
  bool SetVelocity(const vector3_c& _velocity) override;
  // Clamped to 0..1.
  bool SetPriority(float _priority) override;
  bool Seek(float _seconds) override;
  bool IsPlaying() override;
  // Play and Stop commit the system's settings at once.
  bool Play() override;
  bool Stop() override;

  audio3d_voice_c* GetBuffer() const { return buffer; }
  float GetPriority() const { return priority; }
  bool Is2d() const { return is_2d; }

protected:
  a3d_buffer_c(a3d_sound_system_c* _system, const char* _path, bool _streamed);
  // The other's fields; no voice yet.
  a3d_buffer_c(const a3d_buffer_c& _other);
  a3d_buffer_c& operator=(const a3d_buffer_c&) = delete;
  ~a3d_buffer_c() override;

  // Releases the current voice and gets one through the registry; a static
  // one is filled with the whole sound. a3d_error_c when none can be had
  // (what the source's Read throws passes through, the voice released).
  void CreateBuffer(const wave_format_t& _format, uint32 _size);
  void ReleaseBuffer();
  // Writes [_offset, _offset + _size) from the source, silence after what
  // it delivered; the bytes delivered, 0 when the region cannot be locked.
  unsigned Fill(uint32 _offset, uint32 _size);
  // Takes every setting of _other's voice that can be read.
  void CopySettings(const a3d_buffer_c& _other);

  a3d_sound_system_c* GetA3dSystem() const { return system; }
  bool loop = false;

private:
  a3d_sound_system_c* system;
  string_c name;
  audio3d_voice_c* buffer = nullptr;  // held in the system's registry
  bool is_2d;
  bool streamed;
  float priority = 0.5f;
};
