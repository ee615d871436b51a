#pragma once

#include "audio/sound_system.h"
#include "audio/static_source.h"
#include "foundation/types.h"
#include "foundation/vector.h"

#include <string>
#include <vector>

namespace velmora_test {

// A back end without a sound card: it takes from the abstract layer what a
// device would (whole-buffer fills from Read, settings gated by the flags,
// deferred listener settings applied by CommitSettings) and records it.
class recording_sound_system_c : public sound_system_c {
public:
  explicit recording_sound_system_c(int _flags);
  ~recording_sound_system_c() override;

  sound_source_c* CreateStaticSource(const char* _path, int _flags) override;

  // Each needs control_3d on the system and waits in `pending` for the
  // commit, written as "<setting> <values>".
  bool SetRolloffFactor(float _factor) override;
  bool SetDopplerFactor(float _factor) override;
  bool SetListenerPosition(const vector3_c& _position) override;
  bool SetListenerVelocity(const vector3_c& _velocity) override;
  bool SetListenerOrientation(const matrix33_c& _rotation) override;
  bool CommitSettings() override;

  std::vector<std::string> pending;    // deferred settings not yet applied
  std::vector<std::string> committed;  // applied, in order
  std::vector<std::string> deleted;    // names of deleted sources, in order

private:
  bool Defer(const std::string& _setting);
};

// The device part: a static buffer holding the source's whole PCM.
class recording_buffer_c : public virtual sound_source_c {
public:
  bool SetPitch(float _factor) override;          // needs pitch_control
  bool SetVolume(float _decibels) override;       // needs volume_control
  bool SetPan(float _decibels) override;          // needs pan_control
  bool SetNominalDistance(float _distance) override;  // needs control_3d
  bool SetPosition(const vector3_c& _position) override;
  bool SetVelocity(const vector3_c& _velocity) override;
  bool SetPriority(float _priority) override;
  bool SetLoop(bool _loop) override;
  bool IsPlaying() override;
  // A lost buffer is filled again first; a fill that fails answers false.
  bool Play() override;
  bool Stop() override;

  // The device dropped the buffer's memory (as a lost DirectSound buffer).
  void LoseBuffer() { lost = true; }

  std::string name;
  std::vector<uint8> pcm;  // the buffer as the device holds it
  unsigned delivered = 0;  // bytes the last fill took from the source
  int fills = 0;
  float pitch = 1.0f, volume = 0.0f, pan = 0.0f, distance = 0.0f, priority = 0.0f;
  vector3_c position, velocity;
  bool loop = false, playing = false, lost = false;

protected:
  recording_buffer_c(recording_sound_system_c* _system, const char* _name);
  // Copies the settings; the copy is stopped and holds no PCM yet.
  recording_buffer_c(const recording_buffer_c& _other);
  // Sizes the buffer and fills it from the source; Read's errors pass.
  void Fill(unsigned _bytes);

  recording_sound_system_c* device;
};

class recording_static_source_c : public static_source_c, public recording_buffer_c {
public:
  recording_static_source_c(recording_sound_system_c* _system, const char* _path, int _flags);
  // A new buffer over the same sound, filled again from the wave.
  recording_static_source_c(const recording_static_source_c& _other);
  ~recording_static_source_c() override;

  sound_source_c* Clone() const override;
};

} // namespace velmora_test
