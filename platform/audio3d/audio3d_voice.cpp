/*
 * Plays sounds through OpenAL, in one of two modes for each voice. A whole sound goes Lock,
 * Unlock, Upload into one library buffer that voices sharing the memory play together. After
 * SetNotifications a voice is a ring instead: Unlock marks refilled segments, QueueWritten hands
 * them to the source in order, and PollRing takes played ones back so that TakeNotification can
 * report them. An empty segments list is what tells the modes apart. Position, velocity, direction
 * and distance setters write only pending, while ApplyPlacement and ApplyGain send placed, the pan
 * and the gain to the library.
 */
#include "platform/audio3d/audio3d_device.h"
#include "platform/audio3d/audio3d_memory.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Fills the memory with silence: 8-bit samples are unsigned with their midpoint at 0x80, 16-bit
// ones are signed around 0.
audio3d_memory_c::audio3d_memory_c(const audio3d_format_t& _format, uint32 _bytes)
    : format(_format), bytes(_bytes, _format.bits_per_sample == 8 ? 0x80 : 0) {}

audio3d_memory_c::~audio3d_memory_c() {
  if (buffer != 0) {
    ALuint name = buffer;
    alDeleteBuffers(1, &name);
  }
}

int audio3d_memory_c::GetAlFormat() const {
  if (format.channels == 2) return format.bits_per_sample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  return format.bits_per_sample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

// The first alGetError drops any older error, so that the checks below answer for this upload
// alone. The buffer name is made once and reused by later uploads.
uint32 audio3d_memory_c::Upload(const std::vector<uint32>& _sources) {
  alGetError();
  if (buffer == 0) {
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (alGetError() != AL_NO_ERROR) return 0;
    buffer = name;
  }
  for (uint32 source : _sources) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }
  // Whole frames only: the library refuses a partial one.
  const uint32 frame = uint32(format.channels * (format.bits_per_sample / 8));
  // Stereo 16-bit has 4-byte frames, so 1003 bytes upload as 1000.
  const uint32 size = uint32(bytes.size()) / frame * frame;
  alBufferData(buffer, GetAlFormat(), bytes.data(), ALsizei(size), format.sample_rate);
  const bool stored = alGetError() == AL_NO_ERROR;
  // The sources get the buffer back even when the upload failed; only uploaded and the result tell
  // the difference.
  for (uint32 source : _sources) alSourcei(source, AL_BUFFER, ALint(buffer));
  uploaded = stored;
  return stored ? buffer : 0;
}

// Takes over the source, which the destructor deletes, and counts itself as a user of the memory.
// If the sound was uploaded before, as with a duplicate, it can play at once.
audio3d_voice_c::audio3d_voice_c(audio3d_device_c& _device, std::shared_ptr<audio3d_memory_c> _memory,
                                 uint32 _source, bool _positional)
    : device(_device), memory(std::move(_memory)), source(_source), positional(_positional),
      frequency(uint32(memory->format.sample_rate)) {
  ++memory->users;
  device.Attach(this);
  if (memory->uploaded) alSourcei(source, AL_BUFFER, ALint(memory->GetBuffer()));
  // A voice without a place in the world is held relative to the listener with no rolloff, so
  // moving the listener changes neither its side nor its level.
  if (!positional) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  }
  ApplyPlacement();
  ApplyGain();
}

// Leaves the device's list first, so that an Unlock on shared memory no longer collects this
// source. The source must let go of its buffer before the memory goes, since the library refuses
// to delete a buffer that is attached; the memory pointer is released only after this body.
audio3d_voice_c::~audio3d_voice_c() {
  device.Use();
  device.Detach(this);
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  ReleaseRing();
  ALuint name = source;
  alDeleteSources(1, &name);
  --memory->users;
}

const audio3d_format_t& audio3d_voice_c::GetFormat() const {
  return memory->format;
}

uint32 audio3d_voice_c::GetSize() const {
  return uint32(memory->bytes.size());
}

// Hands out a copy of the range, not the bytes themselves, so Unlock can compare old and new. The
// staging room belongs to the memory: a second Lock, even by another voice sharing it, replaces
// the first.
uint8* audio3d_voice_c::Lock(uint32 _offset, uint32 _count, uint32* _result) {
  auto answer = [&](uint32 _code) {
    if (_result != nullptr) *_result = _code;
  };
  if (memory->lost) {
    answer(audio3d_lost);
    return nullptr;
  }
  const uint64 size = memory->bytes.size();
  // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and
  // pass.
  if (_count == 0 || uint64(_offset) + _count > size) {
    answer(audio3d_invalid);
    return nullptr;
  }
  memory->staging.assign(memory->bytes.begin() + _offset, memory->bytes.begin() + _offset + _count);
  answer(audio3d_ok);
  return memory->staging.data();
}

