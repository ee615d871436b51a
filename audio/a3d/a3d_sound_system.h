#pragma once

#include "audio/sound_system.h"
#include "audio/wave_format.h"
#include "foundation/string.h"

#include <list>
#include <memory>

class audio3d_device_c;
class audio3d_voice_c;
class stream_pacer_c;

// The A3D back end: every source is one voice of the 3D output; static
// sources of the same sound share their data by duplication, streams play
// looping segment rings whose refill threads run from opening to closing.
// Listener, factor and 3D source settings take effect at CommitSettings;
// a source's Play and Stop commit at once.
class a3d_sound_system_c : public sound_system_c {
public:
  // The default output. _setting_a and _setting_b are optional device
  // settings, used when 0 or more (the game passes -1 for both). No device
  // throws a3d_error_c: the game then has no sound.
  a3d_sound_system_c(void* _window, int _setting_a, int _setting_b, int _flags);
  // The same over a given device (null: no device); _pacer paces the refill
  // threads (null: real time).
  a3d_sound_system_c(std::unique_ptr<audio3d_device_c> _device, int _setting_a, int _setting_b, int _flags,
                     stream_pacer_c* _pacer = nullptr);
  // Deletes every source, then closes the device.
  ~a3d_sound_system_c() override;

  // Null when there is no memory for the source object; what its
  // construction throws passes to the caller.
  sound_source_c* CreateStaticSource(const char* _path, int _flags) override;
  sound_source_c* CreateMp3Stream(const char* _path, float _buffer_length, int _flags) override;
  sound_source_c* CreateOggStream(const char* _path, float _buffer_length, int _flags) override;

  // Needs control_3d and no source alive; clamped to -100..0 dB.
  bool SetCutOffVolume(float _decibels) override;
  // Needs control_3d and no source alive; negative gives 0.
  bool SetRolloffFactor(float _factor) override;
  // Needs control_3d; negative gives 0.
  bool SetDopplerFactor(float _factor) override;
  bool SetListenerPosition(const vector3_c& _position) override;
  bool SetListenerVelocity(const vector3_c& _velocity) override;
  // Front = row 2, up = row 1.
  bool SetListenerOrientation(const matrix33_c& _rotation) override;
  bool CommitSettings() override;

  // The registry of voices. A static request finds the first entry of the
  // same name (ignoring case), format, size and 2D flag that is not a
  // stream and duplicates its voice, reset to pitch 1, gain 1, centre and
  // the start; anything else gets a new voice. Null when neither works.
  audio3d_voice_c* CreateBuffer(const string_c& _name, const wave_format_t& _format, uint32 _size, bool _2d,
                                bool _streamed);
  void ReleaseBuffer(audio3d_voice_c* _buffer);
  size_t GetBufferCount() const { return registry.size(); }

  float GetCutOff() const { return cut_off; }
  float GetRolloff() const { return rolloff; }
  audio3d_device_c& GetDevice() const { return *device; }
  stream_pacer_c* GetPacer() const { return pacer; }

private:
  struct registry_entry_t {
    string_c name;
    wave_format_t format;
    uint32 size = 0;
    bool is_2d = false;
    bool streamed = false;
    std::unique_ptr<audio3d_voice_c> buffer;
  };

  std::unique_ptr<audio3d_device_c> device;
  bool listener = false;
  std::list<registry_entry_t> registry;  // after the device: it goes first
  float cut_off;
  float rolloff = 1.0f;
  stream_pacer_c* pacer;
};
