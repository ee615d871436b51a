/*
 * Drives one device buffer for a sound source, from creation to release. A derived class calls
 * SetUpBuffer, which fetches the buffer from the sound system's list and fills a static one at
 * once through WriteRange. The setters clamp their values, convert them to device units and answer
 * false when the buffer or capability is absent. WriteRange and Play both turn to Restore when the
 * output has lost the memory. The list owns the buffer, so the pointer held here goes back through
 * ReleaseBuffer.
 */
#include "audio/dsound/dsound_buffer.h"

#include "audio/dsound/dsound_error.h"
#include "audio/device_fill.h"
#include "foundation/memory_ceiling.h"
#include "foundation/path.h"
#include "foundation/usage_record.h"
#include "foundation/vector.h"
#include "platform/audio3d/audio3d_device.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// The integer part of _value, kept within [_low, _high] (not a number gives
// _low), without the overflow of a plain conversion.
int ClampedInteger(double _value, int _low, int _high) {
  if (!(_value > _low)) return _low;
  if (!(_value < _high)) return _high;
  return int(_value);
}

// The static bit set here later decides whether SetUpBuffer fills the buffer and whether
// CreateBuffer may duplicate an existing one. The defer bit is what SetPriority needs.
uint32 DescriptionFlags(bool _streamed, bool _software_mixing, int _flags) {
  uint32 flags = dsound_caps_current_position;
  flags |= _streamed ? dsound_caps_position_notify : dsound_caps_static;
  if (_flags & pitch_control) flags |= dsound_caps_frequency;
  if (_flags & volume_control) flags |= dsound_caps_volume;
  if (_flags & pan_control) flags |= dsound_caps_pan;
  if (_flags & control_3d) flags |= dsound_caps_3d | dsound_caps_mute_at_max_distance;
  if (_software_mixing) flags |= dsound_caps_software;
  if (!_streamed && !_software_mixing) flags |= dsound_caps_defer;
  return flags;
}

} // namespace

// GetFlags already answers in the initialiser list because sound_source_c is a virtual base, which
// the most derived class constructs before this part.
dsound_buffer_c::dsound_buffer_c(dsound_sound_system_c* _system, const char* _path, bool _streamed)
    : system(_system), name(MakeFullPath(_path)),
      description_flags(DescriptionFlags(_streamed, _system->IsSoftwareMixing(), GetFlags())) {
  if (description_flags & dsound_caps_defer) {
    // The start value is the middle of the range that SetPriority writes.
    play_priority = 0x80000000u;
    play_flags = dsound_play_terminate_by_priority |
                 ((description_flags & dsound_caps_3d) ? dsound_play_terminate_by_distance
                                                       : dsound_play_terminate_by_time);
  }
  if (_streamed) play_flags |= dsound_play_looping;
}

// The buffer, its size, volume and pan keep their defaults, so two sources never release the same
// pointer. The derived class must call SetUpBuffer to get a buffer of its own.
dsound_buffer_c::dsound_buffer_c(const dsound_buffer_c& _other)
    : sound_source_c(_other), system(_other.system), name(_other.name), description_flags(_other.description_flags),
      play_priority(_other.play_priority), play_flags(_other.play_flags) {}

dsound_buffer_c::~dsound_buffer_c() {
  ReleaseBuffer();
}

void dsound_buffer_c::ReleaseBuffer() {
  if (buffer != nullptr) system->ReleaseBuffer(buffer);
  buffer = nullptr;
  buffer_bytes = 0;
  volume = 0;
  pan = 0;
}

// Releasing first keeps the old entry from being found as the one to duplicate, and leaves no
// stale buffer after a failure. A static fill reads from this object, so derived constructors call
// this in their bodies, once their bases exist.
void dsound_buffer_c::SetUpBuffer(const wave_format_t& _format, uint32 _bytes) {
  ReleaseBuffer();
  if (description_flags & dsound_caps_static) AskForWholeSound(_bytes);
  const dsound_description_t description{description_flags, _bytes};
  buffer = system->CreateBuffer(name, _format, description);
  if (buffer == nullptr) throw dsound_error_c();
  buffer_bytes = _bytes;
  // A stream's ring is written by the refill protocol once its segments
  // are cut; a static buffer holds the whole sound from the start.
  if (description_flags & dsound_caps_static) {
    try {
      WriteRange(0, buffer_bytes);
      // The sound library's copy shows now.
      memory_ceiling_c::CheckResident();
    } catch (...) {
      ReleaseBuffer();
      throw;
    }
  }
}