uint32 audio3d_voice_c::Unlock(uint32 _offset, uint32 _count) {
  if (memory->lost) return audio3d_lost;
  // The count must equal that of the Lock.
  if (uint64(_offset) + _count > memory->bytes.size() || memory->staging.size() != _count) return audio3d_invalid;
  device.Use();
  uint8* target = memory->bytes.data() + _offset;
  const bool changed = std::memcmp(target, memory->staging.data(), _count) != 0;
  std::memcpy(target, memory->staging.data(), _count);

  if (segments.empty()) {
    // A whole sound is written once or twice in its life: the room of a
    // lock would otherwise hold a second copy of it for good. A ring keeps
    // the room of one segment, which it locks again at every refill.
    std::vector<uint8>().swap(memory->staging);
    // An upload stops every voice on this memory, so unchanged data is not sent again and playing
    // voices go on undisturbed.
    if (!changed && memory->uploaded) return audio3d_ok;
    std::vector<uint32> sources;
    {
      // The lock covers only the walk over the list; the upload runs after it is released.
      std::lock_guard<std::mutex> hold(device.voices_lock);
      for (audio3d_voice_c* voice : device.voices)
        if (voice->memory == memory) sources.push_back(voice->source);
    }
    return memory->Upload(sources) != 0 ? audio3d_ok : audio3d_failed;
  }
  memory->staging.clear();
  // A ring: each segment that the range covers is ready to be queued again.
  for (segment_t& segment : segments)
    if (segment.begin >= _offset && segment.end <= _offset + _count && !segment.queued) segment.written = true;
  // The bytes are already copied at this point, which matters because queueing reads from them. A
  // segment still queued was not marked, as the library will not refill a buffer in its queue;
  // PollRing has to free it first.
  QueueWritten();
  return audio3d_ok;
}

// Cuts the memory into segments that end at the given offsets, where a final 0 means the end of
// the memory. With 4000 bytes, {1000, 2000, 0} gives 0-1000, 1000-2000 and 2000-4000. Offsets must
// rise and the last must reach the end, so {1000, 2000} is refused. The memory must have no other
// user, and a refused list leaves the current ring as it was.
uint32 audio3d_voice_c::SetNotifications(const std::vector<uint32>& _offsets) {
  if (memory->users > 1 || _offsets.empty() || memory->lost) return audio3d_invalid;
  const uint32 size = uint32(memory->bytes.size());
  std::vector<segment_t> cut;
  uint32 begin = 0;
  for (size_t i = 0; i < _offsets.size(); ++i) {
    const bool last = i + 1 == _offsets.size();
    const uint32 end = last ? (_offsets[i] == 0 ? size : _offsets[i]) : _offsets[i];
    if (end <= begin || end > size || (last && end != size)) return audio3d_invalid;
    segment_t segment;
    segment.begin = begin;
    segment.end = end;
    cut.push_back(segment);
    begin = end;
  }
  device.Use();
  ReleaseRing();
  // A source holding a single buffer does not accept a queue, so it is emptied first. Looping goes
  // off because a looping source never reports its buffers as processed, and no segment would come
  // back.
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  alGetError();
  for (segment_t& segment : cut) {
    ALuint name = 0;
    alGenBuffers(1, &name);
    segment.buffer = name;
  }
  // The segments are stored before the error check so that ReleaseRing can delete whichever
  // buffers were made.
  segments = std::move(cut);
  next_queue = 0;
  wants_play = false;
  if (alGetError() != AL_NO_ERROR) {
    ReleaseRing();
    return audio3d_failed;
  }
  QueueWritten();
  return audio3d_ok;
}

uint32 audio3d_voice_c::ClearNotifications() {
  device.Use();
  alSourceStop(source);
  ReleaseRing();
  return audio3d_ok;
}

// The source is emptied before the buffers are deleted, as the library keeps buffers that are
// still in a queue. Without a ring this does nothing, and a whole sound stays attached.
void audio3d_voice_c::ReleaseRing() {
  if (segments.empty()) return;
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);  // unqueues everything
  for (segment_t& segment : segments) {
    ALuint name = segment.buffer;
    if (name != 0) alDeleteBuffers(1, &name);
  }
  segments.clear();
  next_queue = 0;
  wants_play = false;
}

