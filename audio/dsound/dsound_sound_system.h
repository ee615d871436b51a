#pragma once

#include "audio/sound_system.h"
#include "audio/wave_format.h"
#include "foundation/string.h"

#include <list>
#include <memory>

class audio3d_device_c;
class audio3d_voice_c;
class stream_pacer_c;

// Buffer description: the capability bits a buffer is created with and its
// size. Two descriptions are equal when every field is.
struct dsound_description_t {
  uint32 flags = 0;
  uint32 buffer_bytes = 0;
  bool operator==(const dsound_description_t&) const = default;
};

enum dsound_caps_e : uint32 {
  dsound_caps_primary_buffer = 0x1,
  dsound_caps_static = 0x2,
  dsound_caps_software = 0x8,
  dsound_caps_3d = 0x10,
  dsound_caps_frequency = 0x20,
  dsound_caps_pan = 0x40,
  dsound_caps_volume = 0x80,
  dsound_caps_position_notify = 0x100,
  dsound_caps_current_position = 0x10000,
  dsound_caps_mute_at_max_distance = 0x20000,
  dsound_caps_defer = 0x40000,  // the voice is chosen when the buffer plays
};

// The DirectSound back end: one output with a 3D listener (with control_3d),
// static sources whose buffers are shared between copies of the same sound,
// and streams on looping segment rings. Listener, rolloff, Doppler and the
// sources' 3D settings wait for CommitSettings.
class dsound_sound_system_c : public sound_system_c {
public:
  // The default output, mixing (_channels, _frequency, _bits). No device, or
  // a format it refuses, throws dsound_error_c: the game then has no sound.
  dsound_sound_system_c(void* _window, int _channels, int _frequency, int _bits_per_sample, bool _software_mixing,
                        int _flags);
  // The same over a given device (null: no device); _pacer paces the refill
  // threads of the streams (null: real time).
  dsound_sound_system_c(std::unique_ptr<audio3d_device_c> _device, int _channels, int _frequency,
                        int _bits_per_sample, bool _software_mixing, int _flags, stream_pacer_c* _pacer = nullptr);
  // Deletes every source, then closes the device.
  ~dsound_sound_system_c() override;

  sound_source_c* CreateStaticSource(const char* _path, int _flags) override;
  sound_source_c* CreateMp3Stream(const char* _path, float _buffer_length, int _flags) override;
  sound_source_c* CreateOggStream(const char* _path, float _buffer_length, int _flags) override;

  // Needs control_3d and no buffer alive; clamped to -100..0 dB.
  bool SetCutOffVolume(float _decibels) override;
  // Needs control_3d and no buffer alive; clamped to 0..10; deferred.
  bool SetRolloffFactor(float _factor) override;
  // Clamped to 0..10; deferred.
  bool SetDopplerFactor(float _factor) override;
  bool SetListenerPosition(const vector3_c& _position) override;
  bool SetListenerVelocity(const vector3_c& _velocity) override;
  bool SetListenerOrientation(const matrix33_c& _rotation) override;
  bool CommitSettings() override;

  // The buffer list. A static description finds the first entry of the
  // same name (ignoring case), format and description and duplicates its
  // buffer, reset to its own frequency, full volume, centre and the start;
  // anything else gets a new buffer. Null when neither works.
  audio3d_voice_c* CreateBuffer(const string_c& _name, const wave_format_t& _format,
                                const dsound_description_t& _description);
  // Frees the buffer and its entry.
  void ReleaseBuffer(audio3d_voice_c* _buffer);
  size_t GetBufferCount() const { return buffers.size(); }

  float GetCutOffGain() const { return cut_off_gain; }
  float GetRolloff() const { return rolloff; }
  bool IsSoftwareMixing() const { return software_mixing; }
  audio3d_device_c& GetDevice() const { return *device; }
  stream_pacer_c* GetPacer() const { return pacer; }

private:
  struct buffer_entry_t {
    string_c name;
    wave_format_t format;
    dsound_description_t description;
    std::unique_ptr<audio3d_voice_c> buffer;
  };

  std::unique_ptr<audio3d_device_c> device;
  bool listener = false;
  std::list<buffer_entry_t> buffers;  // after the device: it goes first
  float cut_off_gain;
  float rolloff = 1.0f;
  bool software_mixing;
  stream_pacer_c* pacer;
};
