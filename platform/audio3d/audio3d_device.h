#pragma once

#include "foundation/types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The 3D sound device that the DirectSound and A3D back ends play through,
// over OpenAL Soft: one output with one listener, and voices (one OpenAL
// source each) that play either a whole sound held in memory, possibly
// shared between voices, or a ring of segments queued one after the other.
//
// Every 3D setting of the listener and of the voices waits until Commit,
// which applies them all at once. Gains, pitch, loop and play state act at
// once. Results are codes (audio3d_ok on success), nothing throws.
//
// One device is in use at a time: it makes its context the current one. A
// ring voice may be written and polled from a refill thread while the main
// thread uses other voices; the device's voice list has its own lock, a
// voice's settings belong to the thread that owns the voice.

enum audio3d_result_e : uint32 {
  audio3d_ok = 0,
  audio3d_failed = 1,   // the library refused the call
  audio3d_invalid = 2,  // an argument or the voice's kind does not allow it
  audio3d_lost = 3,     // the voice's memory is gone until Restore
};

struct audio3d_vector_t {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool operator==(const audio3d_vector_t&) const = default;
};

// PCM of a voice: 8-bit unsigned or 16-bit signed, 1 or 2 channels.
struct audio3d_format_t {
  int channels = 0;
  int sample_rate = 0;
  int bits_per_sample = 0;
  bool operator==(const audio3d_format_t&) const = default;
};

// What an output does with a mix that goes past full scale: the game's
// outputs limit it; a raw one hands it on as it is, so that a test can
// measure the mix itself.
enum audio3d_peaks_e {
  audio3d_peaks_limited,
  audio3d_peaks_raw,
};

class audio3d_voice_c;
class audio3d_memory_c;

class audio3d_device_c {
public:
  // The system's default output, limited; null when there is no device.
  static std::unique_ptr<audio3d_device_c> OpenDefault();
  // A named output, limited; null when it does not exist.
  static std::unique_ptr<audio3d_device_c> Open(const char* _name);
  // An output that plays nothing by itself: Render mixes the next frames on
  // demand, as stereo at _rate, 16-bit or, with _float_samples, as floats
  // that keep whatever goes past full scale (1.0), so that a mix that a
  // 16-bit output would clip shows; with audio3d_peaks_limited it mixes as
  // the game's outputs do. Null when the library cannot do it.
  static std::unique_ptr<audio3d_device_c> OpenLoopback(int _rate, bool _float_samples = false,
                                                        audio3d_peaks_e _peaks = audio3d_peaks_raw);

  ~audio3d_device_c();
  audio3d_device_c(const audio3d_device_c&) = delete;

  // Closes the library's output of every device open now, for a program
  // that ends at once without deleting them (its display lost): the sound
  // server sees its outputs closed. The devices stay, silent, with their
  // calls refused; deleting them closes nothing more. Any thread. Answers
  // how many outputs it closed.
  static int CloseEvery();
  bool IsClosed() const { return closed.load(); }
  audio3d_device_c& operator=(const audio3d_device_c&) = delete;

  // The format the program asks the output to mix in. Checked and kept; the
  // library mixes at the output's own rate and converts.
  uint32 SetOutputFormat(const audio3d_format_t& _format);

  // Deferred until Commit. Orientation takes the front and up directions.
  uint32 SetListenerPosition(const audio3d_vector_t& _position);
  uint32 SetListenerVelocity(const audio3d_vector_t& _velocity);
  uint32 SetListenerOrientation(const audio3d_vector_t& _front, const audio3d_vector_t& _up);
  // How fast positional voices fade with distance (0 none); deferred.
  uint32 SetRolloffFactor(float _factor);
  // Scales the Doppler shift (0 none); deferred.
  uint32 SetDopplerFactor(float _factor);
  // Applies every deferred setting of the listener and of all voices.
  uint32 Commit();

  // What the listener plays with now (committed values).
  audio3d_vector_t GetListenerPosition() const { return listener.position; }
  float GetRolloffFactor() const { return listener.rolloff; }

  bool IsLoopback() const { return loopback; }
  // Loopback only, in the output's sample type: mixes _frames stereo frames
  // into _samples.
  uint32 Render(int16* _samples, int _frames);
  uint32 Render(float* _samples, int _frames);

  // A voice over a new block of _bytes bytes (silence). _positional voices
  // are placed in the world; the others play as they are, centred or panned.
  // Null for an empty block, a format other than 8- or 16-bit PCM with 1 or
  // 2 channels, or when the library cannot make a source.
  std::unique_ptr<audio3d_voice_c> CreateVoice(const audio3d_format_t& _format, uint32 _bytes, bool _positional);
  // A new voice that shares _voice's memory: writing one writes both. Its
  // settings start at the defaults; null on failure.
  std::unique_ptr<audio3d_voice_c> DuplicateVoice(const audio3d_voice_c& _voice);

private:
  friend class audio3d_voice_c;
  struct listener_t {
    audio3d_vector_t position, velocity;
    audio3d_vector_t front{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
    float rolloff = 1.0f;
    float doppler = 1.0f;
  };

