#include "platform/audio3d/audio3d_device.h"

#include "platform/audio3d/audio3d_memory.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

ALCdevice* AsDevice(void* _device) {
  return static_cast<ALCdevice*>(_device);
}

ALCcontext* AsContext(void* _context) {
  return static_cast<ALCcontext*>(_context);
}

// Extension entry points, looked up once the library says they exist.
LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen() {
  return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

LPALCRENDERSAMPLESSOFT RenderSamples() {
  return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}

bool IsFinite(const audio3d_vector_t& _v) {
  return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z);
}

// The mix a context is made for. No head-related filters: every device
// mixes the same way. No auxiliary sends: no effect slot is ever made, and
// the library would otherwise keep send state in each of its voices (about
// 0.75 MiB for the two it offers). The number of sources is left to the
// library: the OpenAL Soft of this system grants no fewer than 256 whatever
// a context asks for, and makes its 256 voices (some 7.5 MiB) for every
// context all the same.
//
// The limiter is asked for whatever the sample type: a battle sums enough
// voices to pass full scale, which an integer output clips hard and a float
// one, which many desktop sound servers take, hands on to be clipped
// further down. A raw mix is for measuring levels only.
std::vector<ALCint> ContextAttributes(std::initializer_list<ALCint> _format, audio3d_peaks_e _peaks) {
  std::vector<ALCint> attributes(_format);
  attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT,
                                       _peaks == audio3d_peaks_limited ? ALC_TRUE : ALC_FALSE,
                                       ALC_MAX_AUXILIARY_SENDS, 0, 0});
  return attributes;
}

// Every device made and not yet deleted, for CloseEvery. Never freed: a
// device deleted at the program's exit still finds it.
std::mutex& OpenDevicesLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<audio3d_device_c*>& OpenDevices() {
  static std::vector<audio3d_device_c*>* devices = new std::vector<audio3d_device_c*>;
  return *devices;
}

} // namespace

std::unique_ptr<audio3d_device_c> audio3d_device_c::OpenDefault() {
  return Open(nullptr);
}

std::unique_ptr<audio3d_device_c> audio3d_device_c::Open(const char* _name) {
  ALCdevice* device = alcOpenDevice(_name);
  if (device == nullptr) return nullptr;
  const std::vector<ALCint> attributes = ContextAttributes({}, audio3d_peaks_limited);
  ALCcontext* context = alcCreateContext(device, attributes.data());
  if (context == nullptr) {
    alcCloseDevice(device);
    return nullptr;
  }
  return std::unique_ptr<audio3d_device_c>(new audio3d_device_c(device, context, false));
}

std::unique_ptr<audio3d_device_c> audio3d_device_c::OpenLoopback(int _rate, bool _float_samples,
                                                                 audio3d_peaks_e _peaks) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  const LPALCLOOPBACKOPENDEVICESOFT open = LoopbackOpen();
  if (open == nullptr || RenderSamples() == nullptr) return nullptr;
  ALCdevice* device = open(nullptr);
  if (device == nullptr) return nullptr;
  const std::vector<ALCint> attributes =
      ContextAttributes({ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                         _float_samples ? ALC_FLOAT_SOFT : ALC_SHORT_SOFT, ALC_FREQUENCY, _rate},
                        _peaks);
  ALCcontext* context = alcCreateContext(device, attributes.data());
  if (context == nullptr) {
    alcCloseDevice(device);
    return nullptr;
  }
  std::unique_ptr<audio3d_device_c> opened(new audio3d_device_c(device, context, true));
  opened->float_samples = _float_samples;
  return opened;
}

audio3d_device_c::audio3d_device_c(void* _device, void* _context, bool _loopback)
    : device(_device), context(_context), loopback(_loopback) {
  Use();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  ApplyListener();
  std::lock_guard<std::mutex> hold(OpenDevicesLock());
  OpenDevices().push_back(this);
}

audio3d_device_c::~audio3d_device_c() {
  {
    std::lock_guard<std::mutex> hold(OpenDevicesLock());
    std::erase(OpenDevices(), this);
  }
  // Voices belong to their owners, who delete them first; a context with
  // sources left would keep the library's memory.
  Close();
}

int audio3d_device_c::CloseEvery() {
  std::lock_guard<std::mutex> hold(OpenDevicesLock());
  int count = 0;
  for (audio3d_device_c* device : OpenDevices()) {
    if (device->closed.load()) continue;
    device->Close();
    ++count;
  }
  return count;
}

void audio3d_device_c::Close() {
  if (closed.exchange(true)) return;
  if (alcGetCurrentContext() == AsContext(context)) alcMakeContextCurrent(nullptr);
  alcDestroyContext(AsContext(context));
  alcCloseDevice(AsDevice(device));
}

void audio3d_device_c::Use() const {
  if (closed.load()) return;
  if (alcGetCurrentContext() != AsContext(context)) alcMakeContextCurrent(AsContext(context));
}

uint32 audio3d_device_c::SetOutputFormat(const audio3d_format_t& _format) {
  if (_format.channels < 1 || _format.channels > 2) return audio3d_invalid;
  if (_format.bits_per_sample != 8 && _format.bits_per_sample != 16) return audio3d_invalid;
  if (_format.sample_rate < 100 || _format.sample_rate > 200000) return audio3d_invalid;
  output_format = _format;
  return audio3d_ok;
}

