/*
 * Carries out a source's settings on one voice that the sound system's registry owns. CreateBuffer
 * gets the voice and fills a static one from the source; after that the setters check the voice
 * and the control flag, bring the value into range and pass it on. The buffer pointer is borrowed:
 * ReleaseBuffer hands the voice back and leaves null, which the methods here test for before they
 * use it.
 */
#include "audio/a3d/a3d_buffer.h"

#include "audio/a3d/a3d_error.h"
#include "audio/decibels.h"
#include "audio/device_fill.h"
#include "audio/mp3_stream.h"
#include "audio/ogg_stream.h"
#include "foundation/memory_ceiling.h"
#include "foundation/path.h"
#include "foundation/usage_record.h"
#include "foundation/vector.h"
#include "platform/audio3d/audio3d_device.h"

#include <cmath>
#include <limits>

namespace {

float Clamp(float _value, float _low, float _high) {
  // The negated test sends NaN to the low bound as well, since comparisons with NaN are false.
  if (!(_value > _low)) return _low;
  return _value < _high ? _value : _high;
}

} // namespace

// A stream's voice has to loop, because its ring is played round and round; a static source starts
// unlooped. HasFlags can be asked here since the virtual base sound_source_c is built before this
// class.
a3d_buffer_c::a3d_buffer_c(a3d_sound_system_c* _system, const char* _path, bool _streamed)
    : loop(_streamed), system(_system), name(MakeFullPath(_path)), is_2d(!HasFlags(control_3d)),
      streamed(_streamed) {}

a3d_buffer_c::a3d_buffer_c(const a3d_buffer_c& _other)
    : sound_source_c(_other), loop(_other.loop), system(_other.system), name(_other.name), is_2d(_other.is_2d),
      streamed(_other.streamed) {}

a3d_buffer_c::~a3d_buffer_c() {
  ReleaseBuffer();
}

void a3d_buffer_c::ReleaseBuffer() {
  if (buffer != nullptr) system->ReleaseBuffer(buffer);
  buffer = nullptr;
}

void a3d_buffer_c::CreateBuffer(const wave_format_t& _format, uint32 _size) {
  // The old voice goes first, so the registry cannot pick it as the one to duplicate, and a
  // failure leaves the source without a voice.
  ReleaseBuffer();
  if (!streamed) AskForWholeSound(_size);
  buffer = system->CreateBuffer(name, _format, _size, is_2d, streamed);
  if (buffer == nullptr) throw a3d_error_c();
  // Every new voice starts at the middle priority, so CopySettings has to come after this call to
  // keep the other's.
  priority = 0.5f;
  // A stream's ring is written by the refill protocol once its segments
  // are cut.
  if (streamed) return;
  try {
    Fill(0, _size);
    // The sound library's copy shows now.
    memory_ceiling_c::CheckResident();
  } catch (...) {
    ReleaseBuffer();
    throw;
  }
}

unsigned a3d_buffer_c::Fill(uint32 _offset, uint32 _size) {
  return buffer != nullptr ? FillVoice(*this, *buffer, _offset, _size) : 0;
}

void a3d_buffer_c::CopySettings(const a3d_buffer_c& _other) {
  audio3d_voice_c* from = _other.buffer;
  // Without a voice on both sides nothing is copied, the priority included.
  if (from == nullptr || buffer == nullptr) return;
  uint32 position = 0;
  if (from->GetPlayPosition(&position) == audio3d_ok) buffer->SetPlayPosition(position);
  buffer->SetFrequency(from->GetFrequency());
  buffer->SetGain(from->GetGain());
  buffer->SetPanGains(from->GetPanLeft(), from->GetPanRight());
  buffer->SetDistances(from->GetMinimumDistance(), from->GetMaximumDistance(), from->GetMuteBeyondMax());
  buffer->SetPosition(from->GetPosition());
  buffer->SetVelocity(from->GetVelocity());
  buffer->SetDirection(from->GetDirection());
  priority = _other.priority;
}

bool a3d_buffer_c::SetPitch(float _factor) {
  if (buffer == nullptr || !HasFlags(pitch_control)) return false;
  // A factor of 0.5 on a 44100 Hz sound gives 22050. The range is tested in double before the
  // cast, because converting a value outside uint32 is undefined. It also keeps 0 from
  // SetFrequency, where the registry uses 0 to go back to the normal pitch.
  const double rate = double(GetSampleRate()) * (_factor > 0.0f ? double(_factor) : 0.0);
  // Rates the output cannot play (0 among them) are refused by it.
  if (!(rate >= 1.0 && rate < 4294967295.0)) return false;
  return buffer->SetFrequency(uint32(rate)) == audio3d_ok;
}