  audio3d_device_c(void* _device, void* _context, bool _loopback);
  void Use() const;
  void Attach(audio3d_voice_c* _voice);
  void Detach(audio3d_voice_c* _voice);
  void ApplyListener();

  void Close();

  void* device;   // ALCdevice
  void* context;  // ALCcontext
  bool loopback;
  std::atomic<bool> closed{false};
  bool float_samples = false;
  audio3d_format_t output_format;
  listener_t listener;
  listener_t pending;
  bool listener_changed = false;

  std::mutex voices_lock;
  std::vector<audio3d_voice_c*> voices;
};

// One playing voice. A voice over a whole sound plays it once or looping;
// a ring voice (after SetNotifications) plays its segments in ring order,
// each one once it has been written, and reports each as it finishes.
class audio3d_voice_c {
public:
  ~audio3d_voice_c();
  audio3d_voice_c(const audio3d_voice_c&) = delete;
  audio3d_voice_c& operator=(const audio3d_voice_c&) = delete;

  const audio3d_format_t& GetFormat() const;
  uint32 GetSize() const;
  bool IsPositional() const { return positional; }
  bool SharesMemoryWith(const audio3d_voice_c& _other) const { return memory == _other.memory; }

  // Writing: Lock gives the bytes [_offset, _offset + _count) (null when
  // the range does not fit, or with audio3d_lost in _result); Unlock hands
  // them to the output. Rewriting identical bytes costs nothing.
  uint8* Lock(uint32 _offset, uint32 _count, uint32* _result);
  uint32 Unlock(uint32 _offset, uint32 _count);

  // Cuts the memory into segments that end at the given byte offsets, in
  // ascending order with the last one 0 (the end of the memory); from now
  // on the voice plays the segments in ring order, each once it has been
  // written (Lock and Unlock of a range that covers it). Refused for memory that
  // another voice shares, and for offsets out of order.
  uint32 SetNotifications(const std::vector<uint32>& _offsets);
  uint32 ClearNotifications();
  // Whether segment _index has finished playing since this was last asked
  // (asking clears it). A finished segment plays again once rewritten.
  bool TakeNotification(int _index);

  // Play continues from where Stop left; a whole sound loops while _loop.
  uint32 Play(bool _loop);
  uint32 Stop();
  bool IsPlaying();
  // Byte position in a whole sound.
  uint32 SetPlayPosition(uint32 _byte);
  uint32 GetPlayPosition(uint32* _byte);

  // Playback rate in samples per second; 0 restores the sound's own.
  uint32 SetFrequency(uint32 _rate);
  uint32 GetFrequency() const { return frequency; }
  uint32 SetGain(float _gain);  // linear, 0..1
  float GetGain() const { return gain; }
  // Linear gains of the left and right channels (non-positional voices).
  uint32 SetPanGains(float _left, float _right);
  float GetPanLeft() const { return pan_left; }
  float GetPanRight() const { return pan_right; }

  // Positional settings, deferred until the device's Commit. Within the
  // minimum distance the voice keeps full volume; beyond the maximum it no
  // longer fades, or is silent when _mute_beyond_max.
  uint32 SetDistances(float _minimum, float _maximum, bool _mute_beyond_max);
  uint32 SetPosition(const audio3d_vector_t& _position);
  uint32 SetVelocity(const audio3d_vector_t& _velocity);
  // A direction kept with the voice (the orientation of a sound cone).
  uint32 SetDirection(const audio3d_vector_t& _direction);
  // The values in force (committed ones).
  float GetMinimumDistance() const { return placed.minimum; }
  float GetMaximumDistance() const { return placed.maximum; }
  bool GetMuteBeyondMax() const { return placed.mute_beyond_max; }
  audio3d_vector_t GetPosition() const { return placed.position; }
  audio3d_vector_t GetVelocity() const { return placed.velocity; }
  audio3d_vector_t GetDirection() const { return placed.direction; }

  // Test support and device events: the memory is dropped (as a buffer that
  // the output took back); Lock and Play report audio3d_lost until Restore.
  void Lose();
  bool IsLost() const;
  uint32 Restore();

private:
  friend class audio3d_device_c;
  struct placement_t {
    float minimum = 1.0f;
    float maximum = 1e9f;
    bool mute_beyond_max = false;
    audio3d_vector_t position, velocity, direction;
  };
  struct segment_t {
    uint32 begin = 0, end = 0;
    uint32 buffer = 0;  // ALuint
    bool written = false, queued = false, finished = false;
  };

  audio3d_voice_c(audio3d_device_c& _device, std::shared_ptr<audio3d_memory_c> _memory, uint32 _source,
                  bool _positional);
  void ApplyPlacement();
  void ApplyGain();
  void PollRing();
  void QueueWritten();
  void ReleaseRing();

  audio3d_device_c& device;
  std::shared_ptr<audio3d_memory_c> memory;
  uint32 source;  // ALuint
  bool positional;

  uint32 frequency;
  float gain = 1.0f;
  float pan_left = 1.0f, pan_right = 1.0f;
  placement_t placed, pending;
  bool placement_changed = false;

  std::vector<segment_t> segments;  // empty for a whole sound
  size_t next_queue = 0;
  bool wants_play = false;
};
