#pragma once

#include "audio/sound_system.h"

#include <memory>

class wave_out_c;
class stream_pacer_c;

// The wave-out back end: one device, opened for the life of the system in
// the format of the settings, lent to one stream at a time. It plays streams
// only: static sources are the silent plain ones, every listener and factor
// setting answers false, and stream clones are refused.
//
// The device plays whatever PCM the stream delivers in the format it was
// opened with; no conversion takes place.
class waveout_sound_system_c : public sound_system_c {
public:
  // Opens this machine's device with 2 channels and the settings' frequency
  // and bits. A device failure throws waveout_error_c with its text.
  waveout_sound_system_c(int _channels, int _frequency, int _bits_per_sample, int _flags);
  // The same over a given device; _pacer paces the refill threads of its
  // streams (null: real time).
  waveout_sound_system_c(std::unique_ptr<wave_out_c> _device, int _channels, int _frequency, int _bits_per_sample,
                         int _flags, stream_pacer_c* _pacer = nullptr);
  // Deletes every source, then closes the device.
  ~waveout_sound_system_c() override;

  // Streams that claim the device: waveout_error_c without a message while
  // another stream holds it.
  sound_source_c* CreateMp3Stream(const char* _path, float _buffer_length, int _flags) override;
  sound_source_c* CreateOggStream(const char* _path, float _buffer_length, int _flags) override;

  // Lends the device: none while it is lent.
  wave_out_c* AcquireDevice();
  // Takes it back; whether it was lent.
  bool ReleaseDevice();

  stream_pacer_c* GetPacer() const { return pacer; }

private:
  std::unique_ptr<wave_out_c> device;
  bool lent = false;
  stream_pacer_c* pacer = nullptr;
};
