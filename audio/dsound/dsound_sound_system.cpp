/*
 * Runs the DirectSound output: it opens the device, makes sources and owns their buffers. Sources
 * come back through CreateBuffer and ReleaseBuffer, which keep the list of voices and let static
 * sounds with equal name, format and description share one. The listener methods need control_3d
 * and pass their values to the device, where they wait for CommitSettings. Cut-off gain and
 * rolloff are also kept here, since each source reads them to work out its maximum distance.
 */
#include "audio/dsound/dsound_sound_system.h"

#include "audio/decibels.h"
#include "audio/device_fill.h"
#include "audio/dsound/dsound_error.h"
#include "audio/dsound/dsound_static_source.h"
#include "audio/dsound/dsound_streams.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"
#include "platform/audio3d/audio3d_device.h"

namespace {

// The negated test sends a NaN to 0 along with the negative factors.
float ClampFactor(float _factor) {
  if (!(_factor > 0.0f)) return 0.0f;
  return _factor < 10.0f ? _factor : 10.0f;
}

} // namespace

dsound_sound_system_c::dsound_sound_system_c(void*, int _channels, int _frequency, int _bits_per_sample,
                                             bool _software_mixing, int _flags)
    : dsound_sound_system_c(audio3d_device_c::OpenDefault(), _channels, _frequency, _bits_per_sample,
                            _software_mixing, _flags) {}

dsound_sound_system_c::dsound_sound_system_c(std::unique_ptr<audio3d_device_c> _device, int _channels,
                                             int _frequency, int _bits_per_sample, bool _software_mixing,
                                             int _flags, stream_pacer_c* _pacer)
    : sound_system_c(_flags), device(std::move(_device)), cut_off_gain(DecibelsToLinear(-20.0f)),
      software_mixing(_software_mixing), pacer(_pacer) {
  // The default output may be missing, so this test has to come before the first use of the
  // device.
  if (device == nullptr) throw dsound_error_c();
  const wave_format_t format = MakeWaveFormat(_channels, _frequency, _bits_per_sample);
  if (device->SetOutputFormat(DeviceFormat(format)) != audio3d_ok) throw dsound_error_c();
  listener = (_flags & control_3d) != 0;
}

// The sources go first because their destructors call ReleaseBuffer on this object and need its
// list intact. The voices go next, while the device that made them is still open.
dsound_sound_system_c::~dsound_sound_system_c() {
  DeleteAllSources();
  buffers.clear();
}

sound_source_c* dsound_sound_system_c::CreateStaticSource(const char* _path, int _flags) {
  return new dsound_static_source_c(this, _path, _flags);
}

sound_source_c* dsound_sound_system_c::CreateMp3Stream(const char* _path, float _buffer_length, int _flags) {
  return new dsound_mp3_stream_c(this, _path, _buffer_length, _flags);
}

sound_source_c* dsound_sound_system_c::CreateOggStream(const char* _path, float _buffer_length, int _flags) {
  return new dsound_ogg_stream_c(this, _path, _buffer_length, _flags);
}

bool dsound_sound_system_c::SetCutOffVolume(float _decibels) {
  // Sources use the cut-off gain when their nominal distance is set, and nothing works those
  // distances out again later, so a change is refused while a buffer exists.
  if (!(GetFlags() & control_3d) || !buffers.empty()) return false;
  float level = _decibels;
  // A NaN ends up at -100 as well. That floor still gives a gain of 0.00001, so SetNominalDistance
  // never divides by zero.
  if (!(level > -100.0f)) level = -100.0f;
  if (!(level < 0.0f)) level = 0.0f;
  cut_off_gain = DecibelsToLinear(level);
  return true;
}

bool dsound_sound_system_c::SetRolloffFactor(float _factor) {
  if (!(GetFlags() & control_3d) || !listener || !buffers.empty()) return false;
  rolloff = ClampFactor(_factor);
  return device->SetRolloffFactor(rolloff) == audio3d_ok;
}

bool dsound_sound_system_c::SetDopplerFactor(float _factor) {
  if (!(GetFlags() & control_3d) || !listener) return false;
  return device->SetDopplerFactor(ClampFactor(_factor)) == audio3d_ok;
}

bool dsound_sound_system_c::SetListenerPosition(const vector3_c& _position) {
  if (!(GetFlags() & control_3d) || !listener) return false;
  return device->SetListenerPosition(DeviceVector(_position)) == audio3d_ok;
}

bool dsound_sound_system_c::SetListenerVelocity(const vector3_c& _velocity) {
  if (!(GetFlags() & control_3d) || !listener) return false;
  return device->SetListenerVelocity(DeviceVector(_velocity)) == audio3d_ok;
}

bool dsound_sound_system_c::SetListenerOrientation(const matrix33_c& _rotation) {
  if (!(GetFlags() & control_3d) || !listener) return false;
  return device->SetListenerOrientation(FrontOf(_rotation), UpOf(_rotation)) == audio3d_ok;
}

// Without control_3d there is no listener, and this answers false without touching the device.
bool dsound_sound_system_c::CommitSettings() {
  return listener && device->Commit() == audio3d_ok;
}

audio3d_voice_c* dsound_sound_system_c::CreateBuffer(const string_c& _name, const wave_format_t& _format,
                                                     const dsound_description_t& _description) {
  std::unique_ptr<audio3d_voice_c> made;
  if (_description.flags & dsound_caps_static) {
    for (const buffer_entry_t& entry : buffers) {
      if (!(entry.name == _name) || !(entry.format == _format) || !(entry.description == _description)) continue;
      // Only the first match is tried. If duplicating or resetting it fails, the code below makes
      // a fresh voice instead.
      made = device->DuplicateVoice(*entry.buffer);
      if (made != nullptr) {
        const uint32 flags = _description.flags;
        // A duplicate may carry the settings of the voice it came from. Only the capabilities in
        // the description are reset, and one refusal is enough to drop the duplicate.
        const bool reset = (!(flags & dsound_caps_frequency) || made->SetFrequency(0) == audio3d_ok) &&
                           (!(flags & dsound_caps_volume) || made->SetGain(1.0f) == audio3d_ok) &&
                           (!(flags & dsound_caps_pan) || made->SetPanGains(1.0f, 1.0f) == audio3d_ok) &&
                           made->SetPlayPosition(0) == audio3d_ok;
        if (!reset) made.reset();
      }
      break;
    }
  }
  if (made == nullptr) {
    const audio3d_format_t format = DeviceFormat(_format);
    // DeviceFormat gives no channels for anything but PCM, so such a sound ends here without a
    // buffer.
    if (format.channels == 0) return nullptr;
    made = device->CreateVoice(format, _description.buffer_bytes, (_description.flags & dsound_caps_3d) != 0);
  }
  if (made == nullptr) return nullptr;
  buffers.push_back({_name, _format, _description, std::move(made)});
  return buffers.back().buffer.get();
}

// Erasing the entry destroys the voice, so the caller's pointer is dead afterwards. A pointer that
// is not in the list changes nothing.
void dsound_sound_system_c::ReleaseBuffer(audio3d_voice_c* _buffer) {
  for (auto entry = buffers.begin(); entry != buffers.end(); ++entry) {
    if (entry->buffer.get() != _buffer) continue;
    buffers.erase(entry);
    return;
  }
}
