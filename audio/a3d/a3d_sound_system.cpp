/*
 * Opens the output device, makes the sources and keeps the registry that owns their voices. A
 * source made here comes back through CreateBuffer for its voice and gives it up through
 * ReleaseBuffer. The factor and listener setters need control_3d. The cut-off and rolloff are also
 * kept in fields, because a3d_buffer_c works out its maximum distances from them.
 */
#include "audio/a3d/a3d_sound_system.h"

#include "audio/a3d/a3d_error.h"
#include "audio/a3d/a3d_static_source.h"
#include "audio/a3d/a3d_streams.h"
#include "audio/decibels.h"
#include "audio/device_fill.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"
#include "platform/audio3d/audio3d_device.h"

#include <new>

namespace {

float NotNegative(float _factor) {
  // NaN gives 0 as well, since it fails the comparison.
  return _factor > 0.0f ? _factor : 0.0f;
}

} // namespace

a3d_sound_system_c::a3d_sound_system_c(void*, int _setting_a, int _setting_b, int _flags)
    : a3d_sound_system_c(audio3d_device_c::OpenDefault(), _setting_a, _setting_b, _flags) {}

a3d_sound_system_c::a3d_sound_system_c(std::unique_ptr<audio3d_device_c> _device, int _setting_a, int _setting_b,
                                       int _flags, stream_pacer_c* _pacer)
    : sound_system_c(_flags), device(std::move(_device)), cut_off(DecibelsToLinear(-20.0f)), pacer(_pacer) {
  if (device == nullptr) throw a3d_error_c();
  // The two optional settings tune the original hardware's voice handling;
  // this output has nothing they would change, so they are accepted as they
  // come.
  static_cast<void>(_setting_a);
  static_cast<void>(_setting_b);
  listener = (_flags & control_3d) != 0;
  // A first commit that fails ends construction in the same way as a missing device.
  if (device->Commit() != audio3d_ok) throw a3d_error_c();
}

a3d_sound_system_c::~a3d_sound_system_c() {
  // The sources have to go while the registry still stands, since their destructors call
  // ReleaseBuffer on it. After this body the members are destroyed before the base class, which
  // would be too late.
  DeleteAllSources();
  registry.clear();
}

sound_source_c* a3d_sound_system_c::CreateStaticSource(const char* _path, int _flags) {
  return new (std::nothrow) a3d_static_source_c(this, _path, _flags);
}

sound_source_c* a3d_sound_system_c::CreateMp3Stream(const char* _path, float _buffer_length, int _flags) {
  return new (std::nothrow) a3d_mp3_stream_c(this, _path, _buffer_length, _flags);
}

sound_source_c* a3d_sound_system_c::CreateOggStream(const char* _path, float _buffer_length, int _flags) {
  return new (std::nothrow) a3d_ogg_stream_c(this, _path, _buffer_length, _flags);
}

bool a3d_sound_system_c::SetCutOffVolume(float _decibels) {
  // A voice keeps the maximum distance worked out from the cut-off of its time, so the cut-off may
  // change only while no voice is registered; 2D voices and streams count too.
  if (!(GetFlags() & control_3d) || !registry.empty()) return false;
  float level = _decibels;
  // NaN fails this test and becomes -100, the quietest level.
  if (!(level > -100.0f)) level = -100.0f;
  if (!(level < 0.0f)) level = 0.0f;
  cut_off = DecibelsToLinear(level);
  return true;
}

bool a3d_sound_system_c::SetRolloffFactor(float _factor) {
  // Held back for the same reason as the cut-off: the rolloff is part of the distances already
  // given to voices.
  if (!(GetFlags() & control_3d) || !registry.empty()) return false;
  rolloff = NotNegative(_factor);
  return device->SetRolloffFactor(rolloff) == audio3d_ok;
}

bool a3d_sound_system_c::SetDopplerFactor(float _factor) {
  if (!(GetFlags() & control_3d)) return false;
  return device->SetDopplerFactor(NotNegative(_factor)) == audio3d_ok;
}

bool a3d_sound_system_c::SetListenerPosition(const vector3_c& _position) {
  if (!(GetFlags() & control_3d) || !listener) return false;
  return device->SetListenerPosition(DeviceVector(_position)) == audio3d_ok;
}

bool a3d_sound_system_c::SetListenerVelocity(const vector3_c& _velocity) {
  if (!(GetFlags() & control_3d) || !listener) return false;
  return device->SetListenerVelocity(DeviceVector(_velocity)) == audio3d_ok;
}

bool a3d_sound_system_c::SetListenerOrientation(const matrix33_c& _rotation) {
  if (!(GetFlags() & control_3d) || !listener) return false;
  return device->SetListenerOrientation(FrontOf(_rotation), UpOf(_rotation)) == audio3d_ok;
}

bool a3d_sound_system_c::CommitSettings() {
  return device->Commit() == audio3d_ok;
}

audio3d_voice_c* a3d_sound_system_c::CreateBuffer(const string_c& _name, const wave_format_t& _format, uint32 _size,
                                                  bool _2d, bool _streamed) {
  std::unique_ptr<audio3d_voice_c> made;
  // Streams neither look for a match nor serve as one: each refills its own ring, and shared data
  // would be overwritten by the other stream.
  if (!_streamed) {
    for (const registry_entry_t& entry : registry) {
      if (entry.streamed || !(entry.name == _name) || !(entry.format == _format) || entry.size != _size ||
          entry.is_2d != _2d)
        continue;
      made = device->DuplicateVoice(*entry.buffer);
      if (made != nullptr) {
        // Puts the duplicate at the defaults whatever the original has been set to since; a
        // frequency of 0 stands for the normal pitch. Pan gains are reset for 2D voices only.
        const bool reset = made->SetFrequency(0) == audio3d_ok && made->SetGain(1.0f) == audio3d_ok &&
                           (!_2d || made->SetPanGains(1.0f, 1.0f) == audio3d_ok) &&
                           made->SetPlayPosition(0) == audio3d_ok;
        // A duplicate that cannot be reset is dropped, and a new voice is made below instead.
        if (!reset) made.reset();
      }
      // Only the first match is tried; when its duplication fails, later entries are not.
      break;
    }
  }
  if (made == nullptr) {
    made = device->CreateVoice(DeviceFormat(_format), _size, !_2d);
  }
  if (made == nullptr) return nullptr;
  // The list entry owns the voice, so the pointer returned stays valid until ReleaseBuffer erases
  // that entry.
  registry.push_back({_name, _format, _size, _2d, _streamed, std::move(made)});
  return registry.back().buffer.get();
}

void a3d_sound_system_c::ReleaseBuffer(audio3d_voice_c* _buffer) {
  // Voices are found by address. A duplicate has its own entry, so releasing the original leaves
  // it registered; an address not in the list changes nothing.
  for (auto entry = registry.begin(); entry != registry.end(); ++entry) {
    if (entry->buffer.get() != _buffer) continue;
    registry.erase(entry);
    return;
  }
}
