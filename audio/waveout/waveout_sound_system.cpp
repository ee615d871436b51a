/*
 * Owns one wave-out device and arbitrates its use. The constructor opens it, new streams receive
 * this system, and their buffers borrow and return the device through AcquireDevice and
 * ReleaseDevice. The lent flag is the whole record of the loan; it does not say who holds it.
 */
#include "audio/waveout/waveout_sound_system.h"

#include "audio/wave_format.h"
#include "audio/waveout/waveout_error.h"
#include "audio/waveout/waveout_streams.h"
#include "platform/wave_out.h"

waveout_sound_system_c::waveout_sound_system_c(int _channels, int _frequency, int _bits_per_sample, int _flags)
    : waveout_sound_system_c(CreateWaveOut(), _channels, _frequency, _bits_per_sample, _flags) {}

waveout_sound_system_c::waveout_sound_system_c(std::unique_ptr<wave_out_c> _device, int _channels, int _frequency,
                                               int _bits_per_sample, int _flags, stream_pacer_c* _pacer)
    : sound_system_c(_flags), device(std::move(_device)), pacer(_pacer) {
  const wave_format_t format = MakeWaveFormat(_channels, _frequency, _bits_per_sample);
  wave_out_format_t device_format;
  device_format.format_tag = format.format_tag;
  device_format.channels = format.channels;
  device_format.sample_rate = format.sample_rate;
  device_format.bits_per_sample = format.bits_per_sample;
  // If this throws, the destructor does not run, so Close is not called; the unique_ptr still
  // destroys the device.
  CheckWaveOutResult(*device, device->Open(device_format));
}

waveout_sound_system_c::~waveout_sound_system_c() {
  // Must come first: a source's teardown resets the device and calls ReleaseDevice on this object,
  // so both must still be usable.
  DeleteAllSources();
  lent = false;
  // Every stream has reset the device and taken its blocks back by now.
  device->Close();
}

sound_source_c* waveout_sound_system_c::CreateMp3Stream(const char* _path, float _buffer_length, int _flags) {
  return new waveout_mp3_stream_c(this, _path, _buffer_length, _flags);
}

sound_source_c* waveout_sound_system_c::CreateOggStream(const char* _path, float _buffer_length, int _flags) {
  return new waveout_ogg_stream_c(this, _path, _buffer_length, _flags);
}

wave_out_c* waveout_sound_system_c::AcquireDevice() {
  // A second borrower gets null at once rather than waiting; ClaimDevice turns that into
  // waveout_error_c.
  if (lent) return nullptr;
  lent = true;
  return device.get();
}

bool waveout_sound_system_c::ReleaseDevice() {
  // Saved before clearing, so a second release returns false.
  const bool was_lent = lent;
  lent = false;
  return was_lent;
}