// Queues strictly in ring order and stops at the first segment that is not ready. If segment 1 is
// next and only segment 2 is written, both wait; once 1 is written, both go in, 1 first.
void audio3d_voice_c::QueueWritten() {
  const uint32 frame = uint32(memory->format.channels * (memory->format.bits_per_sample / 8));
  while (!segments.empty()) {
    segment_t& segment = segments[next_queue];
    if (!segment.written || segment.queued) break;
    ALuint name = segment.buffer;
    const uint32 size = (segment.end - segment.begin) / frame * frame;
    alBufferData(name, memory->GetAlFormat(), memory->bytes.data() + segment.begin, ALsizei(size),
                 memory->format.sample_rate);
    alSourceQueueBuffers(source, 1, &name);
    segment.written = false;
    segment.queued = true;
    next_queue = (next_queue + 1) % segments.size();
  }
  // A ring that ran dry stops in the library; it plays on once it has data.
  if (wants_play) {
    // Starting a source that already plays would throw it back to the beginning, hence the check.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(source);
  }
}

// Unqueues what the source has played through. Each such segment may be written again and has its
// notification raised.
void audio3d_voice_c::PollRing() {
  if (segments.empty()) return;
  device.Use();
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint name = 0;
    alSourceUnqueueBuffers(source, 1, &name);
    for (segment_t& segment : segments) {
      if (segment.buffer != name) continue;
      segment.queued = false;
      segment.finished = true;
    }
  }
}

// Reading a notification clears it, so each finished pass of a segment is reported once.
bool audio3d_voice_c::TakeNotification(int _index) {
  if (_index < 0 || size_t(_index) >= segments.size()) return false;
  PollRing();
  const bool finished = segments[_index].finished;
  segments[_index].finished = false;
  return finished;
}

// A whole sound must be uploaded first. A ring may start with nothing queued: wants_play remembers
// the request and QueueWritten starts the source when data comes. A ring ignores _loop, and a
// voice already playing is not restarted.
uint32 audio3d_voice_c::Play(bool _loop) {
  if (memory->lost) return audio3d_lost;
  device.Use();
  alGetError();
  if (segments.empty()) {
    if (!memory->uploaded) return audio3d_failed;
    alSourcei(source, AL_LOOPING, _loop ? AL_TRUE : AL_FALSE);
  } else {
    wants_play = true;
  }
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(source);
  return alGetError() == AL_NO_ERROR ? audio3d_ok : audio3d_failed;
}

// Pauses, so that Play continues from the same place; a real stop would also mark a ring's whole
// queue as processed. wants_play is cleared so that a later refill does not start the ring again.
uint32 audio3d_voice_c::Stop() {
  device.Use();
  alGetError();
  wants_play = false;
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alSourcePause(source);
  return alGetError() == AL_NO_ERROR ? audio3d_ok : audio3d_failed;
}

// A ring answers with the intent, since its source can halt for a moment when it runs dry.
bool audio3d_voice_c::IsPlaying() {
  if (!segments.empty()) return wants_play;
  device.Use();
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

uint32 audio3d_voice_c::SetPlayPosition(uint32 _byte) {
  if (!segments.empty()) return audio3d_invalid;
  if (_byte > memory->bytes.size()) return audio3d_invalid;
  device.Use();
  const uint32 frame = uint32(memory->format.channels * (memory->format.bits_per_sample / 8));
  alGetError();
  // A stopped or never started source keeps no offset; pausing it at the
  // start gives it one, and Play then continues from there.
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if ((state == AL_INITIAL || state == AL_STOPPED) && memory->uploaded) {
    alSourceRewind(source);
    alSourcePlay(source);
    alSourcePause(source);
  }
  // Rounded down to a whole frame, as in stereo 16-bit, where byte 1003 becomes 1000.
  alSourcei(source, AL_BYTE_OFFSET, ALint(_byte / frame * frame));
  return alGetError() == AL_NO_ERROR ? audio3d_ok : audio3d_failed;
}

// On failure *_byte is left untouched.
uint32 audio3d_voice_c::GetPlayPosition(uint32* _byte) {
  if (_byte == nullptr) return audio3d_invalid;
  device.Use();
  ALint offset = 0;
  alGetError();
  alGetSourcei(source, AL_BYTE_OFFSET, &offset);
  if (alGetError() != AL_NO_ERROR) return audio3d_failed;
  *_byte = uint32(std::max(offset, 0));
  return audio3d_ok;
}

// The rate becomes a pitch relative to the sound's own: 44100 on a 22050 sound gives 2, twice as
// fast and an octave up. Zero returns to the sound's own rate.
uint32 audio3d_voice_c::SetFrequency(uint32 _rate) {
  const uint32 rate = _rate == 0 ? uint32(memory->format.sample_rate) : _rate;
  if (rate < 100 || rate > 200000) return audio3d_invalid;
  device.Use();
  frequency = rate;
  alSourcef(source, AL_PITCH, float(rate) / float(memory->format.sample_rate));
  return alGetError() == AL_NO_ERROR ? audio3d_ok : audio3d_failed;
}

uint32 audio3d_voice_c::SetGain(float _gain) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(_gain >= 0.0f && _gain <= 1.0f)) return audio3d_invalid;
  gain = _gain;
  ApplyGain();
  return audio3d_ok;
}