bool a3d_buffer_c::SetVolume(float _decibels) {
  if (buffer == nullptr || !HasFlags(volume_control)) return false;
  return buffer->SetGain(DecibelsToLinear(Clamp(_decibels, -100.0f, 0.0f))) == audio3d_ok;
}

bool a3d_buffer_c::SetPan(float _decibels) {
  if (buffer == nullptr || !HasFlags(pan_control)) return false;
  const float p = Clamp(_decibels, -100.0f, 100.0f);
  // At most one side is turned down: a pan of 6 gives the left channel -6 dB and leaves the right
  // at 0 dB.
  const float left = DecibelsToLinear(-(p > 0.0f ? p : 0.0f));
  const float right = DecibelsToLinear(p < 0.0f ? p : 0.0f);
  return buffer->SetPanGains(left, right) == audio3d_ok;
}

bool a3d_buffer_c::SetNominalDistance(float _distance) {
  if (buffer == nullptr || !HasFlags(control_3d)) return false;
  // Zero, negative, infinite and NaN distances all become 0.
  const double minimum = _distance > 0.0f && std::isfinite(_distance) ? double(_distance) : 0.0;
  const double cut_off = system->GetCutOff();
  const double rolloff = system->GetRolloff();
  // Without rolloff nothing fades, so no distance is out of reach.
  double maximum = std::numeric_limits<float>::max();
  // With a minimum of 5 and a cut-off of 0.1, rolloff 1 gives 5 x (1 + 9) = 50 and rolloff 2 gives
  // 5 x (1 + 4.5) = 27.5.
  if (rolloff > 0.0) maximum = minimum * (1.0 + (1.0 / cut_off - 1.0) / rolloff);
  // Negated so that NaN, as from a minimum of 0 times infinity, also ends at the largest float;
  // the cast below then stays in range.
  if (!(maximum < std::numeric_limits<float>::max())) maximum = std::numeric_limits<float>::max();
  return buffer->SetDistances(float(minimum), float(maximum), false) == audio3d_ok;
}

bool a3d_buffer_c::SetPosition(const vector3_c& _position) {
  if (buffer == nullptr || !HasFlags(control_3d)) return false;
  return buffer->SetPosition(DeviceVector(_position)) == audio3d_ok;
}

bool a3d_buffer_c::SetVelocity(const vector3_c& _velocity) {
  if (buffer == nullptr || !HasFlags(control_3d)) return false;
  return buffer->SetVelocity(DeviceVector(_velocity)) == audio3d_ok;
}

bool a3d_buffer_c::SetPriority(float _priority) {
  if (buffer == nullptr) return false;
  // The priority lives in this field alone; the voice is not told.
  priority = Clamp(_priority, 0.0f, 1.0f);
  return true;
}

bool a3d_buffer_c::Seek(float _seconds) {
  if (buffer == nullptr) return false;
  const double time = _seconds > 0.0f ? double(_seconds) : 0.0;
  const audio3d_format_t& format = buffer->GetFormat();
  // Rounding down to whole sample frames keeps the offset from landing inside one: 0.5 s of 44100
  // Hz 16-bit stereo is 22050 x 4 = 88200 bytes.
  const double byte =
      std::floor(double(format.sample_rate) * time) * double(format.channels * (format.bits_per_sample / 8));
  // An infinite time fails this test too. An offset equal to the size passes, and the voice's
  // answer decides.
  if (!(byte <= double(buffer->GetSize()))) return false;
  return buffer->SetPlayPosition(uint32(byte)) == audio3d_ok;
}

bool a3d_buffer_c::IsPlaying() {
  return buffer != nullptr && buffer->IsPlaying();
}

bool a3d_buffer_c::Play() {
  if (buffer == nullptr) return false;
  const bool started = buffer->Play(loop) == audio3d_ok;
  // Committed even when the voice did not start, so settings made earlier take effect either way.
  system->CommitSettings();
  if (started && usage_record_c::IsEnabled()) {
    usage_record_c::Count("sound", "a3d");
    // The decoder sits beside this class in the finished object, so dynamic_cast has to look for
    // it there.
    if (!streamed)
      usage_record_c::Count("sound", "static");
    else if (dynamic_cast<const mp3_stream_c*>(this) != nullptr)
      usage_record_c::Count("sound", "mpeg stream");
    else if (dynamic_cast<const ogg_stream_c*>(this) != nullptr)
      usage_record_c::Count("sound", "ogg stream");
    if (!is_2d)
      usage_record_c::Count("sound", "3d");
  }
  return started;
}

bool a3d_buffer_c::Stop() {
  if (buffer == nullptr) return false;
  const bool stopped = buffer->Stop() == audio3d_ok;
  system->CommitSettings();
  return stopped;
}