uint32 audio3d_device_c::SetListenerPosition(const audio3d_vector_t& _position) {
  if (!IsFinite(_position)) return audio3d_invalid;
  pending.position = _position;
  listener_changed = true;
  return audio3d_ok;
}

uint32 audio3d_device_c::SetListenerVelocity(const audio3d_vector_t& _velocity) {
  if (!IsFinite(_velocity)) return audio3d_invalid;
  pending.velocity = _velocity;
  listener_changed = true;
  return audio3d_ok;
}

uint32 audio3d_device_c::SetListenerOrientation(const audio3d_vector_t& _front, const audio3d_vector_t& _up) {
  if (!IsFinite(_front) || !IsFinite(_up)) return audio3d_invalid;
  pending.front = _front;
  pending.up = _up;
  listener_changed = true;
  return audio3d_ok;
}

uint32 audio3d_device_c::SetRolloffFactor(float _factor) {
  if (!(_factor >= 0.0f) || !std::isfinite(_factor)) return audio3d_invalid;
  pending.rolloff = _factor;
  listener_changed = true;
  return audio3d_ok;
}

uint32 audio3d_device_c::SetDopplerFactor(float _factor) {
  if (!(_factor >= 0.0f) || !std::isfinite(_factor)) return audio3d_invalid;
  pending.doppler = _factor;
  listener_changed = true;
  return audio3d_ok;
}

uint32 audio3d_device_c::Commit() {
  Use();
  // Everything applied here reaches the mixer in one step.
  auto defer = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
  auto process = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
  const bool batch = alIsExtensionPresent("AL_SOFT_deferred_updates") && defer != nullptr && process != nullptr;
  if (batch) defer();
  if (listener_changed) {
    listener = pending;
    listener_changed = false;
    ApplyListener();
  }
  {
    std::lock_guard<std::mutex> hold(voices_lock);
    for (audio3d_voice_c* voice : voices) {
      if (voice->placement_changed) {
        voice->placed = voice->pending;
        voice->placement_changed = false;
      }
      voice->ApplyPlacement();
    }
  }
  if (batch) process();
  return alGetError() == AL_NO_ERROR ? audio3d_ok : audio3d_failed;
}

void audio3d_device_c::ApplyListener() {
  // The program's axes are left-handed (z into the screen); OpenAL's are
  // right-handed, so z changes sign everywhere.
  const ALfloat orientation[6] = {listener.front.x, listener.front.y, -listener.front.z,
                                  listener.up.x,    listener.up.y,    -listener.up.z};
  alListener3f(AL_POSITION, listener.position.x, listener.position.y, -listener.position.z);
  alListener3f(AL_VELOCITY, listener.velocity.x, listener.velocity.y, -listener.velocity.z);
  alListenerfv(AL_ORIENTATION, orientation);
  alDopplerFactor(listener.doppler);
}

uint32 audio3d_device_c::Render(int16* _samples, int _frames) {
  if (closed.load()) return audio3d_failed;
  if (!loopback || float_samples || _samples == nullptr || _frames < 0) return audio3d_invalid;
  Use();
  RenderSamples()(AsDevice(device), _samples, _frames);
  return alcGetError(AsDevice(device)) == ALC_NO_ERROR ? audio3d_ok : audio3d_failed;
}

uint32 audio3d_device_c::Render(float* _samples, int _frames) {
  if (closed.load()) return audio3d_failed;
  if (!loopback || !float_samples || _samples == nullptr || _frames < 0) return audio3d_invalid;
  Use();
  RenderSamples()(AsDevice(device), _samples, _frames);
  return alcGetError(AsDevice(device)) == ALC_NO_ERROR ? audio3d_ok : audio3d_failed;
}

std::unique_ptr<audio3d_voice_c> audio3d_device_c::CreateVoice(const audio3d_format_t& _format, uint32 _bytes,
                                                                bool _positional) {
  if (_format.channels < 1 || _format.channels > 2) return nullptr;
  if (_format.bits_per_sample != 8 && _format.bits_per_sample != 16) return nullptr;
  if (_format.sample_rate < 1 || _format.sample_rate > 384000 || _bytes == 0) return nullptr;
  Use();
  auto memory = std::make_shared<audio3d_memory_c>(_format, _bytes);
  ALuint source = 0;
  alGetError();
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) return nullptr;
  return std::unique_ptr<audio3d_voice_c>(new audio3d_voice_c(*this, std::move(memory), source, _positional));
}

std::unique_ptr<audio3d_voice_c> audio3d_device_c::DuplicateVoice(const audio3d_voice_c& _voice) {
  if (&_voice.device != this || !_voice.segments.empty()) return nullptr;
  Use();
  ALuint source = 0;
  alGetError();
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) return nullptr;
  return std::unique_ptr<audio3d_voice_c>(new audio3d_voice_c(*this, _voice.memory, source, _voice.positional));
}

void audio3d_device_c::Attach(audio3d_voice_c* _voice) {
  std::lock_guard<std::mutex> hold(voices_lock);
  voices.push_back(_voice);
}

void audio3d_device_c::Detach(audio3d_voice_c* _voice) {
  std::lock_guard<std::mutex> hold(voices_lock);
  voices.erase(std::remove(voices.begin(), voices.end(), _voice), voices.end());
}