uint32 audio3d_voice_c::SetPanGains(float _left, float _right) {
  if (!(_left >= 0.0f && _left <= 1.0f && _right >= 0.0f && _right <= 1.0f)) return audio3d_invalid;
  pan_left = _left;
  pan_right = _right;
  // Pan sets both the side and the level of a voice that is not positional, so both are sent
  // again.
  ApplyPlacement();
  ApplyGain();
  return audio3d_ok;
}

uint32 audio3d_voice_c::SetDistances(float _minimum, float _maximum, bool _mute_beyond_max) {
  // Checking the maximum for infinity covers the minimum, which cannot exceed it.
  if (!(_minimum >= 0.0f) || !(_maximum >= _minimum) || !std::isfinite(_maximum)) return audio3d_invalid;
  pending.minimum = _minimum;
  pending.maximum = _maximum;
  pending.mute_beyond_max = _mute_beyond_max;
  placement_changed = true;
  return audio3d_ok;
}

namespace {

bool IsFinite(const audio3d_vector_t& _v) {
  return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z);
}

} // namespace

// Changes nothing audible by itself, since the library is given placed, not pending.
uint32 audio3d_voice_c::SetPosition(const audio3d_vector_t& _position) {
  if (!IsFinite(_position)) return audio3d_invalid;
  pending.position = _position;
  placement_changed = true;
  return audio3d_ok;
}

uint32 audio3d_voice_c::SetVelocity(const audio3d_vector_t& _velocity) {
  if (!IsFinite(_velocity)) return audio3d_invalid;
  pending.velocity = _velocity;
  placement_changed = true;
  return audio3d_ok;
}

uint32 audio3d_voice_c::SetDirection(const audio3d_vector_t& _direction) {
  if (!IsFinite(_direction)) return audio3d_invalid;
  pending.direction = _direction;
  placement_changed = true;
  return audio3d_ok;
}

void audio3d_voice_c::ApplyPlacement() {
  device.Use();
  if (positional) {
    // Z changes sign here and in the velocity because OpenAL looks along negative z.
    alSource3f(source, AL_POSITION, placed.position.x, placed.position.y, -placed.position.z);
    alSource3f(source, AL_VELOCITY, placed.velocity.x, placed.velocity.y, -placed.velocity.z);
    alSourcef(source, AL_REFERENCE_DISTANCE, placed.minimum);
    alSourcef(source, AL_MAX_DISTANCE, placed.maximum);
    alSourcef(source, AL_ROLLOFF_FACTOR, device.listener.rolloff);
    // The mute beyond the maximum distance depends on the position just sent, so the gain is
    // worked out again.
    ApplyGain();
    return;
  }
  // A panned voice sits on a circle around the listener: the quieter side
  // sets the angle, the louder one stays at the voice's gain.
  if (pan_left == pan_right) {
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  } else {
    const float quarter = std::atan2(pan_right, pan_left);  // 0 left .. pi/2 right
    // Left 1 and right 0 give -pi/2, the point (-1, 0, 0) at the far left. Left 1 and right 0.5
    // give about -0.64, the point (-0.6, 0, -0.8), ahead and to the left.
    const float azimuth = (quarter - 0.7853982f) * 2.0f;
    alSource3f(source, AL_POSITION, std::sin(azimuth), 0.0f, -std::cos(azimuth));
  }
}

void audio3d_voice_c::ApplyGain() {
  device.Use();
  float level = gain;
  if (!positional) {
    // Gain 0.5 with pan 0.2 and 0.8 gives a level of 0.4.
    level *= std::max(pan_left, pan_right);
  } else if (placed.mute_beyond_max) {
    // Settings change only at a commit, so the distance checked here holds
    // until the next one.
    const audio3d_vector_t& l = device.listener.position;
    const float dx = placed.position.x - l.x, dy = placed.position.y - l.y, dz = placed.position.z - l.z;
    // A voice exactly at the maximum is still heard. Both points keep the program's z direction
    // here, which leaves the distance the same.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > placed.maximum) level = 0.0f;
  }
  alSourcef(source, AL_GAIN, level);
}

// The flag sits in the shared memory, so all voices on it become lost together; Lock, Unlock, Play
// and SetNotifications then refuse until Restore clears it.
void audio3d_voice_c::Lose() {
  memory->lost = true;
}

bool audio3d_voice_c::IsLost() const {
  return memory->lost;
}

uint32 audio3d_voice_c::Restore() {
  memory->lost = false;
  return audio3d_ok;
}