bool dsound_buffer_c::Restore() {
  // The output gives lost memory back once the program may play again. The
  // wait is bounded so that an output that never does cannot hang the game:
  // the caller then takes the buffer as failed.
  for (int attempt = 0; attempt < max_restore_attempts; ++attempt) {
    const uint32 result = buffer->Restore();
    if (result == audio3d_ok) return true;
    if (result != audio3d_lost) return false;
    // With 200 attempts the sleeps add up to at least two seconds before the buffer is given up.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

unsigned dsound_buffer_c::WriteRange(uint32 _offset, uint32 _count) {
  if (buffer == nullptr) return 0;
  uint32 result = audio3d_ok;
  unsigned delivered = FillVoice(*this, *buffer, _offset, _count, &result);
  // Zero bytes can also mean that the source had nothing to deliver, so the lock's result decides
  // whether to retry. A failed lock reads nothing from the source, so a retry skips no sound.
  while (delivered == 0 && result == audio3d_lost) {
    if (!Restore()) return 0;
    delivered = FillVoice(*this, *buffer, _offset, _count, &result);
  }
  return delivered;
}

bool dsound_buffer_c::SetPitch(float _factor) {
  if (buffer == nullptr || !HasFlags(pitch_control)) return false;
  // A rate of 44100 with a factor of 1.5 gives 66150. The lower bound also keeps 0 away from
  // SetFrequency, where it stands for the buffer's own frequency.
  const int frequency = ClampedInteger(double(GetSampleRate()) * double(_factor), 100, 200000);
  return buffer->SetFrequency(uint32(frequency)) == audio3d_ok;
}

bool dsound_buffer_c::SetVolume(float _decibels) {
  if (buffer == nullptr || !HasFlags(volume_control)) return false;
  const int level = ClampedInteger(double(_decibels) * 100.0, -10000, 0);
  // The level is in hundredths, so dividing by 2000 is dB / 20: -6 dB becomes -600 and a gain of
  // about 0.5.
  if (buffer->SetGain(float(std::pow(10.0, level / 2000.0))) != audio3d_ok) return false;
  volume = level;
  return true;
}

bool dsound_buffer_c::SetPan(float _decibels) {
  if (buffer == nullptr || !HasFlags(pan_control)) return false;
  const int level = ClampedInteger(double(_decibels) * 100.0, -10000, 10000);
  // A positive level turns down the left side and a negative one the right: 600 gives about 0.5 on
  // the left and 1 on the right.
  const float left = level > 0 ? float(std::pow(10.0, -level / 2000.0)) : 1.0f;
  const float right = level < 0 ? float(std::pow(10.0, level / 2000.0)) : 1.0f;
  if (buffer->SetPanGains(left, right) != audio3d_ok) return false;
  pan = level;
  return true;
}

bool dsound_buffer_c::SetNominalDistance(float _distance) {
  if (!Has3d() || !HasFlags(control_3d)) return false;
  const double minimum = _distance > 0.0f && std::isfinite(_distance) ? _distance : 0.0;
  // With a gain of 0.1 and a rolloff of 1, a minimum distance of 2 gives a maximum of 2 x (9 + 1)
  // / 1 = 20.
  const double g = system->GetCutOffGain();
  const double r = system->GetRolloff();
  // Without rolloff nothing fades, so no distance is out of reach.
  double maximum = r > 0.0 ? minimum * ((1.0 - g) / g + r) / r : std::numeric_limits<float>::max();
  if (!(maximum < std::numeric_limits<float>::max())) maximum = std::numeric_limits<float>::max();
  const bool mute = (description_flags & dsound_caps_mute_at_max_distance) != 0;
  return buffer->SetDistances(float(minimum), float(maximum), mute) == audio3d_ok;
}

bool dsound_buffer_c::SetPosition(const vector3_c& _position) {
  if (!Has3d() || !HasFlags(control_3d)) return false;
  return buffer->SetPosition(DeviceVector(_position)) == audio3d_ok;
}

bool dsound_buffer_c::SetVelocity(const vector3_c& _velocity) {
  if (!Has3d() || !HasFlags(control_3d)) return false;
  return buffer->SetVelocity(DeviceVector(_velocity)) == audio3d_ok;
}

bool dsound_buffer_c::SetPriority(float _priority) {
  if (buffer == nullptr || !(description_flags & dsound_caps_defer)) return false;
  const double p = _priority > 0.0f ? (_priority < 1.0f ? double(_priority) : 1.0) : 0.0;
  // The product is formed in double because a float would round 4294967295 up to 4294967296, which
  // no longer fits in uint32.
  play_priority = uint32(p * 4294967295.0);
  return true;
}

bool dsound_buffer_c::Seek(float _seconds) {
  if (buffer == nullptr) return false;
  // Rounding down to whole frames before counting bytes keeps the position on a frame boundary.
  // Half a second of 16-bit stereo at 44100 is 22050 frames, or byte 88200.
  const double frames = std::floor(double(GetSampleRate()) * (_seconds > 0.0f ? double(_seconds) : 0.0));
  const double byte = frames * double(GetBitsPerSample() / 8) * double(GetChannels());
  if (!(byte <= double(buffer_bytes))) return false;
  return buffer->SetPlayPosition(uint32(byte)) == audio3d_ok;
}

bool dsound_buffer_c::IsPlaying() {
  return buffer != nullptr && buffer->IsPlaying();
}

bool dsound_buffer_c::Play() {
  if (buffer == nullptr) return false;
  uint32 result = buffer->Play((play_flags & dsound_play_looping) != 0);
  for (int attempt = 0; result == audio3d_lost && attempt < max_restore_attempts; ++attempt) {
    if (!Restore()) return false;
    try {
      // Restoring brings back the memory but not the sound in it, so the whole buffer is written
      // again before the next attempt to play.
      WriteRange(0, buffer_bytes);
    } catch (...) {
      // A wave that can no longer be read leaves the buffer silent; Play
      // reports that rather than throwing.
      return false;
    }
    result = buffer->Play((play_flags & dsound_play_looping) != 0);
  }
  if (result != audio3d_ok) return false;
  usage_record_c::Count("sound", "directsound");
  return true;
}

bool dsound_buffer_c::Stop() {
  return buffer != nullptr && buffer->Stop() == audio3d_ok;
}

// Changes only the stored flag. The device learns of it at the next Play, so a buffer already
// playing goes on as it was started.
void dsound_buffer_c::SetLooping(bool _loop) {
  if (_loop)
    play_flags |= dsound_play_looping;
  else
    play_flags &= ~uint32(dsound_play_looping);
}
