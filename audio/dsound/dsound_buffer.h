#pragma once

#include "audio/dsound/dsound_sound_system.h"
#include "audio/sound_source.h"
#include "audio/wave_format.h"
#include "foundation/string.h"


enum dsound_play_flags_e : uint32 {
  dsound_play_looping = 0x1,
  dsound_play_terminate_by_time = 0x8,
  dsound_play_terminate_by_distance = 0x10,
  dsound_play_terminate_by_priority = 0x20,
};

// The device part of every DirectSound source: its buffer from the system's
// buffer list, named by the sound file's full path. Each setting answers
// false without a buffer or without the capability that the source's flags
// asked for; 3D settings are deferred until the system's CommitSettings.
class dsound_buffer_c : public virtual sound_source_c {
public:
  // Frequency = rate x factor, 100..200000 Hz.
  bool SetPitch(float _factor) override;
  // Hundredths of a decibel, -10000..0.
  bool SetVolume(float _decibels) override;
  // Hundredths of a decibel, -10000..10000, attenuating the other side.
  bool SetPan(float _decibels) override;
  // Minimum distance d, maximum d x ((1 - g) / g + r) / r with the system's
  // cut-off gain g and rolloff r.
  bool SetNominalDistance(float _distance) override;
  bool SetPosition(const vector3_c& _position) override;
  bool SetVelocity(const vector3_c& _velocity) override;
  // Deferred-voice buffers only; used at the next Play.
  bool SetPriority(float _priority) override;
  bool Seek(float _seconds) override;
  bool IsPlaying() override;
  // A lost buffer is restored and written again from the source first.
  bool Play() override;
  bool Stop() override;

  uint32 GetDescriptionFlags() const { return description_flags; }
  uint32 GetPlayPriority() const { return play_priority; }
  uint32 GetPlayFlags() const { return play_flags; }
  int GetVolumeSetting() const { return volume; }
  int GetPanSetting() const { return pan; }
  audio3d_voice_c* GetBuffer() const { return buffer; }
  const string_c& GetName() const { return name; }

protected:
  dsound_buffer_c(dsound_sound_system_c* _system, const char* _path, bool _streamed);
  // The other's name, flags and play settings; no buffer yet.
  dsound_buffer_c(const dsound_buffer_c& _other);
  dsound_buffer_c& operator=(const dsound_buffer_c&) = delete;
  ~dsound_buffer_c() override;

  // Releases what the source holds and gets a buffer for the format and
  // size through the system's list; a static one is written whole from the
  // source. Any failure releases again and throws dsound_error_c (what the
  // source's Read throws passes through).
  void SetUpBuffer(const wave_format_t& _format, uint32 _bytes);
  void ReleaseBuffer();
  // Writes [_offset, _offset + _count) from the source, silence after what
  // it delivered; the bytes delivered, 0 when the range cannot be locked.
  unsigned WriteRange(uint32 _offset, uint32 _count);
  // The device's play without the lost-buffer rule, for SetLoop.
  void SetLooping(bool _loop);

  dsound_sound_system_c* GetDsoundSystem() const { return system; }
  bool Has3d() const { return buffer != nullptr && (description_flags & dsound_caps_3d) != 0; }

private:
  // Restores lost memory, waiting 10 ms between attempts: false when the
  // output refuses, or still holds it back after max_restore_attempts.
  bool Restore();
  static constexpr int max_restore_attempts = 200;

  dsound_sound_system_c* system;
  string_c name;
  audio3d_voice_c* buffer = nullptr;  // held in the system's list
  uint32 buffer_bytes = 0;
  uint32 description_flags = 0;
  uint32 play_priority = 0;
  uint32 play_flags = 0;
  int volume = 0;  // hundredths of a decibel, as set
  int pan = 0;
};
