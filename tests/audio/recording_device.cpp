/*
 * Implements a sound back end that keeps what it receives in plain members for tests to inspect.
 * Listener settings become text lines that wait in `pending` until CommitSettings appends them to
 * `committed`; pitch, volume, pan and 3D settings of a source are stored only if its flags allow
 * them. A static source gets its PCM from Fill during construction, and again from Play after its
 * buffer was lost. Its destructor writes to the system's `deleted` list, so the system has to
 * outlive its sources.
 */
#include "recording_device.h"

#include "audio/pcm_fill.h"
#include "foundation/file_error.h"
#include "foundation/matrix.h"

#include <sstream>

namespace velmora_test {

namespace {

// Default stream formatting drops trailing zeros, so SetRolloffFactor(2.0f) is recorded as
// "rolloff 2"; tests compare these exact strings.
std::string Text(const char* _setting, std::initializer_list<float> _values) {
  std::ostringstream text;
  text << _setting;
  for (float value : _values) text << ' ' << value;
  return text.str();
}

} // namespace

recording_sound_system_c::recording_sound_system_c(int _flags) : sound_system_c(_flags) {}

// The sources go in this body because their destructors append to `deleted`, a member that no
// longer exists once the base destructor runs.
recording_sound_system_c::~recording_sound_system_c() {
  DeleteAllSources();
}

sound_source_c* recording_sound_system_c::CreateStaticSource(const char* _path, int _flags) {
  return new recording_static_source_c(this, _path, _flags);
}

bool recording_sound_system_c::Defer(const std::string& _setting) {
  if ((GetFlags() & control_3d) == 0) return false;
  pending.push_back(_setting);
  return true;
}

bool recording_sound_system_c::SetRolloffFactor(float _factor) {
  return Defer(Text("rolloff", {_factor}));
}

bool recording_sound_system_c::SetDopplerFactor(float _factor) {
  return Defer(Text("doppler", {_factor}));
}

bool recording_sound_system_c::SetListenerPosition(const vector3_c& _position) {
  return Defer(Text("listener position", {_position.x, _position.y, _position.z}));
}

bool recording_sound_system_c::SetListenerVelocity(const vector3_c& _velocity) {
  return Defer(Text("listener velocity", {_velocity.x, _velocity.y, _velocity.z}));
}

// An identity matrix gives "listener front up 0 0 1 0 1 0".
bool recording_sound_system_c::SetListenerOrientation(const matrix33_c& _rotation) {
  // What a device takes: the front direction (row 2), then the up direction (row 1).
  const float(&m)[3][3] = _rotation.m;
  return Defer(Text("listener front up", {m[2][0], m[2][1], m[2][2], m[1][0], m[1][1], m[1][2]}));
}

bool recording_sound_system_c::CommitSettings() {
  if ((GetFlags() & control_3d) == 0) return false;
  // Appending keeps the settings of earlier commits, so `committed` is the whole history in call
  // order.
  committed.insert(committed.end(), pending.begin(), pending.end());
  pending.clear();
  return true;
}

recording_buffer_c::recording_buffer_c(recording_sound_system_c* _system, const char* _name)
    : name(_name != nullptr ? _name : ""), device(_system) {}

// `pcm`, `delivered`, `fills`, `playing` and `lost` are left out and take their defaults. When a
// recording_static_source_c is copied, that class builds the virtual base and the sound_source_c
// initialiser here is skipped.
recording_buffer_c::recording_buffer_c(const recording_buffer_c& _other)
    : sound_source_c(_other), name(_other.name), pitch(_other.pitch), volume(_other.volume), pan(_other.pan),
      distance(_other.distance), priority(_other.priority), position(_other.position), velocity(_other.velocity),
      loop(_other.loop), device(_other.device) {}

void recording_buffer_c::Fill(unsigned _bytes) {
  // 0xee is neither 16-bit silence (0) nor 8-bit silence (0x80), so a byte the fill leaves
  // untouched stands out.
  pcm.assign(_bytes, 0xee);
  delivered = FillWithPcm(*this, pcm.data(), _bytes);
  ++fills;
  // Reached only if the fill did not throw; otherwise `lost` stays set and the next Play tries
  // again.
  lost = false;
}

bool recording_buffer_c::SetPitch(float _factor) {
  if (!HasFlags(pitch_control)) return false;
  pitch = _factor;
  return true;
}

bool recording_buffer_c::SetVolume(float _decibels) {
  if (!HasFlags(volume_control)) return false;
  volume = _decibels;
  return true;
}

bool recording_buffer_c::SetPan(float _decibels) {
  if (!HasFlags(pan_control)) return false;
  pan = _decibels;
  return true;
}

bool recording_buffer_c::SetNominalDistance(float _distance) {
  if (!HasFlags(control_3d)) return false;
  distance = _distance;
  return true;
}

bool recording_buffer_c::SetPosition(const vector3_c& _position) {
  if (!HasFlags(control_3d)) return false;
  position = _position;
  return true;
}

bool recording_buffer_c::SetVelocity(const vector3_c& _velocity) {
  if (!HasFlags(control_3d)) return false;
  velocity = _velocity;
  return true;
}

bool recording_buffer_c::SetPriority(float _priority) {
  priority = _priority;
  return true;
}

bool recording_buffer_c::SetLoop(bool _loop) {
  loop = _loop;
  return true;
}

bool recording_buffer_c::IsPlaying() {
  return playing;
}

bool recording_buffer_c::Play() {
  if (lost) {
    // Playback answers, it does not throw: a sound whose file has gone is
    // reported as not played rather than played as silence.
    try {
      // The buffer keeps the size it got at construction, even if the file has changed its length
      // since.
      Fill(static_cast<unsigned>(pcm.size()));
    } catch (const file_error_c&) {
      return false;
    }
  }
  playing = true;
  return true;
}

bool recording_buffer_c::Stop() {
  playing = false;
  return true;
}

recording_static_source_c::recording_static_source_c(recording_sound_system_c* _system, const char* _path,
                                                     int _flags)
    : sound_source_c(_system, _flags), static_source_c(_system, _path, _flags), recording_buffer_c(_system, _path) {
  // Filling waits for the constructor body, when both bases are complete and Read reaches the
  // static source's wave. If it throws, the bases are unwound but this class's destructor does not
  // run, so `deleted` gets no entry.
  Fill(GetWave().GetSize());
}

recording_static_source_c::recording_static_source_c(const recording_static_source_c& _other)
    : sound_source_c(_other), static_source_c(_other), recording_buffer_c(_other) {
  Fill(GetWave().GetSize());
}

recording_static_source_c::~recording_static_source_c() {
  device->deleted.push_back(name);
}

sound_source_c* recording_static_source_c::Clone() const {
  return new recording_static_source_c(*this);
}

} // namespace velmora_test
